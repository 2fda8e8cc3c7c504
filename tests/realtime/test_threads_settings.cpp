// The host saves its project from a thread of its own while the editor, on the
// message thread, changes the settings the state holds (window mode, output
// channel, preset name and path, the editor's panel selections). Under the
// thread sanitizer any of those read without the writer's synchronisation is
// reported; without it, every saved state must still read back whole.
#include "AudioThreadRunner.h"

#include "processor/PluginProcessor.h"
#include "processor/StateXmlFormat.h"

#include <gtest/gtest.h>

namespace
{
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

        for (int turn = 0; turn < 400; ++turn)
        {
            changeSettingsAsTheEditorDoes (processor, turn);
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
