// What a refused state keeps and how it is told: the kept file's name and
// bytes, the folder's path, and the notice as it reads what stands there now.
#include "support/RefusedStatesSupport.h"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using RefusedStateFiles::Keeper;

// A path as the notice shows it: blanks that do not break.
juce::String shownPath (const juce::String& path)
{
    return path.replaceCharacter (' ', (juce::juce_wchar) 0xa0);
}

constexpr auto keptLine = "\nThe plug-in keeps the state it had; saving the project now writes that over the saved state.";

// The kept file a notice names on its last line.
juce::File fileNamedLastIn (const juce::String& notice, const juce::File& folder)
{
    return folder.getChildFile (notice.fromLastOccurrenceOf ("\n", false, false).replaceCharacter ((juce::juce_wchar) 0xa0, ' '));
}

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

// A host loading a session whose every instance is refused keeps them all,
// at a real state's size as an LV2 host holds it, in one second; a second's
// names end at its thousandth.
TEST_F (RefusedStateFilesTest, ASessionOfManyRefusedInstancesKeepsThemAll)
{
    Qeltrivexv2AudioProcessor p;
    const auto text = savedStateBlock (p).toBase64Encoding();
    ASSERT_GT (text.length(), 1500000);

    constexpr int instances = 64;
    juce::Array<juce::File> kept;
    for (int k = 0; k < instances; ++k)
    {
        const auto state = juce::String (k) + text;
        const auto one = RefusedStateFiles::keep (folder, state.toRawUTF8(), state.getNumBytesAsUTF8(), refusalTime());
        ASSERT_TRUE (one.wasKept()) << one.failure;
        kept.add (one.file);
    }
    for (int k = 0; k < instances; ++k)
    {
        ASSERT_TRUE (kept[k].existsAsFile()) << k;
        EXPECT_EQ (kept[k].loadFileAsString(), juce::String (k) + text) << k;
    }
    EXPECT_EQ (kept.getLast().getFileName(), "state 2026-12-16 22-14-14 (64).bin");

    ASSERT_TRUE (folder.getChildFile ("state 2026-12-16 22-14-14 (1000).bin").replaceWithText ("last"));
    const auto past = keep ("past");
    EXPECT_FALSE (past.wasKept());
    EXPECT_EQ (past.failure, "no free name is left in it");
}

TEST_F (RefusedStateFilesTest, AStateOverTheBoundIsCutToIt)
{
    juce::MemoryBlock big (RefusedStateFiles::maxKeptBytes + 1000);
    big[RefusedStateFiles::maxKeptBytes - 1] = 'x';

    const auto kept = RefusedStateFiles::keep (folder, big.getData(), big.getSize(), refusalTime());
    ASSERT_TRUE (kept.wasKept()) << kept.failure;
    EXPECT_TRUE (kept.cut);
    EXPECT_EQ (kept.file.getSize(), (juce::int64) RefusedStateFiles::maxKeptBytes);
    EXPECT_TRUE (RefusedStateFiles::noticeText ("why", kept, 1, Keeper::plugIn).contains ("Its first 21 MiB are kept in\n"));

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
        EXPECT_EQ (RefusedStateFiles::noticeText ("its length is not a number", kept, 1, Keeper::plugIn),
                   juce::String ("Saved state could not be read\n(its length is not a number)") + keptLine
                       + "\nIts bytes could not be kept in\n" + shownPath (folder.getFullPathName()) + "\n(" + c.failure + ")");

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
        EXPECT_TRUE (p.refusedStates.take (Keeper::plugIn).text.isEmpty());

        EXPECT_FALSE (p.setStateInformationAnswered (c.block.getData(), (int) c.block.getSize()));
        ++refusals;
        ASSERT_EQ (namesInFolder (folder).size(), refusals);

        const auto notice = p.refusedStates.take (Keeper::plugIn);
        const auto kept = fileNamedLastIn (notice.text, folder);
        EXPECT_EQ (notice.text, juce::String ("Saved state could not be read\n(") + c.reason + ")" + keptLine
                                    + "\nIts bytes are kept in\n" + shownPath (folder.getFullPathName() + "/\n" + kept.getFileName()));
        EXPECT_EQ (notice.folder, folder);
        EXPECT_EQ (keptContent (kept), c.block);
        EXPECT_TRUE (p.refusedStates.take (Keeper::plugIn).text.isEmpty());
    }

    // Taken, and empty: nothing kept or told.
    const auto namesBefore = namesInFolder (folder);
    EXPECT_TRUE (p.setStateInformationAnswered (taken.getData(), (int) taken.getSize()));
    EXPECT_TRUE (p.setStateInformationAnswered (taken.getData(), (int) taken.getSize(), "text", 4));
    EXPECT_FALSE (p.setStateInformationAnswered (taken.getData(), 0));
    EXPECT_FALSE (p.setStateInformationAnswered (nullptr, 100));
    EXPECT_FALSE (p.setStateInformationAnswered (nullptr, 0, "", 0));
    p.refuseStateInformation (taken.getData(), 0, "its length is 0");
    EXPECT_EQ (namesInFolder (folder), namesBefore);
    EXPECT_TRUE (p.refusedStates.take (Keeper::plugIn).text.isEmpty());
}

