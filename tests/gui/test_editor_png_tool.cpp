/*
 * Runs the render tool as a separate process and judges it by its exit code, its printed output
 * and the PNG files it leaves. Each test gets an empty scratch folder, builds a command line that
 * points into it, and then reads the pictures back, either decoded for size and colour or as raw
 * bytes for equality. The folder test takes its list of views and their sizes from the editorpng
 * functions, so its expectations follow that list. Refused command lines must end with exit code
 * 2, a message under the tool's own prefix and no picture.
 */
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "host/EditorPngRender.h"
#include <map>
#include <set>

namespace
{
struct ToolRun
{
    // Stays -1 when the process could not be started, which matches neither the 0 nor the 2 the
    // tests expect.
    int exitCode = -1;
    juce::String output;
};

// Runs the render tool without a display: DISPLAY names no server (unset,
// the framework would go to :0, whatever server is there).
ToolRun runTool (const juce::StringArray& args)
{
    juce::StringArray command { "/usr/bin/env", "DISPLAY=:none", QEL_RENDER_TOOL };
    command.addArray (args);

    juce::ChildProcess child;
    ToolRun run;
    // Both streams go into one string, so the message checks hold whichever stream the tool writes
    // to.
    if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    // Read before the wait: a child that fills the pipe would block until someone drains it, and
    // so never finish.
    run.output = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    run.exitCode = (int) child.getExitCode();
    return run;
}

struct EditorPng : ::testing::Test
{
    // Only reserves a unique name; the constructor makes a directory of it. It must stay declared
    // before folder, which is initialised from it.
    juce::TemporaryFile folderHolder;
    juce::File folder = folderHolder.getFile();

    EditorPng() { folder.createDirectory(); }
    // Runs before the members are destroyed, so the directory and its contents are gone by the
    // time folderHolder deletes its own path, which would fail on a directory with files in it.
    ~EditorPng() override { folder.deleteRecursively(); }

    juce::File file (const char* name) const { return folder.getChildFile (name); }
};
} // namespace

