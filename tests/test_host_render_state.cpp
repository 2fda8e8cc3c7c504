#include <gtest/gtest.h>
#include "support/RenderToolRun.h"
#include "host/HostStateFile.h"
#include "processor/ParameterTables.h"
#include "processor/StateXmlFormat.h"

// The render tool's --state and --save-state, run as the user runs it.

namespace
{
    using rendertool::ToolRun;
    using rendertool::runTool;

    class RenderToolState : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("qel_render_state_test_" + juce::Uuid().toString());
            ASSERT_TRUE (dir.createDirectory());
        }

        void TearDown() override { dir.deleteRecursively(); }

        juce::File dir;
    };
}

// Well-formed XML with the plug-in's root element that the plug-in itself
// refuses: the tool must not render the defaults as if all were well.
TEST_F (RenderToolState, AStateThePlugInRefusesIsBadInput)
{
    const juce::String doctype ("<?xml version=\"1.0\"?>\n<!DOCTYPE QELTRIVEXV2>\n<QELTRIVEXV2 presetName=\"x\"/>\n");
    const auto asText = dir.getChildFile ("doctype.xml");
    ASSERT_TRUE (asText.replaceWithText (doctype));
    const auto framed = hoststate::frameText (doctype);
    const auto asBlock = dir.getChildFile ("doctype.bin");
    ASSERT_TRUE (asBlock.replaceWithData (framed.getData(), framed.getSize()));

    const auto out = dir.getChildFile ("out.mid");
    const auto saved = dir.getChildFile ("saved.xml");

    for (const auto& state : { asText, asBlock })
    {
        const auto run = runTool ({ "--bars", "1", "--print", "--out", out.getFullPathName(), "--save-state",
                                    saved.getFullPathName(), "--state", state.getFullPathName() },
                                  juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);

        EXPECT_EQ (run.exitCode, 2) << state.getFileName();
        auto lines = juce::StringArray::fromLines (run.output);
        lines.removeEmptyStrings();
        ASSERT_EQ (lines.size(), 1) << run.output;
        EXPECT_TRUE (lines[0].startsWith ("qel-trivexv2-render: --state '")) << lines[0];
        EXPECT_TRUE (lines[0].contains (state.getFileName())) << lines[0];
        EXPECT_FALSE (out.exists());
        EXPECT_FALSE (saved.exists());
    }
}

// Key notes transpose and change the snapshot through the processor's timers
// on the message thread; what they did during the render is in the state the
// tool saves after it.
TEST_F (RenderToolState, KeyNotesPlayedDuringTheRenderAreInTheSavedState)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 65, (juce::uint8) 100), 0.0);      // transpose +5
    track.addEvent (juce::MidiMessage::noteOff (1, 65), 240.0);
    track.addEvent (juce::MidiMessage::noteOn (1, 39, (juce::uint8) 100), 480.0);    // snapshot 4
    track.addEvent (juce::MidiMessage::noteOff (1, 39), 720.0);
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    file.addTrack (track);
    const auto midiIn = dir.getChildFile ("keys.mid");
    {
        juce::FileOutputStream stream (midiIn);
        ASSERT_TRUE (file.writeTo (stream));
    }

    const auto saved = dir.getChildFile ("saved.xml");
    const auto run = runTool ({ "--bars", "1", "--set", "key_transp=1", "--set", "key_snapchange=1",
                                "--midi-in", midiIn.getFullPathName(), "--save-state", saved.getFullPathName() },
                              juce::ChildProcess::wantStdErr);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto state = StateXmlFormat::parseDocument (saved.loadFileAsString());
    ASSERT_NE (state, nullptr);
    const auto& table = ParameterTables::shared();
    EXPECT_NEAR (state->getDoubleAttribute (table.ids[ParamIndex::transpose]), 5.0 / 24.0, 1.0e-6);
    EXPECT_NEAR (state->getDoubleAttribute (table.ids[ParamIndex::snapIndex]), 3.0 / 11.0, 1.0e-6);
}
