/*
 * Tests the qel-trivexv2-render command line, from refused arguments to the files it writes. Tests
 * on the fixture get a temporary folder of their own and either pass arguments to refusalOf, which
 * calls the parsing, file and parameter checks directly, or start the tool and examine a captured
 * stream, the exit code or the files left behind. The other tests need no folder: they compare the
 * usage text with the README and check how numbers are formatted and how state text is framed. The
 * bad parameter values are built from a live processor's own table, so they follow its ranges.
 */
#include <gtest/gtest.h>
#include "support/RenderToolRun.h"
#include "host/HostStateFile.h"
#include "host/ParameterListing.h"
#include "host/RenderInputs.h"
#include "host/RenderOptions.h"
#include "host/tools/RenderUsage.h"
#include "processor/PluginProcessor.h"
#include <cmath>

// The command-line host, run as the user runs it (a separate process), and
// its checks of bad input, run in this process.

namespace
{
    using rendertool::ToolRun;
    using rendertool::runTool;

    // Text that ends in a newline gives an empty last entry ("a\n" becomes "a" and ""), so empty
    // entries are dropped; otherwise one printed line would count as two. Passing false keeps
    // lines made only of spaces, so a stray one still counts.
    juce::StringArray lines (const juce::String& text)
    {
        auto result = juce::StringArray::fromLines (text);
        result.removeEmptyStrings (false);
        return result;
    }

    /** The first parameter of the table as the tool lists it: id, start, end. */
    struct ListedParameter
    {
        juce::String id;
        double start = 0.0, end = 0.0;
    };

    // Reads the values back from the listing's text by position: field 1 is the id, 3 the start
    // and 4 the end. The processor must have at least one parameter. A changed column order in
    // describe breaks this together with the listing test further down.
    ListedParameter firstListedParameter (const juce::AudioProcessor& processor)
    {
        // The empty quote set makes quotation marks ordinary characters, so every tab splits, even
        // one between quotes.
        const auto fields = juce::StringArray::fromTokens (parameterlisting::describe (0, *processor.getParameters()[0]), "\t", {});
        return ListedParameter { fields[1], fields[3].getDoubleValue(), fields[4].getDoubleValue() };
    }

    /** The tool's checks of its input in the tool's order, run in this
        process: the message it refuses the command line with, or nothing. */
    juce::String refusalOf (const juce::StringArray& args, const juce::AudioProcessor& processor)
    {
        // The stages run in order and the first message wins, so a later stage sees only input
        // that passed the earlier ones. An accepted command line ends in an empty string, which
        // contains none of the expected words and so fails the caller's check.
        const auto parsed = parseRenderOptions (args);

        if (parsed.error.isNotEmpty())
            return parsed.error;

        renderinputs::Files files;

        if (auto error = renderinputs::readFiles (parsed.options, "QELTRIVEXV2", files); error.isNotEmpty())
            return error;

        // The resolved settings are dropped; only the message matters here. This stage needs the
        // processor because an id or a value can be checked only against its parameters.
        std::vector<renderinputs::Setting> settings;
        return renderinputs::resolveSettings (parsed.options, processor, settings);
    }

    class RenderTool : public ::testing::Test
    {
    protected:
        // The random name keeps test runs, even simultaneous ones, out of each other's files.
        // Checks that an output does not exist rely on the folder starting out empty.
        void SetUp() override
        {
            dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("qel_render_tool_test_" + juce::Uuid().toString());
            ASSERT_TRUE (dir.createDirectory());
        }

        // GoogleTest calls this after a failed assertion too, so an aborted test does not leave
        // its folder behind.
        void TearDown() override { dir.deleteRecursively(); }

        juce::String path (const juce::String& name) const { return dir.getChildFile (name).getFullPathName(); }

        juce::String writeFile (const juce::String& name, const void* data, size_t size) const
        {
            const auto file = dir.getChildFile (name);
            // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not
            // compile in a function that returns one.
            EXPECT_TRUE (file.replaceWithData (data, size));
            return file.getFullPathName();
        }

        juce::String writeText (const juce::String& name, const juce::String& text) const
        {
            // The size is counted in UTF-8 bytes, not characters, and leaves out the terminating
            // zero.
            return writeFile (name, text.toRawUTF8(), text.getNumBytesAsUTF8());
        }

