// A saved state the processor refused is told in the editor: when it opens,
// or at once while it is open, whichever thread the host restored on; once.
#include "editor_test_support.h"
#include "menu_handler_test_support.h"

#include <thread>

namespace
{
struct RefusedStateNoticeTest : EditorTestBase
{
    ScriptedInteraction interaction;
    QelUserInteraction::ScopedReplacement replacement { interaction };
    const juce::MemoryBlock otherPluginsState = frameHostBlock ("<PROPERTIES/>");

    void refuse()
    {
        EXPECT_FALSE (processor->setStateInformationAnswered (otherPluginsState.getData(), (int) otherPluginsState.getSize()));
    }

    void expectToldOnce (const char* firstLine)
    {
        ASSERT_EQ (interaction.notices.size(), 1);
        const auto folder = Qeltrivexv2AudioProcessor::refusedStateFolder().getFullPathName()
                                .replaceCharacter (' ', (juce::juce_wchar) 0xa0);
        EXPECT_TRUE (interaction.notices[0].startsWith (juce::String (firstLine)
                                                        + "\n(it is not this plug-in's state)"
                                                          "\nThe plug-in keeps the state it had; saving the project now writes that over the saved state."
                                                          "\nIts bytes are kept in\n"
                                                        + folder + "/\nstate" + juce::String::charToString (0xa0)))
            << interaction.notices[0];
        EXPECT_TRUE (interaction.notices[0].endsWith (".bin [open folder|ok]")) << interaction.notices[0];
        EXPECT_EQ (interaction.noticeIcons[0], juce::MessageBoxIconType::WarningIcon);
    }
};
} // namespace

TEST_F (RefusedStateNoticeTest, ARefusalBeforeTheEditorOpensIsToldWhenItOpensOnce)
{
    refuse();
    refuse();
    ASSERT_TRUE (qeltest::pumpPosted());
    EXPECT_TRUE (interaction.notices.isEmpty());

    auto editor = openEditor();
    ASSERT_TRUE (qeltest::pumpPosted());
    expectToldOnce ("2 saved states could not be read; the last:");

    // Not again, by this editor or by the next.
    editor.reset();
    editor = openEditor();
    ASSERT_TRUE (qeltest::pumpPosted());
    EXPECT_EQ (interaction.notices.size(), 1);
}

TEST_F (RefusedStateNoticeTest, ARefusalWhileTheEditorIsOpenIsToldAtOnceFromAnyThread)
{
    auto editor = openEditor();
    ASSERT_TRUE (qeltest::pumpPosted());
    ASSERT_TRUE (interaction.notices.isEmpty());

    refuse();
    ASSERT_TRUE (qeltest::pumpUntil ([&] { return interaction.notices.size() == 1; }));
    expectToldOnce ("Saved state could not be read");

    std::thread host ([this] { refuse(); });
    host.join();
    ASSERT_TRUE (qeltest::pumpUntil ([&] { return interaction.notices.size() == 2; }));
    ASSERT_TRUE (qeltest::pumpPosted());
    EXPECT_EQ (interaction.notices.size(), 2);
}

// The notice waits for an editor that stays: one closed before its message
// came tells nothing and leaves it to the next.
TEST_F (RefusedStateNoticeTest, AnEditorClosedBeforeItToldLeavesTheNoticeToTheNext)
{
    refuse();
    openEditor().reset();
    ASSERT_TRUE (qeltest::pumpPosted());
    EXPECT_TRUE (interaction.notices.isEmpty());

    auto editor = openEditor();
    ASSERT_TRUE (qeltest::pumpPosted());
    expectToldOnce ("Saved state could not be read");
}

