#include "processor/PluginSettingState.h"
#include "processor/ParameterTables.h"
#include "processor/Utf8Text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace
{
// An XDG base directory: the variable when it holds an absolute path (the XDG
// rules say to ignore relative ones), else its fallback under the home folder.
juce::File xdgBaseDirectory (const char* variable, const char* fallbackBelowHome)
{
    if (const char* value = std::getenv (variable); value != nullptr && *value != 0)
        if (const auto text = Utf8Text::read (value, std::strlen (value)); text && juce::File::isAbsolutePath (*text))
            return juce::File (*text);

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (fallbackBelowHome);
}

bool isWholeNumberText (const juce::String& text)
{
    auto t = text.trim();
    if (t.startsWithChar ('-') || t.startsWithChar ('+'))
        t = t.substring (1);
    return t.isNotEmpty() && t.length() <= 9 && t.containsOnly ("0123456789");
}

// The reading helpers give the default for a missing key and for text that is
// not of the key's form, so a damaged file cannot push nonsense into the editor.
int readInt (const SettingsFile& file, const char* key, int fallback)
{
    const auto text = file.getValue (key);
    return isWholeNumberText (text) ? text.trim().getIntValue() : fallback;
}

double readReal (const SettingsFile& file, const char* key, double fallback)
{
    const auto text = file.getValue (key).trim();
    if (text.isEmpty() || text.length() > 64 || ! text.containsOnly ("0123456789.-+eE")
        || ! text.containsAnyOf ("0123456789"))
        return fallback;

    const double value = text.getDoubleValue();
    return std::isfinite (value) ? value : fallback;
}

bool readBool (const SettingsFile& file, const char* key, bool fallback)
{
    const auto text = file.getValue (key).trim();
    if (text == "1" || text.equalsIgnoreCase ("true"))
        return true;
    if (text == "0" || text.equalsIgnoreCase ("false"))
        return false;
    return fallback;
}

juce::String readColour (const SettingsFile& file, const char* key, const char* fallback)
{
    const auto text = file.getValue (key).trim();
    if (text.isEmpty() || text.length() > 8 || ! text.containsOnly ("0123456789abcdefABCDEF"))
        return fallback;
    return text;
}

// A folder may be one that does not exist yet (a drive not mounted). One
// with U+FFFD in its name, though, is most likely one whose name was not text
// when an older version wrote it - the reader puts U+FFFD for what it wrote -
// and is taken only while such a folder exists.
juce::String readFolder (const SettingsFile& file, const char* key, const juce::String& fallback)
{
    const auto text = file.getValue (key);
    if (! PluginSettingState::namesFile (text) || ! Utf8Text::isText (text))
        return fallback;
    if (text.containsChar ((juce::juce_wchar) 0xfffd) && ! juce::File (text).isDirectory())
        return fallback;
    return text;
}

// True when `inner` lies strictly inside `outer`, compared component by
// component after resolving links and "..", so a path cannot climb out.
bool liesInside (const std::filesystem::path& inner, const std::filesystem::path& outer)
{
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
    {
        if (o->empty())
            continue; // a trailing separator
        if (i == inner.end() || *i != *o)
            return false;
    }
    return i != inner.end();
}
} // namespace

const std::array<const char*, 5> PluginSettingState::colourKeys { "color_seq1", "color_seq2", "color_seq3",
                                                                  "color_curv", "color_mod" };
const std::array<const char*, 5> PluginSettingState::defaultColours { "ff59bed2", "ff78d483", "ffdb8063",
                                                                      "ffede77d", "ffd2b7ee" };

PluginSettingState::PluginSettingState()
{
    settings.setStepLfoPresetFolder (defaultStepLfoPresetFolder().getFullPathName());
}

PluginSettingState::~PluginSettingState() = default;

juce::File PluginSettingState::settingsFileLocation()
{
    return xdgBaseDirectory ("XDG_CONFIG_HOME", ".config").getChildFile (JucePlugin_Manufacturer).getChildFile (JucePlugin_Name ".ini");
}