        juce::File dir;
    };
}

TEST_F (RenderTool, RefusesBadInputWithOneLineExitTwoAndNoOutput)
{
    const auto missing = path ("no-such-file.xml");
    const auto empty = writeText ("empty.xml", {});
    const auto notXml = writeText ("not.xml", "this is not a state\n");
    const auto malformed = writeText ("malformed.xml", "<QELTRIVEXV2 seqrow1_onoff=\"1\"");
    // This is well-formed XML, so parsing alone would accept it; only the root tag tells it from a
    // state of this plugin.
    const auto otherProgram = writeText ("other.xml", "<?xml version=\"1.0\"?>\n<PROJECT version=\"3\"><TRACK/></PROJECT>\n");
    // The length is passed explicitly because the data holds a zero byte, where a C string would
    // end.
    const auto binary = writeFile ("binary.xml", "\x01\x02\x00\xff\xfe", 5);

    // Built in one go: appending 200000 times copies the text each time.
    const auto deep = juce::String::repeatedString ("<a>", 200000);
    // All these elements are opened and none is closed. A parser that calls itself once per level
    // could run out of stack, so getting a message back also shows that the process survived.
    const auto deeplyNested = writeText ("deep.xml", "<QELTRIVEXV2>" + deep);

    auto framed = hoststate::frameText ("<QELTRIVEXV2 presetName=\"x\"/>");
    // The frame is 4 marker bytes, 4 length bytes, 29 bytes of text and a closing zero, 38 in all.
    // Cutting 10 leaves 28, so the header still promises 29 bytes of text where only 20 follow.
    const auto truncated = writeFile ("truncated.bin", framed.getData(), framed.getSize() - 10);
    auto zeroLength = framed;
    // Bytes 4 to 7 hold the text length. Set to zero they declare an empty text, although the text
    // bytes still follow.
    zeroLength[4] = zeroLength[5] = zeroLength[6] = zeroLength[7] = 0;
    const auto zeroLengthFile = writeFile ("zero-length.bin", zeroLength.getData(), zeroLength.getSize());
    // The frame itself is intact here, so the refusal has to come from the root tag of the text
    // inside it.
    const auto framedOther = hoststate::frameText ("<PROJECT/>");
    const auto framedOtherFile = writeFile ("framed-other.bin", framedOther.getData(), framedOther.getSize());

    const auto notMidi = writeText ("not.mid", "MThd but not really a MIDI file");
    const auto emptyMidi = writeText ("empty.mid", {});
    const auto noFolder = path ("no-such-folder/out.mid");

    struct Case
    {
        juce::StringArray args;
        juce::String mentions;   // the line names the problem
    };

    // The values probe different edges: a missing value, text after a number (120x), a number too
    // large for a double (1e400) or for a 32-bit int (99999999999), a denominator that is no power
    // of two (4/3), and loops that run backwards (4:2) or have no length (2:2). The second member
    // must appear in the message, so a refusal for some unrelated reason does not pass.
    std::vector<Case> cases {
        { { "--frobnicate" },                  "--frobnicate" },
        { { "stray" },                         "stray" },
        { { "--bpm" },                         "--bpm" },
        { { "--bpm", "--print" },              "--bpm" },
        { { "--bpm", "fast" },                 "--bpm" },
        { { "--bpm", "0" },                    "--bpm" },
        { { "--bpm", "-120" },                 "--bpm" },
        { { "--bpm", "nan" },                  "--bpm" },
        { { "--bpm", "inf" },                  "--bpm" },
        { { "--bpm", "120x" },                 "--bpm" },
        { { "--bpm", "1e400" },                "--bpm" },
        { { "--bpm", "" },                     "--bpm" },
        { { "--sig", "4" },                    "--sig" },
        { { "--sig", "4/3" },                  "--sig" },
        { { "--sig", "0/4" },                  "--sig" },
        { { "--sig", "4/0" },                  "--sig" },
        { { "--sig", "x/4" },                  "--sig" },
        { { "--sig", "4/4/4" },                "--sig" },
        { { "--sample-rate", "0" },            "--sample-rate" },
        { { "--sample-rate", "44.1k" },        "--sample-rate" },
        { { "--block", "0" },                  "--block" },
        { { "--block", "1.5" },                "--block" },
        { { "--block", "99999999999" },        "--block" },
        { { "--bars", "0" },                   "--bars" },
        { { "--bars", "-2" },                  "--bars" },
        { { "--bars", "1000000" },             "--bars" },
        { { "--start-ppq", "nan" },            "--start-ppq" },
        { { "--start-ppq", "1e300" },          "--start-ppq" },
        { { "--loop", "4" },                   "--loop" },
        { { "--loop", "4:2" },                 "--loop" },
        { { "--loop", "2:2" },                 "--loop" },
        { { "--loop", "a:b" },                 "--loop" },
        { { "--set", "noequals" },             "noequals" },
        { { "--set", "=1" },                   "--set" },
        { { "--set", "no_such_parameter=1" },  "no_such_parameter" },
        { { "--state", missing },              "no-such-file.xml" },
        { { "--state", empty },                "empty.xml" },
        { { "--state", notXml },               "not.xml" },
        { { "--state", malformed },            "malformed.xml" },
        { { "--state", otherProgram },         "other.xml" },
        { { "--state", binary },               "binary.xml" },
        { { "--state", deeplyNested },         "deep.xml" },
        { { "--state", truncated },            "truncated.bin" },
        { { "--state", zeroLengthFile },       "zero-length.bin" },
        { { "--state", framedOtherFile },      "framed-other.bin" },
        { { "--state", dir.getFullPathName() }, "--state" },
        { { "--midi-in", path ("none.mid") },  "none.mid" },
        { { "--midi-in", notMidi },            "not.mid" },
        { { "--midi-in", emptyMidi },          "empty.mid" },
        { { "--out", noFolder },               "no-such-folder" },
        { { "--out", dir.getFullPathName() },  "--out" },
        { { "--save-state", path ("no-such-folder/state.xml") }, "no-such-folder" },
    };

    // The limits come from the processor, so these cases stay wrong when a range changes. For a
    // range of 0 to 1 they would be "loud", 2, -1 and "1x"; the last shows that a valid number
    // with text after it is not cut down to the number.
    Qeltrivexv2AudioProcessor processor;
    const auto p = firstListedParameter (processor);
    cases.push_back ({ { "--set", p.id + "=loud" },                          p.id });
    cases.push_back ({ { "--set", p.id + "=" + juce::String (p.end + 1.0) },   p.id });
    cases.push_back ({ { "--set", p.id + "=" + juce::String (p.start - 1.0) }, p.id });
    cases.push_back ({ { "--set", p.id + "=" + juce::String (p.end) + "x" },  p.id });

    const auto outFile = dir.getChildFile ("out.mid");
    const auto stateFile = dir.getChildFile ("saved.xml");

    // The case's own options come last, so they override these outputs.
    auto withOutputs = [&] (const juce::StringArray& caseArgs)
    {
        // These arguments are valid by themselves, so the refusal must come from the case's own
        // options. They also ask for two files, which gives the later checks something to find if
        // the tool rendered in spite of the error.
        juce::StringArray args { "--print", "--bars", "1", "--out", outFile.getFullPathName(),
                                 "--save-state", stateFile.getFullPathName() };
        args.addArray (caseArgs);
        return args;
    };

    // Every case through the tool's own checks, in this process.
    for (const auto& c : cases)
    {
        const auto what = c.args.joinIntoString (" ");
        // A case that is wrongly accepted gives an empty refusal, and the failure text then shows
        // nothing after the arrow.
        const auto refusal = refusalOf (withOutputs (c.args), processor);
        EXPECT_TRUE (refusal.contains (c.mentions)) << what << " -> " << refusal;
    }

    // A case of each kind of check through the tool itself: one line on
    // stderr, exit status 2, no output files (the command line, an output
    // folder, a state file, a MIDI file, and a parameter the processor lacks).
    const std::vector<Case> wholeRuns {
        { { "--bpm", "0" },                    "--bpm" },
        { { "--out", noFolder },               "no-such-folder" },
        { { "--state", malformed },            "malformed.xml" },
        { { "--midi-in", notMidi },            "not.mid" },
        { { "--set", "no_such_parameter=1" },  "no_such_parameter" },
    };

    for (const auto& c : wholeRuns)
    {
        const auto what = c.args.joinIntoString (" ");
        // Only stderr is captured, so a line count of one says nothing about stdout; that stream
        // has its own run after the loop.
        const auto run = runTool (withOutputs (c.args), juce::ChildProcess::wantStdErr);
        const auto errorLines = lines (run.output);

        EXPECT_EQ (run.exitCode, 2) << what;
        ASSERT_EQ (errorLines.size(), 1) << what << "\n" << run.output;
        EXPECT_TRUE (errorLines[0].startsWith ("qel-trivexv2-render: ")) << errorLines[0];
        EXPECT_TRUE (errorLines[0].contains (c.mentions)) << what << " -> " << errorLines[0];
        EXPECT_FALSE (outFile.exists()) << what;
        EXPECT_FALSE (stateFile.exists()) << what;
        // The tool must not create a missing output folder for the user either.
        EXPECT_FALSE (juce::File (noFolder).exists()) << what;
    }

    // Nothing printed on stdout either.
    const auto run = runTool ({ "--print", "--bpm", "0" }, juce::ChildProcess::wantStdOut);
    EXPECT_EQ (run.exitCode, 2);
    EXPECT_TRUE (run.output.isEmpty()) << run.output;
}

