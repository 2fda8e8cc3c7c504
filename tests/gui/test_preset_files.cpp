/*
 * Drives preset files through the editor's main menu on a real folder: saving to one-entry zip
 * archives, loading them back, refusing damaged ones, scanning the folder into a menu and stepping
 * through it. Preset menu numbers are 1-based positions in presetList, so a number holds for the
 * scan that gave it. A command queues a chooser or a question in `dialogs`; the test answers it,
 * then checks the bytes on disk, the settings and the notices. Refusals are compared with a
 * snapshot taken beforehand. Later tests replace processor and editor to stand for a project
 * opened anew.
 */
#include "menu_handler_test_support.h"
#include "gui/shell/QelPresetFiles.h"
#include "processor/Utf8Text.h"

#include <cstdio>
#include <filesystem>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A missing or unreadable file comes back as an empty block, with no failure of its own; comparing
// it with bytes read earlier then fails.
juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    return block;
}

// Looks at direct children, files and folders alike, so a temporary file left behind shows up in a
// comparison. Sorting makes the order independent of the file system.
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

// A zip archive of the given entries, written by the framework's builder.
juce::MemoryBlock zipOf (std::vector<std::pair<juce::String, std::string>> entries)
{
    juce::ZipFile::Builder builder;
    // The builder owns the streams and reads them in writeToStream; `true` makes a stream keep its
    // own copy of the bytes. An empty list still gives an archive, one without entries.
    for (const auto& [name, bytes] : entries)
        builder.addEntry (new juce::MemoryInputStream (bytes.data(), bytes.size(), true), 1, name, {});
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

int pitch3Index() { return paramIndex ("seqrow1_stp_ptch3"); }
} // namespace

class PresetFileTest : public MenuHandlerTest
{
protected:
    // The folder has to exist first: some tests put files straight into it without going through a
    // save.
    PresetFileTest() { presetFolder().createDirectory(); }

    // Save As with the chooser answered by `chosen`.
    void saveAs (const juce::File& chosen)
    {
        // 100000002 is Save As, far above the 1-based preset numbers that go through the same
        // call. A chooser left over from an earlier step would make the count 2, so tests that
        // open one without choosing clear the queue. A failed ASSERT leaves this helper, not the
        // calling test.
        editor->handleMainMenuResult (100000002);
        ASSERT_EQ (dialogs.choosers.size(), 1u);
        dialogs.choose (chosen);
    }

    // Rescans the preset folder as the preset menu does and loads the file.
    void loadFromMenu (const juce::File& file)
    {
        // Cleared first, so that the numbers count from this scan alone.
        editor->presetList.clear();
        juce::PopupMenu menu;
        // A named, non-const string, because the scan adds a trailing slash to the folder it is
        // given.
        auto folder = presetFolder().getFullPathName();
        editor->scanPresetFolder (menu, folder, processor->settings.lastPresetFolder());
        // Menu numbers are position + 1. A file that was not listed gives -1 + 1 = 0, which the
        // assertion stops before it reaches the handler.
        const int number = editor->presetList.indexOf (file.getFullPathName()) + 1;
        ASSERT_GT (number, 0) << file.getFullPathName();
        editor->handleMainMenuResult (number);
    }
};

