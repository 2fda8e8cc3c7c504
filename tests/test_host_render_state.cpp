/*
 * Starts the render tool as a child process and judges it from outside: exit status, printed lines
 * and the files it leaves. Two tests hand it states it has to refuse and expect status 2, one line
 * and no MIDI file, with bad text given both as plain XML and as a framed binary block. The third
 * plays key notes during a render and reads their effect from the saved state. Each test works in
 * a temporary directory of its own, removed at the end.
 */
#include <gtest/gtest.h>
#include "support/RenderToolRun.h"
#include "host/HostStateFile.h"
#include "processor/ParameterTables.h"
#include "processor/StateXmlFormat.h"

#include <sys/stat.h>
#include <unistd.h>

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
            // The random part of the name keeps tests that run at the same time out of each
            // other's files.
            dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("qel_render_state_test_" + juce::Uuid().toString());
            // A failure here is fatal, and GoogleTest then skips the test body.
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
        // Standard output is caught as well, with --print on, so anything rendered and printed
        // would break the one-line check below.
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

// What the framework's parser loops on or recurses through without end, and
// files that are no files: each is refused at once, as text and as a framed
// block, with one line and exit status 2.
TEST_F (RenderToolState, StateFilesTheGuardedReaderRefusesEndAtOnce)
{
    const juce::String nested = "<QELTRIVEXV2>" + juce::String::repeatedString ("<a>", 200000)
                                + juce::String::repeatedString ("</a>", 200000) + "</QELTRIVEXV2>";

    // make is called in the loop further down, so each file is created just before its own run.
    struct Case { juce::String what; std::function<juce::File()> make; };
    std::vector<Case> cases;
    // Three texts in two forms, plus the pipe and the oversized file, give eight cases.
    for (const auto& [what, text] : { std::pair<const char*, juce::String> { "pi", "<QELTRIVEXV2><?x?>t</QELTRIVEXV2>" },
                                      { "nested", nested },
                                      { "unclosed", "<QELTRIVEXV2 presetName=\"x\"><snapshots>" } })
    {
        // what and text are copied into the lambda because it runs after this loop, when the list
        // they come from is gone.
        cases.push_back ({ juce::String (what) + ".xml", [this, what = juce::String (what), text = text] {
                               const auto f = dir.getChildFile (what + ".xml");
                               f.replaceWithText (text);
                               return f; } });
        cases.push_back ({ juce::String (what) + ".bin", [this, what = juce::String (what), text = text] {
                               const auto f = dir.getChildFile (what + ".bin");
                               const auto block = hoststate::frameText (text);
                               f.replaceWithData (block.getData(), block.getSize());
                               return f; } });
    }
    cases.push_back ({ "pipe", [this] {
                           // Opening a pipe for reading normally waits until something opens it
                           // for writing. Nothing does here, so a tool that simply opened the path
                           // would hang.
                           const auto f = dir.getChildFile ("pipe.xml");
                           ::mkfifo (f.getFullPathName().toRawUTF8(), 0600);
                           return f; } });
    cases.push_back ({ "oversized", [this] {
                           // Sparse: no disk space is used.
                           const auto f = dir.getChildFile ("huge.xml");
                           // The file begins with a complete root element; truncate then stretches
                           // it to 64 << 20 = 67108864 bytes, the added part reading as zeros.
                           f.replaceWithText ("<QELTRIVEXV2/>");
                           ::truncate (f.getFullPathName().toRawUTF8(), (off_t) 64 << 20);
                           return f; } });

    const auto out = dir.getChildFile ("out.mid");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto state = c.make();

        juce::ChildProcess process;
        ASSERT_TRUE (process.start (juce::StringArray { QEL_RENDER_TOOL, "--bars", "1", "--out", out.getFullPathName(),
                                                        "--state", state.getFullPathName() },
                                    juce::ChildProcess::wantStdErr));
        // Read before waiting: a child that fills its output pipe would otherwise stall while the
        // test waits for it to end.
        const auto output = process.readAllProcessOutput();
        if (! process.waitForProcessToFinish (120000))
        {
            process.kill();
            FAIL() << "the tool did not end";
        }

        EXPECT_EQ ((int) process.getExitCode(), 2);
        auto lines = juce::StringArray::fromLines (output);
        lines.removeEmptyStrings();
        ASSERT_EQ (lines.size(), 1) << output;
        EXPECT_TRUE (lines[0].startsWith ("qel-trivexv2-render: --state '")) << lines[0];
        EXPECT_FALSE (out.exists());
    }
}

// Key notes transpose and change the snapshot through the processor's timers
// on the message thread; what they did during the render is in the state the
// tool saves after it.
TEST_F (RenderToolState, KeyNotesPlayedDuringTheRenderAreInTheSavedState)
{
    juce::MidiMessageSequence track;
    // At 480 ticks per quarter note the two keys fall on the first and second beat, each held for
    // an eighth, so both lie inside the one bar rendered.
    track.addEvent (juce::MidiMessage::noteOn (1, 65, (juce::uint8) 100), 0.0);      // transpose +5
    track.addEvent (juce::MidiMessage::noteOff (1, 65), 240.0);
    track.addEvent (juce::MidiMessage::noteOn (1, 39, (juce::uint8) 100), 480.0);    // snapshot 4
    track.addEvent (juce::MidiMessage::noteOff (1, 39), 720.0);
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    file.addTrack (track);
    const auto midiIn = dir.getChildFile ("keys.mid");
    {
        // The scope closes the stream, so the whole file is written before the tool opens it.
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
    // The state holds values scaled to 0..1: a transpose of 5 is saved as 5 / 24, and snapshot 4
    // is index 3 of 0 to 11, saved as 3 / 11. A missing attribute would read as 0 and fail.
    EXPECT_NEAR (state->getDoubleAttribute (table.ids[ParamIndex::transpose]), 5.0 / 24.0, 1.0e-6);
    EXPECT_NEAR (state->getDoubleAttribute (table.ids[ParamIndex::snapIndex]), 3.0 / 11.0, 1.0e-6);
}