// The notice opens the kept folder when asked, also once its editor has gone
// (the alert stays up after the window closes); a folder gone by then is told
// with no window to show it over. A file removed before the notice was told
// is told so.
TEST_F (RefusedStateNoticeTest, TheNoticeOpensTheKeptFolderAndTellsAFileRemovedSince)
{
    RecordingOpener opener (folders.root);
    const auto folder = Qeltrivexv2AudioProcessor::refusedStateFolder();
    refuse();
    auto editor = openEditor();
    ASSERT_TRUE (qeltest::pumpPosted());
    ASSERT_EQ (interaction.noticeActions.size(), 1u);
    interaction.noticeActions[0]();
    EXPECT_EQ (opener.arguments(), juce::StringArray (folder.getFullPathName()));

    // Removed by hand before the next notice was told.
    editor.reset();
    refuse();
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false))
        ASSERT_TRUE (entry.getFile().deleteFile());
    editor = openEditor();
    ASSERT_TRUE (qeltest::pumpPosted());
    ASSERT_EQ (interaction.notices.size(), 2);
    EXPECT_TRUE (interaction.notices[1].contains ("\nIts bytes were kept in\n")) << interaction.notices[1];
    EXPECT_TRUE (interaction.notices[1].endsWith (".bin\n(that file has been removed since) [open folder|ok]")) << interaction.notices[1];

    // Chosen after the editor closed: opened all the same.
    ASSERT_TRUE (opener.record.deleteFile());
    editor.reset();
    interaction.noticeActions[1]();
    EXPECT_EQ (opener.arguments(), juce::StringArray (folder.getFullPathName()));

    // And the folder gone by then is told.
    ASSERT_TRUE (folder.deleteRecursively());
    interaction.noticeActions[0]();
    ASSERT_TRUE (qeltest::pumpPosted());
    ASSERT_EQ (interaction.notices.size(), 3);
    EXPECT_EQ (interaction.notices[2], "Folder not found [ok]");
}

// An opener that starts and then fails (xdg-open's status 3 on a desktop
// with no file browser) is told as one that could not start, over the
// plug-in's window or, once it has closed, over none. Nothing waits on the
// opener: the button's action returns while it runs, and the notice comes
// when it has ended.
TEST_F (RefusedStateNoticeTest, AnOpenerThatFailsIsToldWithoutWaitingOnIt)
{
    ExitingOpener opener (folders.root, 3, "1");
    refuse();
    auto editor = openEditor();
    ASSERT_TRUE (qeltest::pumpPosted());
    ASSERT_EQ (interaction.noticeActions.size(), 1u);

    interaction.noticeActions[0]();
    EXPECT_FALSE (opener.finished.exists()) << "the action waited on the opener";
    EXPECT_EQ (interaction.notices.size(), 1);
    ASSERT_TRUE (qeltest::pumpUntil ([&] { return interaction.notices.size() == 2; }, 60000));
    EXPECT_TRUE (opener.finished.exists());
    EXPECT_EQ (interaction.notices[1], "Folder could not be opened [ok]");
    EXPECT_EQ (interaction.noticeIcons[1], juce::MessageBoxIconType::WarningIcon);

    // Chosen, and failed, after the window closed.
    ASSERT_TRUE (opener.finished.deleteFile());
    interaction.noticeActions[0]();
    editor.reset();
    ASSERT_TRUE (qeltest::pumpUntil ([&] { return interaction.notices.size() == 3; }, 60000));
    EXPECT_EQ (interaction.notices[2], "Folder could not be opened [ok]");
}

// An opener that succeeds tells nothing, also one that runs on for a while.
TEST_F (RefusedStateNoticeTest, AnOpenerThatSucceedsTellsNothingWhileItRunsOrAfter)
{
    ExitingOpener opener (folders.root, 0, "2");
    refuse();
    auto editor = openEditor();
    ASSERT_TRUE (qeltest::pumpPosted());
    ASSERT_EQ (interaction.noticeActions.size(), 1u);

    interaction.noticeActions[0]();
    EXPECT_FALSE (qeltest::pumpUntil ([&] { return interaction.notices.size() > 1; }, 500));
    EXPECT_FALSE (opener.finished.exists());
    ASSERT_TRUE (qeltest::pumpUntil ([&] { return opener.finished.exists(); }, 60000));
    // Its end seen by the opener's look every tenth of a second, a few times over.
    EXPECT_FALSE (qeltest::pumpUntil ([&] { return interaction.notices.size() > 1; }, 500));
    EXPECT_EQ (interaction.notices.size(), 1);
}