// An empty value (a script's unset variable) is refused as any bad value is,
// never read as the option left out: no default render, nothing written.
TEST_F (RenderTool, AnEmptyFileNameIsAUsageError)
{
    const auto outFile = dir.getChildFile ("out.mid");
    const auto stateFile = dir.getChildFile ("saved.xml");
    const auto picture = dir.getChildFile ("editor.png");

    struct Case
    {
        juce::StringArray args;
        juce::String option;   // the one the line names
    };

    // The MIDI render's outputs first, so an empty one given after them would
    // have taken their place.
    const juce::StringArray outputs { "--bars", "1", "--out", outFile.getFullPathName(),
                                      "--save-state", stateFile.getFullPathName() };
    std::vector<Case> cases;
    for (const auto* option : { "--state", "--save-state", "--midi-in", "--out" })
    {
        // The empty value comes after the valid outputs. For --out, the list therefore holds the
        // option twice, first with a real path and then with an empty one, and the tool must not
        // fall back to the first.
        auto args = outputs;
        args.addArray ({ option, "" });
        cases.push_back ({ args, option });
    }
    cases.push_back ({ { "--editor-png", "" },                                      "--editor-png" });
    cases.push_back ({ { "--editor-png-dir", "" },                                  "--editor-png-dir" });
    // The picture path is valid and comes first, so this checks that a later empty option stops
    // the picture as well.
    cases.push_back ({ { "--editor-png", picture.getFullPathName(), "--state", "" }, "--state" });

    // The framework's child process leaves empty arguments out, so the tool is
    // started through a shell that passes them on.
    const auto shellQuoted = [] (const juce::String& arg) { return "'" + arg.replace ("'", "'\\''") + "'"; };

    for (const auto& c : cases)
    {
        const auto what = c.args.joinIntoString (" ");
        // With exec the tool takes the place of the shell, so the exit code and the wait below
        // belong to the tool itself.
        juce::String command ("exec " + shellQuoted (QEL_RENDER_TOOL));
        for (const auto& arg : c.args)
            command << " " << shellQuoted (arg);

        juce::ChildProcess process;
        ASSERT_TRUE (process.start (juce::StringArray { "/bin/sh", "-c", command }, juce::ChildProcess::wantStdErr)) << what;
        // The output is read to its end before the wait. The other way round, a tool that filled
        // the pipe would block on writing while the test blocked on waiting.
        const auto errorLines = lines (process.readAllProcessOutput());
        ASSERT_TRUE (process.waitForProcessToFinish (120000)) << what;

        EXPECT_EQ (process.getExitCode(), 2u) << what;
        ASSERT_EQ (errorLines.size(), 1) << what << "\n" << errorLines.joinIntoString ("\n");
        // The message must show the empty value as a pair of quotes, for example
        // "qel-trivexv2-render: --state ''", so that the user can see that the value was empty.
        EXPECT_TRUE (errorLines[0].startsWith ("qel-trivexv2-render: " + c.option + " ''")) << what << " -> " << errorLines[0];
        EXPECT_FALSE (outFile.exists()) << what;
        EXPECT_FALSE (stateFile.exists()) << what;
        EXPECT_FALSE (picture.exists()) << what;
    }
}

