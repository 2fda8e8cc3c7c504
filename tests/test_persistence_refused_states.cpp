#include "support/PersistenceSupport.h"
#include "processor/RefusedStateFiles.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// 2026-12-16 22:14:14 local time, and `seconds` later.
juce::Time refusalTime (int seconds = 0)
{
    return juce::Time (2026, 11, 16, 22, 14, 14, 0, true) + juce::RelativeTime::seconds (seconds);
}

juce::MemoryBlock refusedBytes (const std::string& text)
{
    return { text.data(), text.size() };
}

juce::MemoryBlock keptContent (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// A path as the notice shows it: blanks that do not break.
juce::String shownPath (const juce::String& path)
{
    return path.replaceCharacter (' ', (juce::juce_wchar) 0xa0);
}

// The kept file a notice names on its last line.
juce::File fileNamedLastIn (const juce::String& notice, const juce::File& folder)
{
    return folder.getChildFile (notice.fromLastOccurrenceOf ("\n", false, false).replaceCharacter ((juce::juce_wchar) 0xa0, ' '));
}

struct RefusedStateFilesTest : ::testing::Test
{
    ScopedSettingsFolders folders;
    const juce::File folder = Qeltrivexv2AudioProcessor::refusedStateFolder();

    RefusedStateFiles::Kept keep (const std::string& text, int seconds = 0)
    {
        const auto bytes = refusedBytes (text);
        return RefusedStateFiles::keep (folder, bytes.getData(), bytes.getSize(), refusalTime (seconds));
    }
};

juce::MemoryBlock savedStateBlock (Qeltrivexv2AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace

TEST_F (RefusedStateFilesTest, FolderIsTheConfigFoldersAndNamesReadByTimeWithoutOverwritingWhatIsThere)
{
    EXPECT_EQ (folder, folders.configHome.getChildFile ("Qelwerk/QEL-Trivexv2 refused states"));

    // Made with the folders above it; the bytes as they came.
    const auto first = keep ("first");
    ASSERT_TRUE (first.wasKept()) << first.failure;
    EXPECT_EQ (first.file, folder.getChildFile ("state 2026-12-16 22-14-14.bin"));
    EXPECT_EQ (keptContent (first.file), refusedBytes ("first"));
    EXPECT_FALSE (first.cut);

    // A taken name is skipped, whatever holds it: a file, a link to someone
    // else's file, a link that leads nowhere.
    const auto outside = folders.root.getChildFile ("someone else's");
    ASSERT_TRUE (outside.replaceWithText ("theirs"));
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(),
                          folder.getChildFile ("state 2026-12-16 22-14-14 (2).bin").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("/nowhere/at/all", folder.getChildFile ("state 2026-12-16 22-14-14 (3).bin").getFullPathName().toRawUTF8()), 0);

    const auto second = keep ("second");
    ASSERT_TRUE (second.wasKept()) << second.failure;
    EXPECT_EQ (second.file.getFileName(), "state 2026-12-16 22-14-14 (4).bin");
    EXPECT_EQ (keptContent (second.file), refusedBytes ("second"));
    EXPECT_EQ (keptContent (first.file), refusedBytes ("first"));
    EXPECT_EQ (outside.loadFileAsString(), "theirs");
    EXPECT_FALSE (juce::File ("/nowhere/at/all").exists());

    // A later second reads later.
    EXPECT_EQ (keep ("third", 61).file.getFileName(), "state 2026-12-16 22-15-15.bin");
}

TEST_F (RefusedStateFilesTest, OnlyTheNewestFewOfOurFilesStay)
{
    // Not ours: other names, and our form on what is not a regular file.
    ASSERT_TRUE (folder.getChildFile ("state 2020-01-01 00-00-00.bin").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("notes.txt").replaceWithText ("mine"));
    ASSERT_TRUE (folder.getChildFile ("state 2020-01-01 00-00-01.bin.txt").replaceWithText ("mine"));
    ASSERT_TRUE (folder.getChildFile ("state 2020-01-01 00-00-02 (1).bin").replaceWithText ("mine"));
    ASSERT_EQ (::mkfifo (folder.getChildFile ("state 2020-01-01 00-00-03.bin").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::symlink ("notes.txt", folder.getChildFile ("state 2020-01-01 00-00-04.bin").getFullPathName().toRawUTF8()), 0);
    const auto foreign = namesInFolder (folder);

    // Three in one second (the numbered ones after the plain one), then later seconds.
    juce::StringArray kept;
    for (const int seconds : { 0, 0, 0, 1, 2, 3, 4 })
        kept.add (keep ("state", seconds).file.getFileName());

    auto expected = foreign;
    for (int k = 2; k < kept.size(); ++k)
        expected.add (kept[k]);
    expected.sort (false);
    EXPECT_EQ (namesInFolder (folder), expected);
    EXPECT_EQ (kept[2], "state 2026-12-16 22-14-14 (3).bin");

    // A clock set back: the file just written stays, however old it looks.
    const auto early = keep ("early", -3600);
    EXPECT_TRUE (early.file.existsAsFile());
    EXPECT_FALSE (folder.getChildFile (kept[2]).exists());
    EXPECT_EQ (namesInFolder (folder).size(), foreign.size() + RefusedStateFiles::maxKeptFiles);
}

// A host loading a session of many instances refuses them in one second: the
// newest stay, then and a second later, and a name pruning freed is not taken
// again (the newer file would read as the oldest of that second).
TEST_F (RefusedStateFilesTest, ManyInOneSecondLeaveTheNewest)
{
    const auto contents = [this]
    {
        juce::StringArray kept;
        for (const auto& name : namesInFolder (folder))
            kept.add (folder.getChildFile (name).loadFileAsString());
        kept.sort (false);
        return kept.joinIntoString (" ");
    };

    for (int k = 0; k < 8; ++k)
        ASSERT_TRUE (keep (std::to_string (k)).wasKept());
    EXPECT_EQ (contents(), "3 4 5 6 7");

    ASSERT_TRUE (keep ("8", 1).wasKept());
    EXPECT_EQ (contents(), "4 5 6 7 8");

    // A second's names run out at its hundredth; what stays is untouched.
    for (int k = 1; k <= 100; ++k)
        ASSERT_TRUE (keep ("a" + std::to_string (k), 2).wasKept());
    const auto past = keep ("past", 2);
    EXPECT_FALSE (past.wasKept());
    EXPECT_EQ (past.failure, "no free name is left in it");
    EXPECT_EQ (contents(), "a100 a96 a97 a98 a99");
}

TEST_F (RefusedStateFilesTest, AStateOverTheBoundIsCutToIt)
{
    juce::MemoryBlock big (RefusedStateFiles::maxKeptBytes + 1000);
    big[RefusedStateFiles::maxKeptBytes - 1] = 'x';

    const auto kept = RefusedStateFiles::keep (folder, big.getData(), big.getSize(), refusalTime());
    ASSERT_TRUE (kept.wasKept()) << kept.failure;
    EXPECT_TRUE (kept.cut);
    EXPECT_EQ (kept.file.getSize(), (juce::int64) RefusedStateFiles::maxKeptBytes);
    EXPECT_TRUE (RefusedStateFiles::noticeText ("why", kept, 1).contains ("Its first 16 MiB are kept in\n"));

    const auto atBound = RefusedStateFiles::keep (folder, big.getData(), RefusedStateFiles::maxKeptBytes, refusalTime (1));
    EXPECT_FALSE (atBound.cut);
    EXPECT_EQ (atBound.file.getSize(), (juce::int64) RefusedStateFiles::maxKeptBytes);
}

// The folder's path may be a link to a folder (the user's own dotfiles);
// anything else there is left alone and nothing is kept.
TEST_F (RefusedStateFilesTest, AFolderLinkIsFollowedAndAnythingElseKeepsNothing)
{
    const auto parent = folder.getParentDirectory();
    const auto path = folder.getFullPathName().toStdString();

    {
        const auto elsewhere = folders.root.getChildFile ("dotfiles/refused");
        ASSERT_TRUE (elsewhere.createDirectory());
        ASSERT_TRUE (parent.createDirectory());
        ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), path.c_str()), 0);

        const auto kept = keep ("linked");
        ASSERT_TRUE (kept.wasKept()) << kept.failure;
        EXPECT_EQ (keptContent (elsewhere.getChildFile ("state 2026-12-16 22-14-14.bin")), refusedBytes ("linked"));
        ASSERT_EQ (::unlink (path.c_str()), 0);
    }

    struct Case
    {
        const char* what;
        std::function<void()> make;
        const char* failure;
    };
    const auto target = folders.root.getChildFile ("a file");
    ASSERT_TRUE (target.replaceWithText ("not a folder"));
    const Case cases[] {
        { "a file", [&] { ASSERT_TRUE (folder.replaceWithText ("text")); }, "it is not a folder" },
        { "a pipe", [&] { ASSERT_EQ (::mkfifo (path.c_str(), 0600), 0); }, "it is not a folder" },
        { "a link to a file", [&] { ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), path.c_str()), 0); }, "it is not a folder" },
        { "a link that leads nowhere", [&] { ASSERT_EQ (::symlink ("gone", path.c_str()), 0); }, "it is a link that leads nowhere" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.make();
        const auto namesBefore = namesInFolder (parent);

        const auto kept = keep ("refused");
        EXPECT_FALSE (kept.wasKept());
        EXPECT_EQ (kept.failure, c.failure);
        EXPECT_EQ (namesInFolder (parent), namesBefore);
        EXPECT_FALSE (folders.root.getChildFile ("gone").exists());
        EXPECT_EQ (target.loadFileAsString(), "not a folder");
        EXPECT_EQ (RefusedStateFiles::noticeText ("its length is not a number", kept, 1),
                   "Saved state could not be read\n(its length is not a number)\nIts bytes could not be kept in\n"
                       + shownPath (folder.getFullPathName()) + "\n(" + c.failure + ")");

        ASSERT_EQ (::unlink (path.c_str()), 0);
    }
}