// A state a wrapper decoded from text is kept as the text came, whether the
// text gave no block or the block was refused, with the same words for the
// same fault in every format; several before the notice is taken are told
// as one, the last named.
TEST_F (RefusedStateFilesTest, StatesFromTextAreKeptAsTheTextCameAndSeveralToldAsOne)
{
    Qeltrivexv2AudioProcessor p;
    const std::string negative = "-5.AAAA", withZero = std::string ("12.QUJD\0REVG", 11);
    const auto wrongType = refusedBytes ("/some/path");
    juce::MemoryBlock decoded;
    ASSERT_TRUE (decoded.fromBase64Encoding ("12.QUJDREVG"));

    EXPECT_FALSE (p.setStateInformationAnswered (nullptr, 0, negative.data(), negative.size()));
    EXPECT_FALSE (p.setStateInformationAnswered (decoded.getData(), (int) decoded.getSize(), withZero.data(), withZero.size()));
    p.refuseStateInformation (wrongType.getData(), wrongType.getSize(), "it is not stored as text");

    const auto names = namesInFolder (folder);
    ASSERT_EQ (names.size(), 3);
    std::vector<juce::MemoryBlock> contents;
    for (const auto& name : names)
        contents.push_back (keptContent (folder.getChildFile (name)));
    for (const auto& expected : { refusedBytes (negative), refusedBytes (withZero), wrongType })
        EXPECT_NE (std::find (contents.begin(), contents.end(), expected), contents.end()) << expected.toString();

    const auto notice = p.refusedStates.take (Keeper::standalone);
    const auto last = fileNamedLastIn (notice.text, folder);
    EXPECT_EQ (notice.text, "3 saved states could not be read; the last:\n(it is not stored as text)"
                            "\nThe application keeps the state it had; quitting it now writes that over the saved state."
                            "\nIts bytes are kept in\n" + shownPath (folder.getFullPathName() + "/\n" + last.getFileName()));
    EXPECT_EQ (keptContent (last), wrongType);
    EXPECT_TRUE (p.refusedStates.take (Keeper::plugIn).text.isEmpty());

    // The first alone: why from its text.
    EXPECT_FALSE (p.setStateInformationAnswered (nullptr, 0, negative.data(), negative.size()));
    EXPECT_TRUE (p.refusedStates.take (Keeper::plugIn).text.startsWith ("Saved state could not be read\n(its length is negative)\n"));
}

