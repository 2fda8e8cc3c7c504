/*
 * Finds an embedded font in two steps, from key to file name in a fixed table and from file name
 * to bytes in the resource list; a miss in either step gives an empty result.
 */
#include "gui/lookandfeel/EmbeddedFonts.h"
#include "QelFonts.h"

#include <cstring>

namespace
{
struct FontFile
{
    const char* key;
    const char* fileName;
};

// The file each key is embedded from (resources/fonts/, filled at set-up).
constexpr FontFile fontFiles[] = {
    { "Thin", "Roboto-Thin.ttf" },
    { "Light", "Roboto-Light.ttf" },
    { "Regular", "Roboto-Regular.ttf" },
    { "Medium", "Roboto-Medium.ttf" },
    { "Bold", "Roboto-Bold.ttf" },
    { "Bold Italic", "Roboto-BoldItalic.ttf" },
    { "Black", "Roboto-Black.ttf" },
    { "Gloria", "passero-one-latin-400-normal.woff" },
};

EmbeddedFontData findFile (const char* fileName)
{
    for (int i = 0; i < QelFonts::namedResourceListSize; ++i)
    {
        if (std::strcmp (QelFonts::originalFilenames[i], fileName) == 0)
        {
            int size = 0;
            // originalFilenames and namedResourceList run in parallel, so the index of the
            // matching file name also picks the resource name this lookup takes.
            const char* data = QelFonts::getNamedResource (QelFonts::namedResourceList[i], size);
            return { data, (size_t) juce::jmax (0, size) };
        }
    }
    return {};
}
} // namespace

EmbeddedFontData embeddedFontForKey (const juce::String& key)
{
    for (const auto& file : fontFiles)
        if (key == file.key)
            return findFile (file.fileName);
    return {};
}
