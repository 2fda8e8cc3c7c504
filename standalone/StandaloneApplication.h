#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace juce
{
class StandaloneFilterWindow;
}

// The standalone application: the framework's own standalone application
// (one window holding the plug-in, its audio and MIDI devices, its settings
// file), with two things of its own before the window opens. Its settings
// file is checked with the plug-in's guarded reading, and one the check
// refuses is moved aside, so no file can keep the application from starting
// (a link's target is read and written through the link, never moved).
// And a close request by signal (TERM, INT, HUP) saves and quits as the
// window's close button does; so does the loss of its display, which then
// ends it at once. Once the window is open, a saved plug-in state the
// framework restored nothing of goes to the plug-in, which keeps its text and
// tells the user; the rest of the settings are read as they are. Only the
// standalone executable creates it.
class StandaloneApplication : public juce::JUCEApplication
{
public:
    StandaloneApplication();
    ~StandaloneApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;

    // Saves the plug-in's state into the settings, ends any open menu or
    // dialog, and quits.
    void systemRequestedQuit() override;

private:
    juce::PropertySet* openSettings();

    // Hands the plug-in the saved state the framework restored nothing of.
    void handOverARefusedState (const juce::PropertySet& settings);

    // Puts the plug-in's state into the settings and writes their file if it
    // changed; false when that failed. Touches no window: it also runs once
    // the display is gone.
    bool saveState();

    // The framework's place and form for the file.
    juce::PropertiesFile::Options settingsOptions;
    // The framework's file, opened on the checked path (a link's target).
    class CheckedSettingsFile;
    std::unique_ptr<CheckedSettingsFile> settingsFile;

    // Used instead of the file when a refused file could not be moved aside:
    // nothing is read from or written to that path.
    juce::PropertySet settingsInMemory;

    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};