// A notice is read when it is told: it names the file as kept while its
// bytes are at its name, whatever a backup or sync tool did to its times or
// inode; other bytes there are told as changed, and a file gone, or anything
// but a regular file at its name, as removed. The reading follows no link,
// waits on no pipe and reads no more than was kept.
TEST_F (RefusedStateFilesTest, ANoticeNamesItsFileAsKeptWhileItsBytesAreThere)
{
    const auto elsewhere = folders.root.getChildFile ("elsewhere.bin");
    const auto path = [] (const juce::File& f) { return f.getFullPathName().toStdString(); };
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> change;
        const char* told;   // the notice's last line; nothing when told as kept
    };
    const Case cases[] {
        { "left alone", [] (const juce::File&) {}, nullptr },
        { "touched", [] (const juce::File& f) { setWritten (f, 3600); }, nullptr },
        { "copied back", [&] (const juce::File& f)
          {
              ASSERT_TRUE (f.copyFileTo (elsewhere));
              ASSERT_TRUE (f.deleteFile());
              ASSERT_TRUE (elsewhere.copyFileTo (f));
              setWritten (f, -60);
          }, nullptr },
        { "a byte changed", [] (const juce::File& f)
          {
              juce::FileOutputStream out (f);
              ASSERT_TRUE (out.setPosition (3));
              out.writeByte ('X');
          }, "(that file has changed since)" },
        { "grown", [] (const juce::File& f) { ASSERT_TRUE (f.appendText ("more")); }, "(that file has changed since)" },
        { "replaced by another", [] (const juce::File& f) { ASSERT_TRUE (f.replaceWithText ("another")); }, "(that file has changed since)" },
        { "a huge file at its name", [&] (const juce::File& f)
          {
              ASSERT_TRUE (f.deleteFile());
              makeSparse (f, (juce::int64) 1 << 40, 0);
          }, "(that file has changed since)" },
        { "removed", [] (const juce::File& f) { ASSERT_TRUE (f.deleteFile()); }, "(that file has been removed since)" },
        { "a link to the same bytes", [&] (const juce::File& f)
          {
              ASSERT_TRUE (f.moveFileTo (elsewhere));
              ASSERT_EQ (::symlink (path (elsewhere).c_str(), path (f).c_str()), 0);
          }, "(that file has been removed since)" },
        { "a pipe", [&] (const juce::File& f)
          {
              ASSERT_TRUE (f.deleteFile());
              ASSERT_EQ (::mkfifo (path (f).c_str(), 0600), 0);
          }, "(that file has been removed since)" },
        { "a folder", [] (const juce::File& f) { ASSERT_TRUE (f.deleteFile()); ASSERT_TRUE (f.createDirectory()); }, "(that file has been removed since)" },
    };

    int second = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        elsewhere.deleteFile();
        const auto kept = keep ("a refused state's bytes", ++second);
        ASSERT_TRUE (kept.wasKept()) << kept.failure;
        c.change (kept.file);

        const auto where = shownPath (folder.getFullPathName() + "/\n" + kept.file.getFileName());
        const auto head = juce::String ("Saved state could not be read\n(it is not this plug-in's state)") + keptLine;
        EXPECT_EQ (RefusedStateFiles::noticeText ("it is not this plug-in's state", kept, 1, Keeper::plugIn),
                   c.told == nullptr ? head + "\nIts bytes are kept in\n" + where
                                     : head + "\nIts bytes were kept in\n" + where + "\n" + c.told);
    }
}

// Many instances refused at once (a session loading) each name their own
// file in their notice, and each is there with its own bytes.
TEST_F (RefusedStateFilesTest, EveryInstanceOfASessionNamesItsOwnKeptFile)
{
    constexpr int instances = 20;
    std::vector<std::unique_ptr<Qeltrivexv2AudioProcessor>> session;
    std::vector<juce::MemoryBlock> states;
    for (int k = 0; k < instances; ++k)
    {
        session.push_back (std::make_unique<Qeltrivexv2AudioProcessor>());
        states.push_back (frameHostBlock ("<OTHER instance=\"" + std::to_string (k) + "\"/>"));
        EXPECT_FALSE (session.back()->setStateInformationAnswered (states.back().getData(), (int) states.back().getSize()));
    }

    juce::StringArray named;
    for (int k = 0; k < instances; ++k)
    {
        const auto notice = session[(size_t) k]->refusedStates.take (Keeper::plugIn);
        ASSERT_TRUE (notice.text.contains ("Its bytes are kept in")) << notice.text;
        const auto kept = fileNamedLastIn (notice.text, folder);
        EXPECT_EQ (keptContent (kept), states[(size_t) k]) << k;
        named.addIfNotAlreadyThere (kept.getFileName());
    }
    EXPECT_EQ (named.size(), instances);
}
