// The host saves its project from a thread of its own while the editor, on the
// message thread, changes the settings the state holds (window mode, output
// channel, preset name and path, the editor's panel selections). Under the
// thread sanitizer any of those read without the writer's synchronisation is
// reported; without it, every saved state must still read back whole.
#include "AudioThreadRunner.h"

#include "host/ScopedEnvironmentVariable.h"
#include "processor/ParameterTables.h"
#include "processor/PluginProcessor.h"
#include "processor/StateXmlFormat.h"
#include "../support/SanitizerBuild.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace
{
// A turn lasts about as long as a save of the whole state, which under the
// thread sanitizer takes over half a second. The sanitizer reports an
// unsynchronised pair the first time both sides run it, so there a few
// dozen turns find what four hundred do, in an eighth of the time.
#if QEL_UNDER_THREAD_SANITIZER
constexpr int numTurns = 50;
#else
constexpr int numTurns = 400;
#endif

// What the editor's controls do to the settings, one change per turn.
void changeSettingsAsTheEditorDoes (Qeltrivexv2AudioProcessor& p, int turn)
{
    // The panel selection goes first: its lock is the save's, so a change
    // after it in the same turn would otherwise be ordered by it.
    p.setUiStateProperty ("ui_centerpanel", turn % 3);
    p.settings.setWindowMode ((turn % 2) != 0);
    p.setOutputMidiChannel (1 + turn % 16);
    p.settings.setPresetName (juce::String ("Preset ") + juce::String (turn));
    p.settings.setLastPresetFolder ("/presets/" + juce::String (turn) + ".zip");
}
} // namespace

TEST (ThreadsSettings, SavingWhileTheEditorChangesSettingsGivesWholeStates)
{
    Qeltrivexv2AudioProcessor processor;
    std::vector<juce::MemoryBlock> saved;

    {
        StoppableThread saveThread ([&] (std::atomic<bool>& stop)
        {
            while (! stop.load())
            {
                juce::MemoryBlock block;
                processor.getStateInformation (block);
                saved.push_back (std::move (block));
            }
        });

        for (int turn = 0; turn < numTurns; ++turn)
        {
            changeSettingsAsTheEditorDoes (processor, turn);
            // Paced, so the saves interleave with the changes.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        saveThread.stopAndJoin();
    }

    ASSERT_FALSE (saved.empty());
    for (const auto& block : saved)
    {
        const auto state = StateXmlFormat::readHostBlock (block.getData(), (int) block.getSize());
        ASSERT_NE (state, nullptr);
        const int channel = state->getIntAttribute ("midich");
        EXPECT_TRUE (channel >= 1 && channel <= 16) << channel;
        const int mode = state->getIntAttribute ("wndwmode");
        EXPECT_TRUE (mode == 0 || mode == 1) << mode;
        EXPECT_TRUE (state->getStringAttribute ("presetName").startsWith ("Preset"));
        const auto path = state->getStringAttribute ("lastPresetFolder");
        EXPECT_TRUE (path.isEmpty() || (path.startsWith ("/presets/") && path.endsWith (".zip"))) << path;
        const int panel = state->getIntAttribute ("ui_centerpanel");
        EXPECT_TRUE (panel >= 0 && panel <= 2) << panel;
    }
}

namespace
{
// Set for the second process the test below starts: the settings home the
// two share.
constexpr const char* sharedHomeVariable = "QEL_TEST_SHARED_SETTINGS_HOME";
constexpr int learntPerProcess = 48, secondProcessFirstController = 64;

juce::File readyMark (const juce::File& configHome)
{
    return configHome.getChildFile ("second-process-ready");
}

// Controller n is bound to the n-th learnable parameter.
int learnableIndex (int controller)
{
    return ParameterTables::shared().indexOf (QelMidiLearnHandler::midiLearnableIds()[controller]);
}

// Learns controllers one after the other, each followed by a save as the
// learn menu's change is.
void learnOneByOneAndSave (int firstController)
{
    PluginSettingState settings;
    settings.loadGlobalSettings();

    for (int controller = firstController; controller < firstController + learntPerProcess; ++controller)
    {
        settings.armMidiLearn (learnableIndex (controller));
        ASSERT_TRUE (settings.bindControllerIfLearning (controller));
        settings.saveGlobalSettings();
    }
}
} // namespace

// Two hosts (or a host and the standalone) each save after every learnt
// controller, at the same time: every save reads the file again and writes
// only its own changes, under a lock between the processes, so none of
// either's controllers is lost.
TEST (ThreadsSettings, TwoProcessesSavingAtOnceKeepEachOthersChanges)
{
    // The second process: this same test, started by the first.
    if (const char* shared = std::getenv (sharedHomeVariable))
    {
        const juce::File configHome (juce::String::fromUTF8 (shared));
        const ScopedEnvironmentVariable home ("XDG_CONFIG_HOME", shared);
        ASSERT_TRUE (readyMark (configHome).create());
        learnOneByOneAndSave (secondProcessFirstController);
        return;
    }

    const juce::File configHome (PluginSettingState::settingsFileLocation().getParentDirectory().getParentDirectory());
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();

    juce::ChildProcess second;
    {
        const ScopedEnvironmentVariable shared (sharedHomeVariable, configHome.getFullPathName().toStdString());
        ASSERT_TRUE (second.start (juce::StringArray {
            juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
            juce::String ("--gtest_filter=") + test->test_suite_name() + "." + test->name() }));
    }

    // Both begin together: the second process's start-up is the long part.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (! readyMark (configHome).exists() && second.isRunning() && std::chrono::steady_clock::now() < giveUp)
        juce::Thread::sleep (1);
    if (! readyMark (configHome).exists())
    {
        second.kill();
        FAIL() << "the second process did not start: " << second.readAllProcessOutput();
    }

    learnOneByOneAndSave (0);

    if (! second.waitForProcessToFinish (120000))
    {
        second.kill();
        FAIL() << "the second process did not end: " << second.readAllProcessOutput();
    }
    const auto output = second.readAllProcessOutput();
    ASSERT_EQ (second.getExitCode(), 0u) << output;

    PluginSettingState after;
    after.loadGlobalSettings();
    for (const int first : { 0, secondProcessFirstController })
        for (int controller = first; controller < first + learntPerProcess; ++controller)
            EXPECT_EQ (after.parameterIndexForController (controller), learnableIndex (controller)) << controller;
}