TEST_F (RenderTool, ListsParametersOnePerLineInTableFormat)
{
    const auto run = runTool ({ "--list-parameters" }, juce::ChildProcess::wantStdOut);
    ASSERT_EQ (run.exitCode, 0);
    const auto listing = lines (run.output);
    ASSERT_GT (listing.size(), 0);

    for (int i = 0; i < listing.size(); ++i)
    {
        const auto fields = juce::StringArray::fromTokens (listing[i], "\t", {});
        // The fields used here are the index (0), the id (1), the start (3), the end (4), the
        // default (6) and a flag of 0 or 1 (7). The count is asserted first because the indexing
        // below relies on it.
        ASSERT_EQ (fields.size(), 8) << listing[i];
        EXPECT_EQ (fields[0], juce::String (i));
        EXPECT_TRUE (fields[1].isNotEmpty()) << listing[i];

        const auto start = fields[3].getDoubleValue(), end = fields[4].getDoubleValue(), def = fields[6].getDoubleValue();
        // The default may lie on either limit, so both comparisons allow equality.
        EXPECT_LE (start, def) << listing[i];
        EXPECT_LE (def, end) << listing[i];
        EXPECT_TRUE (fields[7] == "0" || fields[7] == "1") << listing[i];

        // Numbers in their shortest form: no exponent, no trailing zeros after a point.
        for (int f : { 3, 4, 5, 6 })
        {
            EXPECT_FALSE (fields[f].containsAnyOf ("eE")) << listing[i];
            // A final zero is wrong only after a point: 0.50 fails, while 100 passes because it
            // has no point.
            EXPECT_FALSE (fields[f].contains (".") && fields[f].endsWithChar ('0')) << listing[i];
        }
    }
}

