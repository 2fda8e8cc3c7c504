#pragma once

#include "processor/QelMidiLearnHandler.h"
#include "processor/PluginSettings.h"
#include "processor/SettingsFile.h"
#include <map>
#include <vector>

// Machine-wide preferences kept in the settings file, the MIDI-learn map, and
// the few host-state members that are not parameters.
//
// The file is $XDG_CONFIG_HOME/Qelwerk/QEL-Trivexv2.ini (the framework's
// properties XML, read and written by SettingsFile); the preset folders default to
// $XDG_DATA_HOME/Audio/Presets/Qelwerk/QEL-Trivexv2 and .../QEL-Wendra.
class PluginSettingState : public QelMidiLearnHandler
{
public:
    PluginSettingState();
    ~PluginSettingState() override;

    // Reads the settings file into the members; whatever is missing or cannot
    // be read keeps its default, and a file the reader refuses gives the
    // defaults for this run. Called once, while the processor is built.
    void loadGlobalSettings();
    // Saves the file at once, under a lock between processes (read again,
    // merge, temporary file + rename), writing the keys this instance changed
    // since it read the file, and any key the file lacks; every other key,
    // an XML value among them, stays as the file holds it. A refused file is
    // not touched unless a setting changed here. A save that fails leaves the
    // changes for the next one. Message thread.
    void saveGlobalSettings();

    // The settings file and the default preset folders.
    static juce::File settingsFileLocation();
    // Where saved states the plug-in refused are kept (RefusedStateFiles).
    static juce::File refusedStateFolder();
    static juce::File defaultUserPresetFolder();
    static juce::File defaultStepLfoPresetFolder();

    // The file a path from the settings, a saved state, a chooser or the
    // clipboard names: only an absolute path no longer than the system takes
    // (PATH_MAX bytes) names one. juce::File would resolve a relative path
    // against the working directory, and it tidies each "/./" with a walk
    // along the rest: a crafted text of megabytes would take minutes.
    static bool namesFile (const juce::String& text);
    static juce::File fileFromText (const juce::String& text);

    // A preset path that came from outside (host project, clipboard, preset
    // file) decides later which file a Save overwrites: it is taken only when
    // it names an existing ".zip" file inside the user preset folder. Returns
    // whether it was taken; otherwise the path is emptied (an empty path
    // included), so the next Save asks for a file name.
    bool acceptLastPresetPath (const juce::String& path);

    static constexpr int defaultWidth = PluginSettings::defaultWidth, defaultHeight = PluginSettings::defaultHeight;
    static constexpr float minScaleFactor = 0.4f, maxScaleFactor = 8.0f;
    static const std::array<const char*, 5> colourKeys;
    static const std::array<const char*, 5> defaultColours;

    std::unique_ptr<SettingsFile> settingsFile;
    // What the editor changes; see PluginSettings for the threads.
    PluginSettings settings;
    const int defaultWindowWidth = defaultWidth, defaultWindowHeight = defaultHeight;
    const juce::String stateTypeName { "QELTRIVEXV2" };
    bool firstRestorePending = true;
    std::atomic<bool> restoringState { false };

private:
    SettingsFile* openSettingsFile();

    // Every key with its text as the file holds it.
    std::vector<std::pair<juce::String, juce::String>> settingTexts() const;
    // The texts as this instance last read or wrote them.
    std::map<juce::String, juce::String> savedTexts;
};
