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
// ends it at once. A saved plug-in state the plug-in refuses, or that gives
// it no block, costs only itself: the plug-in keeps its text and tells the
// user, and the rest of the settings are read as they are. A settings file
// set aside is told in the window too. Only the standalone executable
// creates it.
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

    // Tells in the window, once it is up, what became of a settings file
    // that could not be read.
    void tellSettingsNotice();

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

    // What the window tells of the settings file; empty when it was read.
    juce::String settingsNotice;

    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};