TEST_F (RenderTool, HelpPrintsTheUsageOnStdoutAndExitsZeroWhateverElseIsGiven)
{
    // The last two sets hold a value that is refused without --help and a folder that does not
    // exist. Help has to win over both, even when it comes last.
    for (const auto& args : { juce::StringArray { "--help" }, juce::StringArray { "-h" },
                              juce::StringArray { "--bpm", "fast", "--help" },
                              juce::StringArray { "--editor-png-dir", path ("no-such-folder"), "-h" } })
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto out = runTool (args, juce::ChildProcess::wantStdOut);
        EXPECT_EQ (out.exitCode, 0);
        EXPECT_EQ (out.output, juce::String (renderusage::text));
        // A run captures just the streams it asks for, so stderr needs a second run with the same
        // arguments.
        EXPECT_EQ (runTool (args, juce::ChildProcess::wantStdErr).output, juce::String());
    }

    EXPECT_FALSE (dir.getChildFile ("no-such-folder").exists());
}

// The README's usage blocks (those that start with the tool's name), found
// above the test program in the source tree.
TEST (RenderToolUsage, IsWhatTheReadmeShows)
{
    // Climbs from the test program until a folder holds the usage header. The root directory is
    // its own parent, which ends the loop when no source tree is found; the README check then
    // skips the test.
    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    while (folder != folder.getParentDirectory() && ! folder.getChildFile ("host/tools/RenderUsage.h").existsAsFile())
        folder = folder.getParentDirectory();

    const auto readme = folder.getChildFile ("README.md");
    if (! readme.existsAsFile())
        GTEST_SKIP() << "no source tree above the test program";

    juce::String usage, block;
    bool inBlock = false;
    for (const auto& line : juce::StringArray::fromLines (readme.loadFileAsString()))
    {
        // A fence line both ends and starts blocks, and it matches with a language name after it
        // too. The finished block is judged before the flag is flipped, and the text is cleared at
        // every fence so that nothing carries over into the next block.
        if (line.startsWith ("```"))
        {
            // Each block already ends in a newline, so the extra one puts an empty line between
            // two blocks. The result must match the usage text to the character.
            if (inBlock && block.startsWith ("qel-trivexv2-render"))
                usage << (usage.isEmpty() ? "" : "\n") << block;
            inBlock = ! inBlock;
            block.clear();
        }
        else if (inBlock)
        {
            block << line << "\n";
        }
    }

    EXPECT_EQ (usage, juce::String (renderusage::text));
}