TEST_F (PresetFileTest, SaveAsWritesOneDeflateEntryAndLoadingRestoresParametersNameAndPath)
{
    // 0.9 goes into the file; later 0.1 and the name "other" take its place in memory, so the load
    // has something to restore.
    processor->setParamByIndex (pitch3Index(), 0.9f);
    saveAs (presetFolder().getChildFile ("N"));

    const auto archive = presetFolder().getChildFile ("N.zip");
    EXPECT_EQ (namesIn (presetFolder()), juce::StringArray ("N.zip"));
    EXPECT_EQ (processor->settings.presetName(), "N");
    EXPECT_EQ (processor->settings.lastPresetFolder(), archive.getFullPathName());
    EXPECT_EQ (processor->settings.lastSaveAsFolder(), presetFolder().getFullPathName());

    juce::ZipFile zip (archive);
    ASSERT_EQ (zip.getNumEntries(), 1);
    EXPECT_EQ (zip.getEntry (0)->filename, "N.qelpreset");
    // A local header opens with a 4-byte signature, 2 bytes of version and 2 of flags, so the
    // compression method starts at offset 8.
    const auto bytes = bytesOf (archive);
    EXPECT_EQ ((int) static_cast<const juce::uint8*> (bytes.getData())[8], 8);   // local header: deflate

    std::unique_ptr<juce::InputStream> entry (zip.createStreamForEntry (0));
    const auto document = entry->readEntireStreamAsString();
    EXPECT_TRUE (document.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE (document.contains ("presetName=\"N\""));

    // The next Save As starts in the folder of this one.
    processor->setParamByIndex (pitch3Index(), 0.1f);
    processor->settings.setPresetName ("other");
    // Opened just to read its start folder, title and pattern; it is left unanswered and cleared
    // by hand below.
    editor->handleMainMenuResult (100000002);
    EXPECT_EQ (dialogs.choosers[0].start, presetFolder());
    EXPECT_EQ (dialogs.choosers[0].title, "save preset as...");
    EXPECT_EQ (dialogs.choosers[0].patterns, "*.qelpreset");
    dialogs.choosers.clear();

    loadFromMenu (archive);
    EXPECT_NEAR (normalisedValue (*processor, pitch3Index()), 0.9f, 1e-6f);
    EXPECT_EQ (processor->settings.presetName(), "N");
    EXPECT_EQ (processor->settings.lastPresetFolder(), archive.getFullPathName());
    EXPECT_TRUE (dialogs.notices.isEmpty());

    // One undo step takes the whole load back.
    processor->undoManager.undo();
    EXPECT_NEAR (normalisedValue (*processor, pitch3Index()), 0.1f, 1e-6f);
}

TEST_F (PresetFileTest, SaveAsKeepsTheNameRuleAndCreatesMissingFolders)
{
    // ".zip" is not an ending the name rule removes: the chosen name stays whole and gets another
    // ".zip", with "N.zip" as the preset name.
    saveAs (presetFolder().getChildFile ("N.zip"));
    EXPECT_TRUE (presetFolder().getChildFile ("N.zip.zip").existsAsFile());
    EXPECT_EQ (processor->settings.presetName(), "N.zip");
    EXPECT_EQ (juce::ZipFile (presetFolder().getChildFile ("N.zip.zip")).getEntry (0)->filename, "N.zip.qelpreset");

    dialogs.choosers.clear();
    // The preset extension is removed in capitals too, and the folders "new" and "deeper" do not
    // exist yet. The last check shows that nothing is left under the chosen name itself.
    const auto nested = presetFolder().getChildFile ("new/deeper/Lead.QELPRESET");
    saveAs (nested);
    EXPECT_TRUE (nested.withFileExtension ("zip").existsAsFile());
    EXPECT_EQ (processor->settings.presetName(), "Lead");
    EXPECT_FALSE (nested.exists());
}

TEST_F (PresetFileTest, SaveAsksBeforeOverwritingAndNoWritesNothing)
{
    saveAs (presetFolder().getChildFile ("Keep"));
    const auto archive = presetFolder().getChildFile ("Keep.zip");
    const auto original = bytesOf (archive);

    // The changed parameter gives the new archive other contents, which the EXPECT_NE below relies
    // on.
    processor->setParamByIndex (pitch3Index(), 0.45f);
    // The star sets this name apart from the file's, so the checks can tell whether a save set it:
    // No leaves "Keep*", Yes brings back "Keep".
    processor->settings.setPresetName ("Keep*");
    // Save works on the path kept from the Save As above, so it asks about Keep.zip without
    // opening a chooser.
    editor->handleMainMenuResult (100000001);
    ASSERT_EQ (dialogs.questions.size(), 1u);
    EXPECT_EQ (dialogs.questions[0].message, "Overwrite existing file?\nKeep.zip");
    EXPECT_EQ (dialogs.questions[0].first, "yes");
    EXPECT_EQ (dialogs.questions[0].second, "no");
    dialogs.answer (false);
    EXPECT_EQ (bytesOf (archive), original);
    EXPECT_EQ (processor->settings.presetName(), "Keep*");

    editor->handleMainMenuResult (100000001);
    dialogs.answer (true);
    EXPECT_NE (bytesOf (archive), original);
    EXPECT_EQ (processor->settings.presetName(), "Keep");
    EXPECT_EQ (processor->settings.lastPresetFolder(), archive.getFullPathName());
    // No temporary file may stay beside the archive.
    EXPECT_EQ (namesIn (presetFolder()), juce::StringArray ("Keep.zip"));

    // Save As onto an existing archive asks too: the chooser only warned
    // about the ".qelpreset" name it showed.
    const auto saved = bytesOf (archive);
    processor->setParamByIndex (pitch3Index(), 0.65f);
    saveAs (presetFolder().getChildFile ("Keep"));
    ASSERT_EQ (dialogs.questions.size(), 1u);
    dialogs.answer (false);
    EXPECT_EQ (bytesOf (archive), saved);
}

TEST_F (PresetFileTest, AFailedWriteAlertsAndKeepsTheOldFileNameAndPaths)
{
    saveAs (presetFolder().getChildFile ("Keep"));
    const auto archive = presetFolder().getChildFile ("Keep.zip");
    const auto original = bytesOf (archive);
    processor->setParamByIndex (pitch3Index(), 0.35f);
    processor->settings.setPresetName ("Keep*");

    struct Case { const char* what; std::function<void()> act; };
    // A plain file where a folder is needed: "plainfile/Keep" cannot be created, because its
    // parent cannot become a folder.
    const auto blocker = folders.root.getChildFile ("plainfile");
    blocker.replaceWithText ("x");
    // The cases run in order and share failingWrites: the first two set it, the third clears it,
    // so that the folder is the sole cause there. Writing onto Keep raises the overwrite question,
    // answered yes; the third case fails without one.
    const std::vector<Case> cases {
        { "stream fails on Save", [&] { editor->failingWrites = true; editor->handleMainMenuResult (100000001); dialogs.answer (true); } },
        { "stream fails on Save As", [&] { editor->failingWrites = true; saveAs (presetFolder().getChildFile ("Keep")); dialogs.answer (true); } },
        { "folder cannot be made", [&] { editor->failingWrites = false; saveAs (blocker.getChildFile ("Keep")); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        dialogs.notices.clear();
        dialogs.choosers.clear();
        c.act();
        ASSERT_EQ (dialogs.notices.size(), 1);
        EXPECT_TRUE (dialogs.notices[0].startsWith ("Preset could not be saved\n"));
        EXPECT_EQ (dialogs.noticeIcons.back(), juce::MessageBoxIconType::WarningIcon);
        // The old bytes must survive a write that was already confirmed, and the path must go on
        // naming that file, or the next Save would work on one that was not written.
        EXPECT_EQ (bytesOf (archive), original);
        EXPECT_EQ (processor->settings.presetName(), "Keep*");
        EXPECT_EQ (processor->settings.lastPresetFolder(), archive.getFullPathName());
        EXPECT_EQ (processor->settings.lastSaveAsFolder(), presetFolder().getFullPathName());
        EXPECT_EQ (namesIn (presetFolder()), juce::StringArray ("Keep.zip"));
    }
}

TEST_F (PresetFileTest, RefusedPresetFilesAlertAndChangeNothing)
{
    saveAs (presetFolder().getChildFile ("Good"));
    // Moves the state away from what Good.zip holds, so that a partly loaded truncated copy of it
    // would show in the comparison.
    processor->setParamByIndex (pitch3Index(), 0.25f);
    const auto before = stateText();
    const auto pathBefore = processor->settings.lastPresetFolder();

    const auto good = bytesOf (presetFolder().getChildFile ("Good.zip"));
    // 5000 openings make 65,000 characters: little enough to pass a limit on size, but 5000 levels
    // deep for a parser that calls itself for a child element.
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<QELTRIVEXV2>";

    // Inflates to 20 MiB while its headers claim 100 bytes.
    auto bomb = zipOf ({ { "b.qelpreset", "<QELTRIVEXV2 x=\"" + std::string (20 << 20, 'a') + "\"/>" } });
    {
        auto* b = static_cast<juce::uint8*> (bomb.getData());
        // Zip numbers are little-endian, so 100 goes into the first byte and the other three are
        // cleared.
        const auto patch = [b] (size_t at) { b[at] = 100; b[at + 1] = b[at + 2] = b[at + 3] = 0; };
        patch (22);   // local header's uncompressed size
        // The central directory follows the compressed data, so it is found by its signature 50 4b
        // 01 02. The patch at i + 24 stays inside the block, since a central header is at least 46
        // bytes long.
        for (size_t i = 0; i + 4 < bomb.getSize(); ++i)
            if (b[i] == 0x50 && b[i + 1] == 0x4b && b[i + 2] == 1 && b[i + 3] == 2)
                patch (i + 24);   // central directory's uncompressed size
    }

    // The cases fail at different depths: the archive, its entry, the XML, then the limits.
    // "truncated" loses the central directory at the end of the file. "huge" states its 17 MiB
    // openly while "bomb" claims 100 bytes, so a check of the declared size cannot catch the
    // second.
    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases {
        { "not a zip", juce::MemoryBlock ("hello there", 11) },
        { "empty file", juce::MemoryBlock() },
        { "truncated", juce::MemoryBlock (good.getData(), good.getSize() / 2) },
        { "no entries", zipOf ({}) },
        { "not xml", zipOf ({ { "x.qelpreset", "just text" } }) },
        { "another tag", zipOf ({ { "x.qelpreset", "<OTHER presetName=\"x\"/>" } }) },
        { "dtd", zipOf ({ { "x.qelpreset", "<!DOCTYPE QELTRIVEXV2 [<!ENTITY a \"aaaa\">]><QELTRIVEXV2 presetName=\"&a;\"/>" } }) },
        { "deep", zipOf ({ { "x.qelpreset", deep } }) },
        { "not utf-8", zipOf ({ { "x.qelpreset", "<QELTRIVEXV2 presetName=\"\xff\xfe\"/>" } }) },
        { "huge", zipOf ({ { "x.qelpreset", "<QELTRIVEXV2 x=\"" + std::string (17 << 20, 'a') + "\"/>" } }) },
        { "bomb", bomb },
    };

    for (const auto& [what, bytes] : cases)
    {
        SCOPED_TRACE (what);
        const auto file = presetFolder().getChildFile (juce::String (what).replaceCharacter (' ', '_') + ".zip");
        file.deleteFile();
        file.create();   // replaceWithData deletes the file for no data
        file.replaceWithData (bytes.getData(), bytes.getSize());
        if (bytes.isEmpty())
            file.create();
        dialogs.notices.clear();

        loadFromMenu (file);
        ASSERT_EQ (dialogs.notices.size(), 1);
        EXPECT_TRUE (dialogs.notices[0].startsWith ("Preset could not be loaded\n" + file.getFileName() + ": "));
        EXPECT_EQ (dialogs.noticeIcons.back(), juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ (stateText(), before);
        EXPECT_EQ (processor->settings.lastPresetFolder(), pathBefore);
    }
}

// A pipe or device could block the message thread for ever, and a file far
// larger than any preset is not read: neither is listed, and one put in place
// of a listed preset is refused at once.
TEST_F (PresetFileTest, PipesDevicesAndOversizedFilesAreNeitherListedNorRead)
{
    saveAs (presetFolder().getChildFile ("Good"));
    processor->setParamByIndex (pitch3Index(), 0.25f);
    const auto before = stateText();
    const auto pathBefore = processor->settings.lastPresetFolder();
    const auto good = presetFolder().getChildFile ("Good.zip");

    // Opening a pipe for reading waits for a writer, and /dev/zero has no end, so reading either
    // to its end would hang the test.
    ASSERT_EQ (::mkfifo (presetFolder().getChildFile ("pipe.zip").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (presetFolder().getChildFile ("zero.zip"), true));

    auto scan = [this]
    {
        editor->presetList.clear();
        juce::PopupMenu menu;
        auto folder = presetFolder().getFullPathName();
        editor->scanPresetFolder (menu, folder, processor->settings.lastPresetFolder());
    };
    scan();
    EXPECT_EQ (editor->presetList, juce::StringArray (good.getFullPathName()));

    // This name is listed while it holds a good archive and swapped afterwards, so the menu number
    // leads to something other than what was scanned.
    const auto huge = presetFolder().getChildFile ("huge.zip");
    const auto goodBytes = bytesOf (good);

    struct Case { const char* what; std::function<void()> replace; const char* reason; };
    const std::vector<Case> cases {
        { "pipe", [&] { ASSERT_EQ (::mkfifo (huge.getFullPathName().toRawUTF8(), 0600), 0); }, "it is not a file" },
        { "device", [&] { ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (huge, true)); }, "it is not a file" },
        { "oversized", [&] {
              // Sparse: no disk space is used.
              ASSERT_TRUE (huge.replaceWithData (goodBytes.getData(), goodBytes.getSize()));
              // One byte past the limit. The file still starts with a good archive's bytes, and
              // truncate fills the rest with zeros.
              ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), (off_t) QelPresetFiles::maxArchiveBytes + 1), 0);
          }, "it is too large" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (huge.replaceWithData (goodBytes.getData(), goodBytes.getSize()));
        scan();
        const int number = editor->presetList.indexOf (huge.getFullPathName()) + 1;
        ASSERT_GT (number, 0);

        // mkfifo fails on a name that exists, so the regular file has to go first.
        huge.deleteFile();
        c.replace();
        dialogs.notices.clear();
        // No scan in between: the number dates from when the file was regular, so opening it has
        // to check again.
        editor->handleMainMenuResult (number);

        ASSERT_EQ (dialogs.notices.size(), 1);
        EXPECT_TRUE (dialogs.notices[0].startsWith ("Preset could not be loaded\nhuge.zip: " + juce::String (c.reason)))
            << dialogs.notices[0];
        EXPECT_EQ (stateText(), before);
        EXPECT_EQ (processor->settings.lastPresetFolder(), pathBefore);
        // The new scan drops the pipe and the device but keeps the oversized file.
        scan();
        // A regular file is listed whatever its size; the size is checked on opening.
        EXPECT_EQ (editor->presetList.contains (huge.getFullPathName()), c.what == juce::String ("oversized"));
        huge.deleteFile();
    }
}

// The current preset path names the file a Save overwrites: a state that
// brings no path of its own (pasted, restored by the host) must not leave the
// previous preset's path behind, or Save would overwrite that file with it.
TEST_F (PresetFileTest, AStateWithoutAPresetPathMakesTheNextSaveAskForAName)
{
    saveAs (presetFolder().getChildFile ("A"));
    const auto a = presetFolder().getChildFile ("A.zip");
    const auto aBytes = bytesOf (a);
    ASSERT_EQ (processor->settings.lastPresetFolder(), a.getFullPathName());

    // Taken while A is the current preset, so it carries A's path until a case edits it.
    auto other = processor->getStateXml();
    other->setAttribute ("presetName", "Other");

    struct Case { const char* what; std::function<void (juce::XmlElement&)> edit; bool pasted; };
    const std::vector<Case> cases {
        { "paste, empty path", [] (juce::XmlElement& e) { e.setAttribute ("lastPresetFolder", ""); }, true },
        { "paste, no path", [] (juce::XmlElement& e) { e.removeAttribute ("lastPresetFolder"); }, true },
        { "paste, a path outside the folder", [this] (juce::XmlElement& e) {
              e.setAttribute ("lastPresetFolder", folders.root.getChildFile ("elsewhere.zip").getFullPathName()); }, true },
        { "host restore, no path", [] (juce::XmlElement& e) { e.removeAttribute ("lastPresetFolder"); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Loading A again puts its path back; starting from an empty path, a case would pass
        // without proving anything.
        loadFromMenu (a);
        ASSERT_EQ (processor->settings.lastPresetFolder(), a.getFullPathName());

        // A copy for this case, so one edit does not carry over into the next.
        juce::XmlElement state (*other);
        c.edit (state);
        if (c.pasted)
        {
            // 100000016 pastes from the faked clipboard, as XML text; the other way in is the
            // block a host hands back.
            dialogs.clipboard = state.toString();
            editor->handleMainMenuResult (100000016);
        }
        else
        {
            juce::MemoryBlock block;
            StateXmlFormat::writeHostBlock (state, block);
            processor->setStateInformation (block.getData(), (int) block.getSize());
        }
        // Stops here if the state was refused, since the checks below are about a state that was
        // accepted.
        ASSERT_EQ (processor->settings.presetName(), "Other");
        EXPECT_TRUE (processor->settings.lastPresetFolder().isEmpty());

        // Save goes to Save As; A stays as it was.
        editor->handleMainMenuResult (100000001);
        // Without a path there is no file to overwrite, so Save skips the question and opens the
        // chooser. It is left unanswered, and A's bytes must not have changed.
        EXPECT_TRUE (dialogs.questions.empty());
        ASSERT_EQ (dialogs.choosers.size(), 1u);
        EXPECT_EQ (dialogs.choosers[0].kind, "save");
        dialogs.choosers.clear();
        EXPECT_EQ (bytesOf (a), aBytes);
    }
}

//==============================================================================
class PresetScanTest : public PresetFileTest
{
protected:
    // The tree mixes capitals, hidden names and other extensions. The expected list keeps a hidden
    // file in a sub-folder but leaves out a hidden folder and a hidden top-level file, as well as
    // the text files. The contents are just "x", enough for a scan, which goes by name.
    PresetScanTest()
    {
        for (auto* path : { "Bass/b2.zip", "Bass/b1.zip", "Bass/.hidden.zip", "Bass/notes.txt", "Bass/Deep/d.zip",
                            "arp/a.zip", ".secret/s.zip", "top2.zip", "Top1.zip", ".tophidden.zip", "readme.txt" })
            write (path);
        presetFolder().getChildFile ("Empty").createDirectory();
        // Deep/loop points back at Bass, the folder above Deep: followed blindly, the walk would
        // have no end.
        presetFolder().getChildFile ("Bass").createSymbolicLink (presetFolder().getChildFile ("Bass/Deep/loop"), true);
    }

    void write (const juce::String& relative)
    {
        const auto f = presetFolder().getChildFile (relative);
        f.getParentDirectory().createDirectory();
        f.replaceWithText ("x");
    }

    juce::String path (const juce::String& relative) const { return presetFolder().getChildFile (relative).getFullPathName(); }
};

TEST_F (PresetScanTest, SubFoldersComeFirstAsSortedSubMenusThenTopLevelFiles)
{
    juce::PopupMenu menu;
    auto folder = presetFolder().getFullPathName();
    // The path differs in case from the one on disk, and b1 must still get its tick.
    editor->scanPresetFolder (menu, folder, path ("bass/B1.ZIP"));
    EXPECT_TRUE (folder.endsWith ("/"));

    // Symlinked folders are followed but never in a loop.
    const juce::StringArray expectedList { path ("Bass/.hidden.zip"), path ("Bass/b1.zip"), path ("Bass/b2.zip"),
                                           path ("Bass/Deep/d.zip"),
                                           path ("Bass/Deep/loop/.hidden.zip"), path ("Bass/Deep/loop/b1.zip"), path ("Bass/Deep/loop/b2.zip"),
                                           path ("arp/a.zip"), path ("Top1.zip"), path ("top2.zip") };
    // Capitals sort first, so Bass comes before arp. The link is entered once, for its three
    // files; Deep is not walked a second time beneath it.
    EXPECT_EQ (editor->presetList, expectedList);

    struct Row { juce::String text; int id; bool ticked; int subItems; };
    std::vector<Row> rows;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // -1 marks an item without a sub-menu, which keeps it apart from "Empty", whose sub-menu
        // has 0 items.
        int subItems = -1;
        if (item.subMenu != nullptr)
            subItems = item.subMenu->getNumItems();
        rows.push_back ({ item.text, item.itemID, item.isTicked, subItems });
    }

    ASSERT_EQ (rows.size(), 7u);
    // Sub-folders are not nested in the menu: Bass, Deep and loop stand side by side at the top
    // level.
    const char* names[] = { "Bass", "Deep", "loop", "Empty", "arp" };
    const int counts[] = { 3, 1, 3, 0, 1 };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (rows[(size_t) i].text, names[i]);
        EXPECT_EQ (rows[(size_t) i].subItems, counts[i]);
    }
    EXPECT_EQ (rows[5].text, "Top1");
    // The sub-menus hold 3 + 1 + 3 + 0 + 1 = 8 files, so the top-level ones are numbered 9 and 10,
    // in step with presetList.
    EXPECT_EQ (rows[5].id, 9);
    EXPECT_EQ (rows[6].text, "top2");
    EXPECT_EQ (rows[6].id, 10);

    // "Bass" holds .hidden (1), b1 (2, ticked ignoring case), b2 (3).
    juce::PopupMenu::MenuItemIterator first (menu);
    ASSERT_TRUE (first.next());
    juce::PopupMenu::MenuItemIterator bass (*first.getItem().subMenu);
    std::vector<std::tuple<juce::String, int, bool>> bassItems;
    while (bass.next())
        bassItems.emplace_back (bass.getItem().text, bass.getItem().itemID, bass.getItem().isTicked);
    EXPECT_EQ (bassItems, (std::vector<std::tuple<juce::String, int, bool>> { { ".hidden", 1, false }, { "b1", 2, true }, { "b2", 3, false } }));
}

TEST_F (PresetScanTest, AMissingOrUnreadableFolderGivesNothing)
{
    juce::PopupMenu menu;
    auto missing = folders.root.getChildFile ("nothing").getFullPathName();
    editor->scanPresetFolder (menu, missing, {});
    // A path that is not absolute names no folder to scan and is treated like a missing one.
    auto relative = juce::String ("relative/presets");
    editor->scanPresetFolder (menu, relative, {});
    EXPECT_EQ (menu.getNumItems(), 0);
    EXPECT_TRUE (editor->presetList.isEmpty());
}

TEST_F (PresetScanTest, ArrowsWrapBothWaysAndStartFromOutsideTheFolder)
{
    // Fill every listed file with a loadable preset named after it.
    juce::StringArray list;
    {
        // Scanned once to learn the order the arrows follow; later positions are checked against
        // `list`.
        juce::PopupMenu menu;
        auto folder = presetFolder().getFullPathName();
        editor->scanPresetFolder (menu, folder, {});
        list = editor->presetList;
    }
    for (const auto& p : list)
    {
        const juce::File f (p);
        // These are the files of Bass seen through the link; they are filled by way of their real
        // paths.
        if (f.getFullPathName().contains ("/loop/"))
            continue;
        auto state = processor->getStateXml();
        state->setAttribute ("presetName", "stored " + f.getFileNameWithoutExtension());
        f.replaceWithData (QelPresetFiles::buildArchive ("e.qelpreset", state->toString()).getData(),
                           QelPresetFiles::buildArchive ("e.qelpreset", state->toString()).getSize());
    }

    // 1 steps forward and 0 back. The result is the current preset path after the step, which
    // shows what was loaded.
    auto step = [this] (int direction)
    {
        editor->stepPreset (direction);
        return processor->settings.lastPresetFolder();
    };

    // Nothing to step from: the arrows do nothing.
    processor->settings.setLastPresetFolder ({});
    EXPECT_EQ (step (1), "");

    // A preset outside the folder: next from −1 gives the first entry.
    processor->settings.setLastPresetFolder (folders.root.getChildFile ("elsewhere.zip").getFullPathName());
    EXPECT_EQ (step (1), list[0]);
    // The stored name shows that the file was really loaded, not just pointed at.
    EXPECT_EQ (processor->settings.presetName(), "stored .hidden");

    // Previous from the first wraps to the last, next from the last to the first.
    EXPECT_EQ (step (0), list[list.size() - 1]);
    EXPECT_EQ (step (1), list[0]);
    EXPECT_EQ (step (1), list[1]);

    // A fresh editor starting outside the folder: previous gives the last.
    editor = std::make_unique<FakeEditor> (*processor);
    processor->settings.setLastPresetFolder (folders.root.getChildFile ("elsewhere.zip").getFullPathName());
    // Going back from a position of -1 has to give the last entry, not run on to -2.
    EXPECT_EQ (step (0), list[list.size() - 1]);
    EXPECT_TRUE (dialogs.notices.isEmpty());

    // A file renamed on disk loads under the name stored inside it.
    const auto renamed = presetFolder().getChildFile ("Renamed.zip");
    ASSERT_TRUE (juce::File (path ("top2.zip")).moveFileTo (renamed));
    // The old list still holds the path from before the move, hence the new scan.
    editor->presetList.clear();
    juce::PopupMenu menu;
    auto folder = presetFolder().getFullPathName();
    editor->scanPresetFolder (menu, folder, {});
    editor->handleMainMenuResult (editor->presetList.indexOf (renamed.getFullPathName()) + 1);
    // Name and path come from different places: the name from inside the archive, the path from
    // the file on disk.
    EXPECT_EQ (processor->settings.presetName(), "stored top2");
    EXPECT_EQ (processor->settings.lastPresetFolder(), renamed.getFullPathName());

    // A file gone between the scan and the choice: an alert, nothing changes.
    const auto before = stateText();
    // The number is taken before the file is deleted and no scan follows, so the handler meets a
    // path that no longer exists.
    const int number = editor->presetList.indexOf (path ("Top1.zip")) + 1;
    ASSERT_GT (number, 0);
    juce::File (path ("Top1.zip")).deleteFile();
    editor->handleMainMenuResult (number);
    EXPECT_EQ (stateText(), before);
    EXPECT_EQ (processor->settings.lastPresetFolder(), renamed.getFullPathName());
    EXPECT_EQ (dialogs.notices.size(), 1);
}

//==============================================================================
// Names a preset or a folder may have on disk. Those that are not UTF-8 come
// from archives made elsewhere or damaged file systems.
namespace
{
// The name is a std::string because its bytes need not form text, which making a juce::String from
// UTF-8 expects.
struct NameCase
{
    const char* what;
    std::string bytes;
};

// A line break in an XML attribute has to be written as a reference, or reading turns it into a
// space. 251 letters and ".zip" make 255 bytes, the usual limit for one name.
const std::vector<NameCase> textNames {
    { "a newline", "two\nlines" },
    { "255 bytes with the extension", std::string (251, 'n') },
    { "beyond ASCII", "caf\xc3\xa9" },
};

// The first is U+D800 encoded as if it were a character, the second would decode to U+110000, one
// past the last code point, and in the third e9 opens a three-byte sequence with no continuation
// bytes after it.
const std::vector<NameCase> namesNotText {
    { "a lone surrogate", "a\xed\xa0\x80" },
    { "beyond U+10FFFF", "b\xf4\x90\x80\x80" },
    { "Latin-1", "caf\xe9" },
};

std::string pathBytes (const juce::File& f) { return f.getFullPathName().toStdString(); }

// A file or folder as the chooser gives it, its bytes as they are.
juce::File fileOfBytes (const std::string& path)
{
    // Takes the path as it stands, without the tidying that the normal juce::File constructor
    // does.
    return juce::File::createFileWithoutCheckingPath (stringOfBytes (path));
}

void writeFileBytes (const std::string& path, const juce::MemoryBlock& data)
{
    // Written through the C library, so the name's bytes go to the system unchanged.
    std::FILE* f = std::fopen (path.c_str(), "wb");
    ASSERT_NE (f, nullptr) << path;
    std::fwrite (data.getData(), 1, data.getSize(), f);
    std::fclose (f);
}

// Every entry's name bytes, below the folder.
std::set<std::string> entriesBelow (const juce::File& folder)
{
    // Walks sub-folders as well and keeps whole paths as raw bytes. Two snapshots match when no
    // entry was added, lost or renamed, in whatever order the file system lists them; contents are
    // not compared.
    std::set<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator (pathBytes (folder)))
        names.insert (e.path().string());
    return names;
}
} // namespace

TEST_F (PresetFileTest, ANameThatIsTextGoesThroughLoadHostBlockFreshInstanceSaveAndLoad)
{
    for (const auto& c : textNames)
    {
        SCOPED_TRACE (c.what);
        // Starts from an empty folder, since the check after Save expects this one archive and
        // nothing else.
        presetFolder().deleteRecursively();
        ASSERT_TRUE (presetFolder().createDirectory());
        const auto name = juce::String::fromUTF8 (c.bytes.data(), (int) c.bytes.size());
        const auto archive = presetFolder().getChildFile (name + ".zip");

        processor->setParamByIndex (pitch3Index(), 0.9f);
        // Read back rather than assumed to be 0.9, so later checks can compare exactly, without a
        // tolerance.
        const float saved = normalisedValue (*processor, pitch3Index());
        saveAs (presetFolder().getChildFile (name));
        ASSERT_TRUE (archive.existsAsFile());

        processor->setParamByIndex (pitch3Index(), 0.1f);
        loadFromMenu (archive);
        EXPECT_EQ (normalisedValue (*processor, pitch3Index()), saved);
        EXPECT_EQ (processor->settings.presetName(), name);
        EXPECT_EQ (processor->settings.lastPresetFolder(), archive.getFullPathName());

        // The host saves the project; a fresh instance opens it.
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        // The editor refers to the processor, so it goes first; replacing the processor under it
        // would leave it with a dead reference.
        editor.reset();
        processor = std::make_unique<Qeltrivexv2AudioProcessor>();
        editor = std::make_unique<FakeEditor> (*processor);
        processor->setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (normalisedValue (*processor, pitch3Index()), saved);
        EXPECT_EQ (processor->settings.presetName(), name);
        EXPECT_EQ (processor->settings.lastPresetFolder(), archive.getFullPathName());

        // Save overwrites the file the question names, and writes no other.
        processor->setParamByIndex (pitch3Index(), 0.5f);
        const float changed = normalisedValue (*processor, pitch3Index());
        editor->handleMainMenuResult (QelMainMenuHandler::cmdSave);
        // A question instead of a chooser shows that the restored path still names the archive on
        // disk.
        ASSERT_EQ (dialogs.questions.size(), 1u);
        EXPECT_EQ (dialogs.questions[0].message, "Overwrite existing file?\n" + archive.getFileName());
        dialogs.answer (true);
        EXPECT_EQ (namesIn (presetFolder()), juce::StringArray (archive.getFileName()));
        EXPECT_TRUE (dialogs.notices.isEmpty()) << dialogs.notices.joinIntoString ("\n");

        processor->setParamByIndex (pitch3Index(), 0.1f);
        loadFromMenu (archive);
        EXPECT_EQ (normalisedValue (*processor, pitch3Index()), changed);
        EXPECT_TRUE (dialogs.notices.isEmpty()) << dialogs.notices.joinIntoString ("\n");
    }
}

TEST_F (PresetFileTest, ANameThatIsNotTextIsNotOfferedNotSavedAndLeavesNoPathInAState)
{
    processor->setParamByIndex (pitch3Index(), 0.9f);
    const float saved = normalisedValue (*processor, pitch3Index());
    saveAs (presetFolder().getChildFile ("good"));
    const auto good = presetFolder().getChildFile ("good.zip");
    const auto goodBytes = bytesOf (good);
    const auto folderBytes = pathBytes (presetFolder());

    // The same preset under each name, and in a sub-folder of each name.
    for (const auto& c : namesNotText)
    {
        // Planted with valid contents, so a file missing from the menu can be put down to its
        // name.
        writeFileBytes (folderBytes + "/" + c.bytes + ".zip", goodBytes);
        // The sub-folder has the same bytes without ".zip". Its inside.zip has a plain name, but
        // the whole path is still not text.
        ASSERT_EQ (::mkdir ((folderBytes + "/" + c.bytes).c_str(), 0700), 0);
        writeFileBytes (folderBytes + "/" + c.bytes + "/inside.zip", goodBytes);
    }

    // Only the good one is offered: no other could be kept as it is named.
    editor->presetList.clear();
    juce::PopupMenu menu;
    auto folder = presetFolder().getFullPathName();
    editor->scanPresetFolder (menu, folder, {});
    EXPECT_EQ (editor->presetList, juce::StringArray (good.getFullPathName()));
    // One item in total: a sub-menu for one of the badly named folders would be counted too.
    EXPECT_EQ (menu.getNumItems(), 1);

    // Taken after the planting, so it includes the badly named entries; equality later means that
    // nothing was added or removed.
    const auto entries = entriesBelow (presetFolder());

    for (const auto& c : namesNotText)
    {
        SCOPED_TRACE (c.what);
        dialogs.notices.clear();

        // Save As such a name: refused with a notice, nothing written.
        saveAs (fileOfBytes (folderBytes + "/" + c.bytes));
        ASSERT_EQ (dialogs.notices.size(), 1);
        EXPECT_TRUE (dialogs.notices[0].startsWith ("Preset could not be saved\n")) << dialogs.notices[0];
        EXPECT_TRUE (dialogs.notices[0].contains ("not UTF-8 text")) << dialogs.notices[0];
        // The message is about a name that cannot be shown as it is, and still has to be valid
        // UTF-8 itself.
        EXPECT_TRUE (Utf8Text::isText (dialogs.notices[0]));
        EXPECT_EQ (entriesBelow (presetFolder()), entries);
        EXPECT_EQ (processor->settings.lastPresetFolder(), good.getFullPathName());

        // A project an older version saved after loading such a preset.
        auto old = processor->getStateXml();
        old->setAttribute ("presetName", stringOfBytes (c.bytes));
        old->setAttribute ("lastPresetFolder", stringOfBytes (folderBytes + "/" + c.bytes + ".zip"));
        juce::MemoryBlock block;
        // Built through writeHostBlock, since the edited attributes exist in this XML and not in
        // the processor's own settings.
        StateXmlFormat::writeHostBlock (*old, block);

        editor.reset();
        processor = std::make_unique<Qeltrivexv2AudioProcessor>();
        editor = std::make_unique<FakeEditor> (*processor);
        processor->setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (normalisedValue (*processor, pitch3Index()), saved) << "everything else restores";
        EXPECT_TRUE (processor->settings.lastPresetFolder().isEmpty());

        // Save then asks for a name, as for a state without a preset file.
        editor->handleMainMenuResult (QelMainMenuHandler::cmdSave);
        EXPECT_TRUE (dialogs.questions.empty());
        ASSERT_EQ (dialogs.choosers.size(), 1u);
        // Saving here rewrites good.zip from the restored state, which the load at the end of the
        // round reads back.
        dialogs.choose (presetFolder().getChildFile ("good"));
        ASSERT_EQ (dialogs.questions.size(), 1u);   // good.zip exists
        dialogs.answer (true);
        EXPECT_EQ (processor->settings.lastPresetFolder(), good.getFullPathName());
        EXPECT_EQ (entriesBelow (presetFolder()), entries);

        // The load also brings the parameter and the path back to those of good.zip, which the
        // next round starts from.
        processor->setParamByIndex (pitch3Index(), 0.1f);
        loadFromMenu (good);
        EXPECT_EQ (normalisedValue (*processor, pitch3Index()), saved);
        // The one notice is from the refused Save As; nothing since has added another.
        EXPECT_EQ (dialogs.notices.size(), 1) << dialogs.notices.joinIntoString ("\n");
    }
}

TEST_F (PresetFileTest, APresetFolderWhoseNameIsNotTextIsRefusedAndOneInTheSettingsFileGivesTheDefault)
{
    const auto rootBytes = pathBytes (folders.root);

    for (const auto& c : namesNotText)
    {
        SCOPED_TRACE (c.what);
        const auto chosen = rootBytes + "/" + c.bytes;
        // The folder really exists, so the refusal rests on its name and not on a missing folder.
        ASSERT_EQ (::mkdir (chosen.c_str(), 0700), 0);
        const auto before = processor->settings.presetFolder();
        dialogs.notices.clear();

        editor->handleMainMenuResult (QelMainMenuHandler::cmdSetPresetFolder);
        ASSERT_EQ (dialogs.choosers.size(), 1u);
        // A refused choice must neither change the setting nor cause the settings to be saved.
        EXPECT_FALSE (savesSettings ([&] { dialogs.choose (fileOfBytes (chosen)); }));
        EXPECT_EQ (processor->settings.presetFolder(), before);
        ASSERT_EQ (dialogs.notices.size(), 1);
        EXPECT_TRUE (dialogs.notices[0].startsWith ("Preset folder could not be set\n")) << dialogs.notices[0];
    }

    // A settings file an older version wrote with such a folder chosen: its
    // writer turned the name's bytes into references to no character. The
    // other settings are read; the folder is the default one.
    for (const std::string name : { "a\xed\xa0\x80", "b\xf4\x90\x80\x80" })
    {
        SCOPED_TRACE (name);
        // Builds the settings file by hand, as VALUE entries with a name and a val. The ordinary
        // setting beside the bad folder shows whether the rest of the file is still read.
        juce::XmlElement root ("PROPERTIES");
        auto* location = root.createNewChildElement ("VALUE");
        location->setAttribute ("name", "presetLocation");
        location->setAttribute ("val", stringOfBytes (rootBytes + "/" + name));
        auto* skin = root.createNewChildElement ("VALUE");
        skin->setAttribute ("name", "skintheme");
        skin->setAttribute ("val", "1");
        ASSERT_TRUE (folders.settingsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (folders.settingsFile().replaceWithText (root.toString()));
        // A check on the test itself: unless the writer turned the bytes into numeric references,
        // the case would not be covered.
        ASSERT_TRUE (folders.settingsFile().loadFileAsString().contains ("&#"));

        // The file has to be in place before this instance is made, as nothing later tells it to
        // read again.
        Qeltrivexv2AudioProcessor fresh;
        EXPECT_EQ (fresh.settings.skinTheme(), 1);
        EXPECT_EQ (fresh.settings.presetFolder(), presetFolder().getFullPathName());
    }
}

// Every distinct name went into the framework's string pool, a sorted array:
// 1.3 million names took a minute to paste and three to load as a preset.
TEST_F (PresetFileTest, AStateOfMillionsOfNamesIsRefusedAsAPasteAndAsAPreset)
{
    const auto text = stateTextWithNames (1300000, false);
    processor->setParamByIndex (pitch3Index(), 0.9f);
    const auto before = stateText();

    // A paste of something that is no state says nothing.
    dialogs.clipboard = juce::String::fromUTF8 (text.data(), (int) text.size());
    editor->handleMainMenuResult (QelMainMenuHandler::cmdPasteFromClipboard);
    EXPECT_EQ (stateText(), before);
    EXPECT_TRUE (dialogs.notices.isEmpty());

    const auto archive = presetFolder().getChildFile ("names.zip");
    // The same text as in the paste, now as the one entry of an archive, so both ways in meet the
    // same names.
    const auto zip = zipOf ({ { "names.qelpreset", text } });
    ASSERT_TRUE (archive.replaceWithData (zip.getData(), zip.getSize()));
    loadFromMenu (archive);
    EXPECT_EQ (stateText(), before);
    // Unlike the paste, a refused file has to say so. The exact text pins the reason to the
    // contents, not the size, and shows that the paste before it added no notice.
    EXPECT_EQ (dialogs.notices, juce::StringArray ("Preset could not be loaded\nnames.zip: it holds no preset [ok]"));
}