//==============================================================================
// A host's state is answered with whether it was taken; a refused one is kept
// and waits to be told, an empty one neither.
TEST_F (RefusedStateFilesTest, HostStatesAreAnsweredAndTheRefusedOnesKeptAndTold)
{
    Qeltrivexv2AudioProcessor p;
    const auto taken = savedStateBlock (p);

    auto withMagic = [] (juce::uint32 magic, juce::int32 length, const std::string& rest)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt ((int) magic);
        out.writeInt (length);
        out.write (rest.data(), rest.size());
        out.flush();
        return block;
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
        const char* reason;
    };
    const Case cases[] {
        { "another plug-in's block", withMagic (0x12345678, 5, "<A/>"), "it is not this plug-in's state" },
        { "cut short", juce::MemoryBlock (taken.getData(), 6), "it is cut short" },
        { "a negative length", withMagic (StateXmlFormat::hostBlockMagic, -5, "<QELTRIVEXV2/>"), "its length field is damaged" },
        { "no text", frameHostBlock (""), "its text is empty" },
        { "a zero first", withMagic (StateXmlFormat::hostBlockMagic, 5, std::string (5, '\0')), "its text is empty" },
        { "text that does not read", frameHostBlock ("<QELTRIVEXV2 a=\"1\""), "its text is not a state the plug-in can read" },
        { "not UTF-8", frameHostBlock ("<QELTRIVEXV2 presetName=\"\xff\"/>"), "its text is not a state the plug-in can read" },
        { "another root element", frameHostBlock ("<PROPERTIES/>"), "it is not this plug-in's state" },
    };

    int refusals = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // The render tool's reading keeps and tells nothing.
        EXPECT_FALSE (p.restoreHostBlock (c.block.getData(), (int) c.block.getSize()));
        EXPECT_FALSE (folder.exists() && namesInFolder (folder).size() > refusals);
        EXPECT_TRUE (p.refusedStates.take().isEmpty());

        EXPECT_FALSE (p.setStateInformationAnswered (c.block.getData(), (int) c.block.getSize()));
        ++refusals;
        const auto names = namesInFolder (folder);
        ASSERT_EQ (names.size(), juce::jmin (refusals, RefusedStateFiles::maxKeptFiles));

        const auto notice = p.refusedStates.take();
        const auto kept = fileNamedLastIn (notice, folder);
        EXPECT_EQ (notice, juce::String ("Saved state could not be read\n(") + c.reason + ")\nIts bytes are kept in\n"
                               + shownPath (folder.getFullPathName() + "/\n" + kept.getFileName()));
        EXPECT_EQ (keptContent (kept), c.block);
        EXPECT_TRUE (p.refusedStates.take().isEmpty());
    }

    // Taken, and empty: nothing kept or told.
    const auto namesBefore = namesInFolder (folder);
    EXPECT_TRUE (p.setStateInformationAnswered (taken.getData(), (int) taken.getSize()));
    EXPECT_FALSE (p.setStateInformationAnswered (taken.getData(), 0));
    EXPECT_FALSE (p.setStateInformationAnswered (nullptr, 100));
    p.refuseStateInformation (taken.getData(), 0, "its length is 0");
    EXPECT_EQ (namesInFolder (folder), namesBefore);
    EXPECT_TRUE (p.refusedStates.take().isEmpty());
}