TEST (RenderToolNumbers, ShortestTextThatReadsBack)
{
    using parameterlisting::formatShortest;
    EXPECT_EQ (formatShortest (0.0f), "0");
    EXPECT_EQ (formatShortest (-0.0f), "0");
    EXPECT_EQ (formatShortest (1.0f), "1");
    EXPECT_EQ (formatShortest (23.0f), "23");
    // 0.7890625 is 101/128 and exact in binary, so all its digits are needed. 0.1f is not exact:
    // widened to a double it is about 0.100000001, yet "0.1" already reads back as the same float.
    EXPECT_EQ (formatShortest (0.7890625f), "0.7890625");
    EXPECT_EQ (formatShortest (0.1f), "0.1");
    EXPECT_EQ (formatShortest (-100.0f), "-100");
    EXPECT_EQ (formatShortest (1.0e6f), "1000000");

    // A default of a continuous float range prints as the number it was made from.
    const juce::AudioParameterFloat p (juce::ParameterID { "p", 1 }, "P", juce::NormalisableRange<float> (0.0f, 23.0f), 12.0f);
    // The default is stored normalised, here as 12/23 in a float, and scaling it back may miss 12
    // by a rounding error that must not show in the text. The base class reference is used because
    // getDefaultValue is public there.
    const juce::AudioProcessorParameter& pp = p;
    EXPECT_EQ (parameterlisting::formatPlainValue (pp, pp.getDefaultValue()), "12");
    const juce::AudioParameterFloat q (juce::ParameterID { "q", 1 }, "Q", juce::NormalisableRange<float> (0.0f, 3.0f), 0.7f);
    const juce::AudioProcessorParameter& qq = q;
    EXPECT_EQ (parameterlisting::formatPlainValue (qq, qq.getDefaultValue()), "0.7");
}

