#include "standalone/StandaloneApplication.h"
#include "standalone/StandaloneCloseRequest.h"
#include "standalone/StandaloneSettingsCheck.h"
#include "gui/shell/QelUserInteraction.h"
#include "processor/RefusedStateFiles.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

// The framework's file, written only while its path still holds a regular
// file, or nothing in a folder that exists: the file a link named is checked
// once at start, and what replaced it during the session is not ours.
class StandaloneApplication::CheckedSettingsFile final : public juce::PropertiesFile
{
public:
    CheckedSettingsFile (const juce::File& path, const Options& fileOptions, bool ownFolder)
        : juce::PropertiesFile (path, fileOptions), folderMayBeMade (ownFolder)
    {
    }

    ~CheckedSettingsFile() override
    {
        saveChecked();
        // The framework's own destructor would save without the check.
        setNeedsToBeSaved (false);
    }

    bool saveChecked()
    {
        if (! needsToBeSaved())
            return true;

        if (StandaloneSettingsCheck::mayWrite (getFile(), folderMayBeMade))
            return save();

        if (! refusalTold)
            juce::Logger::writeToLog (juce::String (JucePlugin_Name) + ": the settings file " + getFile().getFullPathName()
                                      + " is no longer a regular file in an existing folder; the settings are not saved"
                                        " over what took its place.");
        refusalTold = true;
        return false;
    }

private:
    // The framework's timed save, a few seconds after a change.
    void timerCallback() override { saveChecked(); }

    const bool folderMayBeMade;
    bool refusalTold = false;
};

StandaloneApplication::StandaloneApplication()
{
    // The framework's place and form for the file, so the settings a user
    // already has are the ones read.
    settingsOptions.applicationName = getApplicationName();
    settingsOptions.filenameSuffix = ".settings";
    settingsOptions.folderName = "~/.config";
    settingsOptions.storageFormat = juce::PropertiesFile::storeAsXML;
}

StandaloneApplication::~StandaloneApplication() = default;

const juce::String StandaloneApplication::getApplicationName()
{
    return juce::CharPointer_UTF8 (JucePlugin_Name);
}

const juce::String StandaloneApplication::getApplicationVersion()
{
    return JucePlugin_VersionString;
}

juce::PropertySet* StandaloneApplication::openSettings()
{
    const auto file = settingsOptions.getDefaultFile();
    const auto preparation = StandaloneSettingsCheck::prepare (file);

    const auto shown = [] (const juce::File& f) { return RefusedStateFiles::unbrokenPath (f.getFullPathName()); };

    if (! preparation.frameworkMayReadPath)
    {
        const bool link = preparation.linkLeftAlone;
        juce::Logger::writeToLog (getApplicationName() + ": the settings file " + file.getFullPathName()
                                  + (link ? " is a link to nothing it can read as its settings; the link and what it points"
                                            " at are left as they are, and this session starts with the defaults and saves"
                                            " no settings."
                                          : " cannot be read and could not be moved aside; this session starts with the"
                                            " defaults and saves no settings."));
        settingsNotice = "Settings could not be read\n" + shown (file) + "\n"
                         + (link ? "is a link to nothing the application can read as its settings: it is left as it is."
                                 : "could not be moved aside.")
                         + "\nThe application starts with its defaults and saves no settings.";
        return &settingsInMemory;
    }

    if (preparation.setAsideTo != juce::File())
    {
        juce::Logger::writeToLog (getApplicationName() + ": the settings file " + file.getFullPathName()
                                  + " cannot be read; it was moved to " + preparation.setAsideTo.getFullPathName()
                                  + " and the application starts with its defaults.");
        settingsNotice = "Settings could not be read\nThe file was moved to\n" + shown (preparation.setAsideTo)
                         + "\nThe application starts with its defaults.";
    }

    // A link stays one: the framework writes the file at its end.
    // The application's own folder is made on a first run; the one a link
    // named is not made again once removed.
    settingsFile = std::make_unique<CheckedSettingsFile> (preparation.frameworkFile, settingsOptions,
                                                          preparation.frameworkFile == file);
    return settingsFile.get();
}

void StandaloneApplication::initialise (const juce::String&)
{
    StandaloneCloseRequest::installIfStandalone();

    auto* settings = openSettings();

    mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
        getApplicationName(),
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
        settings,
        false);

    mainWindow->setVisible (true);
    tellSettingsNotice();

    StandaloneCloseRequest::saveOnDisplayLoss ([] {
        if (auto* app = dynamic_cast<StandaloneApplication*> (juce::JUCEApplicationBase::getInstance()))
        {
            const bool saved = app->saveState();
            juce::Logger::writeToLog (app->getApplicationName() + ": the connection to the display was lost; "
                                      + (saved ? "the settings were saved." : "the settings could not be saved."));
        }
    });
}

void StandaloneApplication::tellSettingsNotice()
{
    if (settingsNotice.isEmpty())
        return;

    // Over the plug-in's window once it is up, as the plug-in's own notices
    // are; the log line above is for a start without a display.
    juce::MessageManager::callAsync ([text = settingsNotice]
    {
        auto* app = dynamic_cast<StandaloneApplication*> (juce::JUCEApplicationBase::getInstance());
        if (app == nullptr || app->mainWindow == nullptr)
            return;

        juce::Component* over = app->mainWindow.get();
        if (auto* processor = app->mainWindow->getAudioProcessor())
            if (auto* editor = processor->getActiveEditor())
                over = editor;
        QelUserInteraction::get().showNotice (over, text, "ok", juce::MessageBoxIconType::WarningIcon);
    });
}

bool StandaloneApplication::saveState()
{
    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();

    // In memory only (a refused file that could not be moved aside, or a
    // link left alone): nothing is written.
    return settingsFile != nullptr && settingsFile->saveChecked();
}

void StandaloneApplication::shutdown()
{
    mainWindow = nullptr;
    if (settingsFile != nullptr)
        settingsFile->saveChecked();
}

void StandaloneApplication::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();

    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        // A menu or dialog was open: quit once it has gone.
        juce::Timer::callAfterDelay (100, [] {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
    }
    else
    {
        quit();
    }
}

// The framework's standalone entry point (built with
// JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP) creates the application through this.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApplication();
}