juce::File PluginSettingState::refusedStateFolder()
{
    return xdgBaseDirectory ("XDG_CONFIG_HOME", ".config").getChildFile (JucePlugin_Manufacturer).getChildFile (JucePlugin_Name " refused states");
}

juce::File PluginSettingState::defaultUserPresetFolder()
{
    return xdgBaseDirectory ("XDG_DATA_HOME", ".local/share").getChildFile ("Audio/Presets/" JucePlugin_Manufacturer "/" JucePlugin_Name);
}

juce::File PluginSettingState::defaultStepLfoPresetFolder()
{
    return xdgBaseDirectory ("XDG_DATA_HOME", ".local/share").getChildFile ("Audio/Presets/Qelwerk/QEL-Wendra");
}

SettingsFile* PluginSettingState::openSettingsFile()
{
    if (settingsFile == nullptr)
    {
        settingsFile = std::make_unique<SettingsFile> (settingsFileLocation());

        // Room for every key a save writes: a folder path is at most PATH_MAX
        // bytes, the numbers, colours and parameter IDs a few dozen.
        for (const auto& [key, text] : settingTexts())
            settingsFile->reserveRoom (key, key.startsWith ("presetLocation") ? (size_t) PATH_MAX : (size_t) 64);

        settingsFile->reload();
    }

    return settingsFile.get();
}

void PluginSettingState::loadGlobalSettings()
{
    auto* file = openSettingsFile();
    if (file == nullptr)
        return;

    settings.setPresetFolder (readFolder (*file, "presetLocation", defaultUserPresetFolder().getFullPathName()));
    settings.setStepLfoPresetFolder (readFolder (*file, "presetLocation_steplfo", settings.stepLfoPresetFolder()));
    settings.setOpenGlOn (readBool (*file, "openglonoff", false));

    int w = readInt (*file, "window_width", defaultWindowWidth);
    int h = readInt (*file, "window_height", defaultWindowHeight);
    if (w < 1 || h < 1)
    {
        w = defaultWindowWidth;
        h = defaultWindowHeight;
    }

    settings.setWindowScaleFactor ((float) juce::jlimit ((double) minScaleFactor, (double) maxScaleFactor,
                                                         readReal (*file, "window_scalefactor", 1.0)));
    settings.setResizeCornerOn (readBool (*file, "resize_rightcorner", true));

    // The height is taken only together with a different width.
    if (w != settings.windowWidth())
    {
        settings.setWindowWidth (w);
        settings.setWindowHeight (h);
    }

    PluginSettings::SectionColours colours;
    for (size_t i = 0; i < colourKeys.size(); ++i)
        colours[i] = readColour (*file, colourKeys[i], defaultColours[i]);
    settings.setSectionColours (colours);

    const int skin = readInt (*file, "skintheme", 0);
    settings.setSkinTheme ((skin == 0 || skin == 1) ? skin : 0);

    // Entries that are not one of the learnable IDs are left unbound.
    for (int n = 1; n <= numControllers; ++n)
        midiCcMap[(size_t) (n - 1)].store (learnableIndexOf (file->getValue ("midimap" + juce::String (n)).trim()));

    savedTexts.clear();
    for (auto& [key, text] : settingTexts())
        savedTexts[key] = text;
}