TEST_F (RenderTool, WritesAStandardMidiFileWithTheSameEventsItPrints)
{
    // A little MIDI in, to show it is accepted.
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    // Times are in ticks; at 480 ticks per quarter note this note lasts one quarter.
    track.addEvent (juce::MidiMessage::noteOff (1, 60), 480.0);
    juce::MidiFile in;
    in.setTicksPerQuarterNote (480);
    in.addTrack (track);
    const auto midiIn = dir.getChildFile ("in.mid");
    {
        // The inner scope destroys the stream, which flushes and closes the file before the tool
        // opens it.
        juce::FileOutputStream stream (midiIn);
        ASSERT_TRUE (in.writeTo (stream));
    }

    const auto out = dir.getChildFile ("out.mid");
    const auto run = runTool ({ "--bars", "2", "--bpm", "90", "--sig", "3/4", "--midi-in", midiIn.getFullPathName(),
                                "--out", out.getFullPathName(), "--print" },
                              juce::ChildProcess::wantStdOut);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    juce::MidiFile file;
    juce::FileInputStream stream (out);
    // Passing false stops the reader from adding note-offs of its own, which would then be missing
    // from the printed list.
    ASSERT_TRUE (file.readFrom (stream, false));
    EXPECT_EQ (file.getTimeFormat(), 960);

    juce::MidiMessageSequence tempos, signatures;
    file.findAllTempoEvents (tempos);
    file.findAllTimeSigEvents (signatures);
    ASSERT_EQ (tempos.getNumEvents(), 1);
    // A MIDI file stores the tempo in whole microseconds per quarter note, so 60/90 s becomes
    // about 666667 microseconds; the tolerance covers that rounding.
    EXPECT_NEAR (tempos.getEventPointer (0)->message.getTempoSecondsPerQuarterNote(), 60.0 / 90.0, 1.0e-6);
    ASSERT_EQ (signatures.getNumEvents(), 1);
    int num = 0, den = 0;
    signatures.getEventPointer (0)->message.getTimeSignatureInfo (num, den);
    EXPECT_EQ (num, 3);
    EXPECT_EQ (den, 4);

    std::vector<juce::String> fromFile;
    // A quarter note at 90 bpm is 32000 samples, so one of the 960 ticks is about 33.33 samples.
    const auto samplesPerTick = 48000.0 * 60.0 / 90.0 / 960.0;

    // Tempo, time signature and other meta events are left out, since the printed list has no
    // lines for them. Time and description together make one comparable text per event.
    for (int t = 0; t < file.getNumTracks(); ++t)
        for (const auto* e : *file.getTrack (t))
            if (! e->message.isMetaEvent())
                fromFile.push_back (juce::String (e->message.getTimeStamp()) + " " + e->message.getDescription());

    std::vector<juce::String> printed;

    for (const auto& line : lines (run.output))
    {
        // A line holds the sample position, channel, kind, number and value. Pitch bend uses the
        // value alone, and an unknown kind fails the test.
        const auto f = juce::StringArray::fromTokens (line, "\t", {});
        ASSERT_EQ (f.size(), 5) << line;
        const auto sample = f[0].getLargeIntValue();
        const auto channel = f[1].getIntValue(), number = f[3].getIntValue(), value = f[4].getIntValue();
        // Two bars of three quarter notes are 192000 samples. The limit is exclusive: an event
        // exactly at the end already belongs to the next bar.
        EXPECT_LT (sample, 2 * 3 * 32000) << line;

        juce::MidiMessage m;
        if (f[2] == "on")       m = juce::MidiMessage::noteOn (channel, number, (juce::uint8) value);
        else if (f[2] == "off") m = juce::MidiMessage::noteOff (channel, number, (juce::uint8) value);
        else if (f[2] == "cc")  m = juce::MidiMessage::controllerEvent (channel, number, value);
        else if (f[2] == "pb")  m = juce::MidiMessage::pitchWheel (channel, value);
        else                    FAIL() << line;

        // The position is rounded to the nearest tick, so sample 32000 becomes tick 960. It goes
        // through double because the file's time stamps are doubles, and both sides must turn into
        // text the same way.
        printed.push_back (juce::String ((double) std::llround ((double) sample / samplesPerTick)) + " " + m.getDescription());
    }

    // Comparing the whole vectors checks the order too, including events that share a tick.
    EXPECT_EQ (printed, fromFile);
}

TEST_F (RenderTool, MidiFileEndsNotesStillSoundingAtTheEnd)
{
    // A tie on the last step holds the last note past the end of the render.
    const auto out = dir.getChildFile ("held.mid");
    const auto run = runTool ({ "--bars", "1", "--set", "seqrow1_stp_tie16=1", "--out", out.getFullPathName(), "--print" },
                              juce::ChildProcess::wantStdOut);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto printedLines = lines (run.output);
    ASSERT_FALSE (printedLines.isEmpty());
    // The printed list ends with a note-on, so no note-off for that note was printed. The matching
    // one checked below can come only from the file.
    EXPECT_TRUE (printedLines[printedLines.size() - 1].contains ("\ton\t"));

    juce::MidiFile file;
    juce::FileInputStream stream (out);
    // False matters here: a reader that filled in missing note-offs could hide the very thing this
    // test looks for.
    ASSERT_TRUE (file.readFrom (stream, false));

    int ons = 0, offs = 0;
    double lastOff = 0.0;
    for (int t = 0; t < file.getNumTracks(); ++t)
        for (const auto* e : *file.getTrack (t))
        {
            // JUCE counts a note-on with velocity 0 as a note-off by default, so both ways of
            // ending a note are counted correctly.
            if (e->message.isNoteOn())
                ++ons;
            else if (e->message.isNoteOff())
            {
                ++offs;
                lastOff = e->message.getTimeStamp();
            }
        }

    EXPECT_EQ (ons, offs);
    EXPECT_EQ (lastOff, 4.0 * 960.0); // the end of the bar
}