TEST_F (EditorPng, PaintsTheWindowAtItsSizeInTheSkinsColours)
{
    struct Case { juce::StringArray args; int width, height; juce::uint32 titleStrip; };
    // The sizes scale from 880 x 504, with fractions cut off: at 0.4 the height is 201.6, expected
    // as 201. The compact view keeps the width and changes only the height.
    const Case cases[] {
        { { "--scale", "0.4" }, 352, 201, 0xff2a2a2a },
        { {}, 880, 504, 0xff2a2a2a },
        { { "--scale", "2.5", "--skin", "1" }, 2200, 1260, 0xffcfcfcf },
        { { "--compact", "--skin", "1" }, 880, 283, 0xffcfcfcf },
    };

    int n = 0;
    for (const auto& c : cases)
    {
        const auto png = file (("e" + juce::String (n++) + ".png").toRawUTF8());
        auto args = c.args;
        args.insert (0, png.getFullPathName());
        // Each insertion goes to the front, so the path is put in first and the option second,
        // giving "--editor-png", path, then the case's own arguments.
        args.insert (0, "--editor-png");

        const auto run = runTool (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto image = juce::ImageFileFormat::loadFrom (png);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
        EXPECT_EQ (image.getPixelAt (1, 1).getARGB(), c.titleStrip) << c.args.joinIntoString (" ");
    }
}

TEST_F (EditorPng, TheSameInputsGiveTheSameFile)
{
    const juce::StringArray common { "--centre-page", "1", "--set", "seqrow1_seqspd=5" };
    for (const char* name : { "a.png", "b.png" })
    {
        auto args = common;
        args.insert (0, file (name).getFullPathName());
        args.insert (0, "--editor-png");
        ASSERT_EQ (runTool (args).exitCode, 0);
    }

    // The encoded files are compared, not the pixels, so anything that varies between runs, such
    // as a time stamp in the PNG, would fail too.
    juce::MemoryBlock a, b;
    ASSERT_TRUE (file ("a.png").loadFileAsData (a));
    ASSERT_TRUE (file ("b.png").loadFileAsData (b));
    EXPECT_TRUE (a == b);
}

TEST_F (EditorPng, ViewStateOutOfRangeInAStateShowsTheFirstViews)
{
    const auto state = file ("bad-views.xml");
    // One value too high, one negative and one not a number. The state holds nothing else, so a
    // difference from the plain picture comes from how these are read.
    ASSERT_TRUE (state.replaceWithText ("<QELTRIVEXV2 ui_centerpanel=\"9\" ui_bottompanel=\"-4\" ui_modunit=\"x\"/>"));

    ASSERT_EQ (runTool ({ "--editor-png", file ("plain.png").getFullPathName() }).exitCode, 0);
    ASSERT_EQ (runTool ({ "--editor-png", file ("odd.png").getFullPathName(), "--state", state.getFullPathName() }).exitCode, 0);

    juce::MemoryBlock plain, odd;
    ASSERT_TRUE (file ("plain.png").loadFileAsData (plain));
    ASSERT_TRUE (file ("odd.png").loadFileAsData (odd));
    EXPECT_TRUE (plain == odd);
}

TEST_F (EditorPng, BadOptionsAreRefusedWithoutAFile)
{
    const auto png = file ("x.png").getFullPathName();
    const juce::StringArray refusals[] {
        { "--editor-png", png, "--out", file ("x.mid").getFullPathName() },
        { "--editor-png", png, "--print" },
        { "--editor-png", png, "--bars", "2" },
        { "--editor-png", png, "--scale", "9" },
        { "--editor-png", png, "--scale", "nan" },
        { "--editor-png", png, "--skin", "2" },
        { "--editor-png", png, "--centre-page", "3" },
        { "--editor-png", png, "--bottom-page", "-1" },
        { "--editor-png", png, "--mod-unit" },
        { "--editor-png", png, "--set", "nosuchid=1" },
        { "--editor-png", folder.getChildFile ("missing/x.png").getFullPathName() },
        { "--editor-png" },
    };

    for (const auto& args : refusals)
    {
        const auto run = runTool (args);
        EXPECT_EQ (run.exitCode, 2) << args.joinIntoString (" ");
        // Trimmed first, so the newline that ends the message doesn't count as a second line.
        EXPECT_EQ (run.output.trim().indexOfChar ('\n'), -1) << "one line: " << run.output;
        EXPECT_TRUE (run.output.startsWith ("qel-trivexv2-render: ")) << run.output;
        EXPECT_FALSE (file ("x.png").exists());
    }
}

namespace
{
// Distinct colours up to a limit: a blank or single-fill picture has a few.
int distinctColours (const juce::Image& image, int enough)
{
    std::set<juce::uint32> seen;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    // The limit is tested only between rows, so a row once begun is counted to its end and the
    // result may exceed it; callers should compare with "at least".
    for (int y = 0; y < image.getHeight() && (int) seen.size() < enough; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            seen.insert (data.getPixelColour (x, y).getARGB());
    return (int) seen.size();
}
} // namespace

TEST_F (EditorPng, TheFolderOptionWritesEveryViewAtItsSizeAndNoneIsBlank)
{
    const auto run = runTool ({ "--editor-png-dir", folder.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto pages = editorpng::allPages();
    // With the loading of each named page below, this also rules out extra pictures in the folder.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*.png"), (int) pages.size());

    // Views of one kind (the centre pages, the engine panels ...) all differ.
    std::map<juce::String, std::map<juce::String, juce::MemoryBlock>> filesByKind;

    for (const auto& page : pages)
    {
        const auto png = folder.getChildFile (page.name + ".png");
        const auto image = juce::ImageFileFormat::loadFrom (png);
        ASSERT_TRUE (image.isValid()) << page.name;

        const auto size = editorpng::pictureSize (page.view);
        EXPECT_EQ (image.getWidth(), size.x) << page.name;
        EXPECT_EQ (image.getHeight(), size.y) << page.name;
        EXPECT_GE (distinctColours (image, 64), 64) << page.name;

        // The kind is the part of the name before its first dash, with the "mod-unit1" pages set
        // apart: "mod-unit1-a" would give "mod-engines", another "mod-" page "mod". Pages of
        // different kinds are not compared.
        const auto kind = page.name.upToLastOccurrenceOf ("-", false, false).upToFirstOccurrenceOf ("-", false, false)
                          + (page.name.startsWith ("mod-unit1") ? "-engines" : "");
        juce::MemoryBlock bytes;
        ASSERT_TRUE (png.loadFileAsData (bytes));
        // The page is stored only after this loop, so it is never compared with itself and each
        // pair of a kind is compared once.
        for (const auto& [other, otherBytes] : filesByKind[kind])
            EXPECT_FALSE (bytes == otherBytes) << page.name << " looks like " << other;
        filesByKind[kind][page.name] = bytes;
    }
}

TEST_F (EditorPng, TheFolderOptionRefusesSingleViewOptionsAndAMissingFolder)
{
    const juce::StringArray refusals[] {
        { "--editor-png-dir", folder.getFullPathName(), "--scale", "2" },
        { "--editor-png-dir", folder.getFullPathName(), "--compact" },
        { "--editor-png-dir", folder.getFullPathName(), "--editor-png", file ("x.png").getFullPathName() },
        { "--editor-png-dir", folder.getFullPathName(), "--set", "nosuchid=1" },
        { "--editor-png-dir", folder.getChildFile ("missing").getFullPathName() },
    };

    for (const auto& args : refusals)
    {
        const auto run = runTool (args);
        EXPECT_EQ (run.exitCode, 2) << args.joinIntoString (" ");
        EXPECT_TRUE (run.output.startsWith ("qel-trivexv2-render: ")) << run.output;
        // The folder is shared by all the cases and must stay empty throughout, so a picture
        // written before the bad option was noticed would show here.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 0) << args.joinIntoString (" ");
    }
}
