// The plug-in menu's commands on the real editor, off-screen.
#include "editor_test_support.h"
#include "menu_handler_test_support.h"
#include "gui/shell/QelGuiSharedResources.h"

namespace
{
// Searches submenus too, since the iterator is told to recurse, and answers for the first item
// with the id. A missing id also gives false, so a false result alone doesn't prove the item is in
// the menu.
bool ticked (const juce::PopupMenu& menu, int id)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID == id)
            return it.getItem().isTicked;
    return false;
}

// The member order matters: replacement is built from dialogs, so dialogs must be declared first.
// It is then destroyed last, after replacement has gone.
struct MenuOnEditorTest : EditorTestBase
{
    ScriptedInteraction dialogs;
    QelUserInteraction::ScopedReplacement replacement { dialogs };
};
} // namespace

TEST_F (MenuOnEditorTest, UseOpenGLOffScreenNeverTicksAndNeverWaits)
{
    processor->settings.setOpenGlOn (false);
    auto editor = openEditor();

    // Off-screen nothing can draw with OpenGL. Without a display the start is
    // refused at once; with one the context waits for a window that never
    // shows. Either way the command returns at once and nothing is ticked.
    editor->handleMainMenuResult (QelMainMenuHandler::cmdUseOpenGL);
    EXPECT_FALSE (ticked (editor->buildTopBarPluginMenu(), QelMainMenuHandler::cmdUseOpenGL));
    // Holds for both outcomes: a refused start leaves the setting and the pending flag false, a
    // waiting one leaves both true.
    EXPECT_EQ (processor->settings.openGlOn(), editor->isOpenGLStarting()) << "on only while the start is pending";
    EXPECT_EQ (editor->isOpenGLAttached(), editor->isOpenGLStarting());
    EXPECT_FALSE (editor->isOpenGLRendering());
}

TEST_F (MenuOnEditorTest, ResetWindowSizeKeepsLaterModeSwitchesInProportion)
{
    processor->settings.setWindowMode (true);
    processor->settings.setWindowScaleFactor (1.5f);
    auto editor = openEditor();
    // The stored factor is applied on opening: 880 * 1.5 = 1320.
    EXPECT_EQ (editor->getWidth(), 1320);

    editor->handleMainMenuResult (QelMainMenuHandler::cmdResetWindowSize);
    EXPECT_EQ (editor->getWidth(), 880);
    EXPECT_EQ (editor->getHeight(), 283);

    // The other mode is 504 high at the same width. Had the reset changed only the bounds and left
    // 1.5 stored, this switch would bring back a width of 1320.
    processor->settings.setWindowMode (false);
    editor->applyWindowMode();
    EXPECT_EQ (editor->getWidth(), 880);
    EXPECT_EQ (editor->getHeight(), 504);
    EXPECT_EQ (settingsEntries()["window_scalefactor"].getFloatValue(), 1.0f);
}

TEST_F (MenuOnEditorTest, CornerResizerOnTheEditorTakesTheCurrentModesLimits)
{
    processor->settings.setResizeCornerOn (false);
    processor->settings.setWindowMode (true);
    auto editor = openEditor();
    EXPECT_FALSE (editor->isResizable());

    editor->handleMainMenuResult (QelMainMenuHandler::cmdUseCornerResizer);
    EXPECT_TRUE (editor->isResizable());
    // The limits are scaled from this mode's height of 283: 2264 is 8 * 283, and 113 is about 0.4
    // * 283. Limits taken from the 504 high mode would fail here.
    EXPECT_EQ (editor->getConstrainer()->getMinimumHeight(), 113);
    EXPECT_EQ (editor->getConstrainer()->getMaximumHeight(), 2264);
    EXPECT_NEAR (editor->getConstrainer()->getFixedAspectRatio(), 880.0 / 283.0, 1e-6);
    EXPECT_TRUE (ticked (editor->buildTopBarPluginMenu(), QelMainMenuHandler::cmdUseCornerResizer));
}

TEST_F (MenuOnEditorTest, ASkinChosenInOneEditorReachesEveryOpenEditor)
{
    // A second processor with settings of its own, so the skin can reach it only by way of what
    // the editors share.
    Qeltrivexv2AudioProcessor other;
    auto first = openEditor();
    auto second = openEditor (other);

    first->handleMainMenuResult (QelMainMenuHandler::cmdSkinLight);
    qeltest::pumpPosted();   // the other editors hear of the skin through a change message

    EXPECT_EQ (juce::SharedResourcePointer<QelGuiSharedResources>()->skin, 1);
    EXPECT_EQ (processor->settings.skinTheme(), 1);
    EXPECT_EQ (other.settings.skinTheme(), 1);
    EXPECT_TRUE (ticked (second->buildTopBarPluginMenu(), QelMainMenuHandler::cmdSkinLight));

    first->handleMainMenuResult (QelMainMenuHandler::cmdSkinDark);
    qeltest::pumpPosted();
    EXPECT_EQ (other.settings.skinTheme(), 0);
}

TEST_F (MenuOnEditorTest, TheTopBarsPresetMenuAndArrowsLoadWhatSaveAsWrote)
{
    auto editor = openEditor();
    const auto pitch = paramIndex ("seqrow1_stp_ptch1");

    // B is saved last and so ends up as the current preset. The two pitches differ, which lets the
    // value show which preset was loaded.
    for (auto* name : { "A", "B" })
    {
        processor->setParamByIndex (pitch, juce::String (name) == "A" ? 0.25f : 0.75f);
        editor->handleMainMenuResult (QelMainMenuHandler::cmdSaveAs);
        dialogs.choose (folders.presetFolder().getChildFile (name));
    }
    EXPECT_EQ (processor->settings.presetName(), "B");

    juce::PopupMenu menu;
    ASSERT_TRUE (editor->buildTopBarPresetMenu (menu));
    EXPECT_EQ (menu.getNumItems(), 2);
    EXPECT_TRUE (ticked (menu, 2));

    // Menu ids count from 1 in the order listed, so 1 is A and the ticked 2 is B.
    editor->handleTopBarMenuResult (1);
    EXPECT_EQ (processor->settings.presetName(), "A");
    EXPECT_NEAR (normalisedValue (*processor, pitch), 0.25f, 1e-6f);

    editor->stepTopBarPreset (1);
    EXPECT_EQ (processor->settings.presetName(), "B");
    // Stepping forward from the last preset wraps round to the first.
    editor->stepTopBarPreset (1);
    EXPECT_EQ (processor->settings.presetName(), "A");
    EXPECT_TRUE (dialogs.notices.isEmpty());
}
