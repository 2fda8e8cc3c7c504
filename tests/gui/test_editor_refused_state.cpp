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
