#include "editor_test_support.h"
#include "rows_test_support.h"

#include "gui/shell/QelTrivexv2_GuiMain.h"
#include "gui/shell/QelTrivexv2_CenterPanelMain.h"
#include "gui/settings/QelTrivexv2_Setting_SettingPanelMain.h"
#include "gui/settings/QelTrivexv2_Setting_SeqSettingPanel.h"
#include "gui/rows/QelTrivexv2_SEQ_Row23PanelMain.h"

using ValueRowsInEditor = EditorTestBase;

TEST_F (ValueRowsInEditor, PickedColourReachesSettingsPanelAndSettingsFile)
{
    auto editor = openEditor();
    auto* main = editor->getMainComponent();
    auto& rows = main->centrePanel->rowPanels;
    ASSERT_EQ (rows.size(), 2);

    const juce::Colour picks[] = { juce::Colour (0xffdb8063), juce::Colour (0xff78d483) };
    const char* const keys[] = { "color_seq2", "color_seq3" };
    for (int r = 0; r < 2; ++r)
    {
        auto& button = rows[r]->getColourButton();
        button.currentColour = picks[r];
        button.pickedValue = (int) picks[r].getARGB();
        qeltest::pumpPosted();

        EXPECT_EQ (rows[r]->getBaseColour(), picks[r]);
        EXPECT_EQ (main->settingsPanel->seqSettingPanel->seq23Panels[r]->getBaseColour(), picks[r]);
        EXPECT_EQ (settingsEntries()[keys[r]], picks[r].toDisplayString (true).toLowerCase()) << keys[r];
    }
}

TEST_F (ValueRowsInEditor, RowsShowAndLightTheirSteps)
{
    auto editor = openEditor();
    auto& rows = editor->getMainComponent()->centrePanel->rowPanels;
    ASSERT_TRUE (rows[0]->isShowing() || rows[0]->isVisible());
    EXPECT_GT (rows[1]->getStepPanel (15)->getWidth(), 0);

    processor->engine->getRow (1)->currentStep = 6;
    processor->engine->getRow (2)->currentStep = 11;
    // The lights follow through the display timer, late on a loaded machine.
    EXPECT_TRUE (qeltest::pumpUntil ([&] { return rows[0]->getStepLed (6).isOn() && rows[1]->getStepLed (11).isOn(); }));
    EXPECT_FALSE (rows[1]->getStepLed (6).isOn());
}

TEST_F (ValueRowsInEditor, ClosingWithUpdatesAndTimersPendingIsSafe)
{
    auto editor = openEditor();
    auto& rows = editor->getMainComponent()->centrePanel->rowPanels;
    processor->engine->getRow (1)->currentStep = 3;
    rows[0]->triggerAsyncUpdate();
    rows[1]->getDirectionPanel()->triggerAsyncUpdate();
    rows[0]->getStepLed (2).setOn (true);
    editor.reset();
    qeltest::pumpPosted();
    SUCCEED();
}