// What a wrapper could not decode is kept as it came, with the wrapper's
// words; several before the notice is taken are told as one, the last named.
TEST_F (RefusedStateFilesTest, StatesTheWrapperRefusedAreKeptAndSeveralToldAsOne)
{
    Qeltrivexv2AudioProcessor p;
    const auto first = refusedBytes ("-5.AAAA"), second = refusedBytes ("abc.\x01\x02");

    p.refuseStateInformation (first.getData(), first.getSize(), "its length is not a number");
    p.setStateInformation (second.getData(), (int) second.getSize());

    auto names = namesInFolder (folder);
    ASSERT_EQ (names.size(), 2);
    const auto notice = p.refusedStates.take();
    const auto last = fileNamedLastIn (notice, folder);
    EXPECT_EQ (notice, "2 saved states could not be read; the last:\n(it is not this plug-in's state)\n"
                       "Its bytes are kept in\n" + shownPath (folder.getFullPathName() + "/\n" + last.getFileName()));
    EXPECT_EQ (keptContent (last), second);
    names.removeString (last.getFileName());
    ASSERT_EQ (names.size(), 1);
    EXPECT_EQ (keptContent (folder.getChildFile (names[0])), first);
    EXPECT_TRUE (p.refusedStates.take().isEmpty());
}
