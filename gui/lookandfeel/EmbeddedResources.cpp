/*
 * Looks up embedded files by their original name with a linear scan, and fonts by a typeface key
 * that is first turned into such a name, so both routes end in the same scan and share its empty
 * result.
 */
#include "gui/lookandfeel/EmbeddedResources.h"
#include "QelResources.h"

namespace
{
struct FontFile
{
    const char* key;
    const char* fileName;
};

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
} // namespace

EmbeddedResource findEmbeddedResource (const juce::String& originalFileName)
{
    for (int i = 0; i < QelResources::namedResourceListSize; ++i)
    {
        if (originalFileName == QelResources::originalFilenames[i])
        {
            int size = 0;
            const char* data = QelResources::getNamedResource (QelResources::namedResourceList[i], size);
            // size is a signed int: a negative value cast straight to size_t would become a huge
            // length, so it is limited to 0 first.
            return { data, (size_t) juce::jmax (0, size) };
        }
    }
    return {};
}

EmbeddedResource embeddedFontForKey (const juce::String& key)
{
    for (const auto& file : fontFiles)
        if (key == file.key)
            return findEmbeddedResource (file.fileName);
    return {};
}