std::vector<std::pair<juce::String, juce::String>> PluginSettingState::settingTexts() const
{
    std::vector<std::pair<juce::String, juce::String>> texts;
    texts.reserve (13 + numControllers);

    texts.emplace_back ("presetLocation", settings.presetFolder());
    texts.emplace_back ("presetLocation_steplfo", settings.stepLfoPresetFolder());
    texts.emplace_back ("openglonoff", juce::var (settings.openGlOn()).toString());

    const int windowWidth = settings.windowWidth(), windowHeight = settings.windowHeight();
    const bool sizeUnset = windowWidth < 1;
    texts.emplace_back ("window_width", juce::String (sizeUnset ? defaultWindowWidth : windowWidth));
    texts.emplace_back ("window_height", juce::String (sizeUnset ? defaultWindowHeight : windowHeight));

    const float windowScaleFactor = settings.windowScaleFactor();
    const float scale = std::isfinite (windowScaleFactor)
                            ? juce::jlimit (minScaleFactor, maxScaleFactor, windowScaleFactor)
                            : 1.0f;
    texts.emplace_back ("window_scalefactor", juce::var ((double) scale).toString());

    texts.emplace_back ("resize_rightcorner", juce::var (settings.resizeCornerOn()).toString());
    texts.emplace_back ("skintheme", juce::String (settings.skinTheme()));
    const auto colours = settings.sectionColours();
    for (size_t i = 0; i < colourKeys.size(); ++i)
        texts.emplace_back (colourKeys[i], colours[i]);

    const auto& table = ParameterTables::shared();
    for (int n = 1; n <= numControllers; ++n)
    {
        const int index = midiCcMap[(size_t) (n - 1)].load();
        texts.emplace_back ("midimap" + juce::String (n),
                            index >= 0 && index < ParameterTables::numParameters ? table.ids[index] : juce::String());
    }

    return texts;
}

void PluginSettingState::saveGlobalSettings()
{
    auto* file = openSettingsFile();
    if (file == nullptr)
        return;

    const auto texts = settingTexts();
    const auto changedHere = [this] (const juce::String& key, const juce::String& text) {
        const auto known = savedTexts.find (key);
        return known == savedTexts.end() || known->second != text;
    };

    // Several instances and processes share the file, each with its own copy
    // of the values: under the file's lock it is read again and only what this
    // instance changed since it last read or wrote it goes in, so an instance
    // never writes back another's newer skin, size, colours or learnt
    // controllers. Keys the file lacks are written in full.
    const auto outcome = file->update ([&] (SettingsFile& current) {
        // A file the reader refuses is left as it is until the user changes a
        // setting; then it is moved aside and a good one written.
        if (current.lastReadOutcome() == SettingsFile::ReadOutcome::refused
            && std::none_of (texts.begin(), texts.end(), [&] (const auto& entry) { return changedHere (entry.first, entry.second); }))
            return false;

        for (const auto& [key, text] : texts)
            if (changedHere (key, text) || ! current.containsKey (key))
                current.setValue (key, text);

        return true;
    });

    // A save that failed leaves the changes pending for the next one.
    if (outcome == SettingsFile::SaveOutcome::written)
        for (const auto& [key, text] : texts)
            savedTexts[key] = text;
}

bool PluginSettingState::namesFile (const juce::String& text)
{
    return text.getNumBytesAsUTF8() <= (size_t) PATH_MAX && juce::File::isAbsolutePath (text);
}

juce::File PluginSettingState::fileFromText (const juce::String& text)
{
    return namesFile (text) ? juce::File (text) : juce::File();
}

bool PluginSettingState::acceptLastPresetPath (const juce::String& path)
{
    namespace fs = std::filesystem;

    // Whatever is refused leaves no path: Save then asks for a file name.
    settings.setLastPresetFolder ({});

    const auto folderText = settings.presetFolder();
    if (! namesFile (path) || ! namesFile (folderText) || ! Utf8Text::isText (path))
        return false;

    std::error_code error;
    const auto target = fs::weakly_canonical (fs::path (path.toStdString()), error);
    if (error)
        return false;
    const auto folder = fs::weakly_canonical (fs::path (folderText.toStdString()), error);
    if (error)
        return false;

    if (! fs::is_regular_file (target, error) || error)
        return false;
    if (juce::String (target.extension().string()).toLowerCase() != ".zip")
        return false;
    if (! liesInside (target, folder))
        return false;

    settings.setLastPresetFolder (path);
    return true;
}