TEST_F (RenderTool, StateSavedByTheToolRestoresAsTextAndAsAFramedBlock)
{
    const auto first = dir.getChildFile ("first.xml");
    // The 0 captures neither stream; this test needs only the exit code and the files.
    ASSERT_EQ (runTool ({ "--bars", "1", "--save-state", first.getFullPathName() }, 0).exitCode, 0);

    juce::MemoryBlock saved;
    ASSERT_TRUE (first.loadFileAsData (saved));

    if (saved.isEmpty())
        GTEST_SKIP() << "the processor saves no state";

    // The saved file must be plain text. If it already had a frame, the framed copy made below
    // would be framed twice.
    EXPECT_FALSE (hoststate::startsWithMagic (saved.getData(), saved.getSize()));

    const auto again = dir.getChildFile ("again.xml");
    ASSERT_EQ (runTool ({ "--bars", "1", "--state", first.getFullPathName(), "--save-state", again.getFullPathName() }, 0).exitCode, 0);
    // Saving, loading and saving again must give the same text, so anything lost or altered on the
    // way in shows up as a difference.
    EXPECT_EQ (again.loadFileAsString(), first.loadFileAsString());

    const auto framed = hoststate::frameText (first.loadFileAsString());
    const auto framedFile = dir.getChildFile ("framed.bin");
    ASSERT_TRUE (framedFile.replaceWithData (framed.getData(), framed.getSize()));
    const auto fromFramed = dir.getChildFile ("from-framed.xml");
    ASSERT_EQ (runTool ({ "--bars", "1", "--state", framedFile.getFullPathName(), "--save-state", fromFramed.getFullPathName() }, 0).exitCode, 0);
    EXPECT_EQ (fromFramed.loadFileAsString(), first.loadFileAsString());
}

TEST (HostStateFraming, FramesAndUnframesTheWayJuceDoes)
{
    const juce::String text ("<QELTRIVEXV2 a=\"1\"/>");
    const auto framed = hoststate::frameText (text);

    // After four fixed bytes comes the length, lowest byte first. The text has 20 characters, so
    // the first length byte is 20 and the other three are 0; a text of 256 or more would need the
    // second byte as well.
    const unsigned char header[] { 0x56, 0x43, 0x32, 0x21, (unsigned char) text.length(), 0, 0, 0 };
    // The 9 extra bytes are the 8 of the header and the closing zero, which the length does not
    // count: 20 + 9 = 29.
    ASSERT_EQ (framed.getSize(), (size_t) text.length() + 9);
    EXPECT_EQ (std::memcmp (framed.getData(), header, sizeof (header)), 0);
    EXPECT_EQ (framed[framed.getSize() - 1], 0);
    EXPECT_EQ (hoststate::unframeText (framed.getData(), framed.getSize()), std::optional<juce::String> (text));

    // JUCE's own framing reads back the same.
    juce::MemoryBlock juceFramed;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), juceFramed);
    // Only success is checked, because JUCE writes the XML out again itself and its text need not
    // equal the original character for character.
    EXPECT_TRUE (hoststate::unframeText (juceFramed.getData(), juceFramed.getSize()).has_value());
    const auto fromJuce = juce::AudioProcessor::getXmlFromBinary (framed.getData(), (int) framed.getSize());
    ASSERT_NE (fromJuce, nullptr);
    EXPECT_EQ (fromJuce->getStringAttribute ("a"), "1");

    // Blocks that fail the checks give nothing.
    for (size_t size : { (size_t) 0, (size_t) 4, (size_t) 8, framed.getSize() - 2 })
        EXPECT_FALSE (hoststate::unframeText (framed.getData(), size).has_value()) << size;

    // Works on a copy, since the intact block is used again below. Byte 7 is the highest of the
    // length; with its top bit set, 20 turns into -2147483628 as a signed 32-bit number.
    auto badLength = framed;
    badLength[7] = (char) 0x80;   // negative
    EXPECT_FALSE (hoststate::unframeText (badLength.getData(), badLength.getSize()).has_value());

    // Saving writes the text without the frame; an unframed block is written as it is.
    const auto text2 = hoststate::stateTextForSaving (framed);
    EXPECT_EQ (text2.toString(), text);
    juce::MemoryBlock raw ("abc", 3);
    // These three bytes do not start like a frame, so they must come back unchanged and not be cut
    // or rejected.
    EXPECT_EQ (hoststate::stateTextForSaving (raw), raw);
}
