/*
 * Runs the two value rows inside a complete editor, where the settings panel, the page selector,
 * the engine and the settings file take part. Tests write straight to widgets or to the engine, or
 * play blocks through a host, and then pump messages until the rows have caught up. Index 0 of the
 * editor's rows goes with engine row 1 and the key color_seq2, index 1 with engine row 2 and
 * color_seq3.
 */
#include "editor_test_support.h"
#include "rows_test_support.h"
#include "settings_test_support.h"
#include "host/HostDriver.h"

#include "gui/shell/QelTrivexv2_GuiMain.h"
#include "gui/shell/QelTrivexv2_CenterPanelMain.h"
#include "gui/settings/QelTrivexv2_Setting_SettingPanelMain.h"
#include "gui/settings/QelTrivexv2_Setting_SeqSettingPanel.h"
#include "gui/rows/QelTrivexv2_SEQ_Row23PanelMain.h"
#include "gui/settings/QelTrivexv2_Setting_CenterPanelDispSelectButton.h"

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
        // Both fields are set by hand in place of a pick by the user; the pump then carries the
        // colour to the row, the settings panel and the file.
        button.currentColour = picks[r];
        button.pickedValue = (int) picks[r].getARGB();
        qeltest::pumpPosted();

        EXPECT_EQ (rows[r]->getBaseColour(), picks[r]);
        EXPECT_EQ (main->settingsPanel->seqSettingPanel->seq23Panels[r]->getBaseColour(), picks[r]);
        // The file keeps the colour as lower-case hex with alpha first, so the first pick is
        // stored as "ffdb8063".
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
    // The lights follow through the pump's display tick, late on a loaded machine.
    EXPECT_TRUE (qeltest::pumpUntil ([&] { return rows[0]->getStepLed (6).isOn() && rows[1]->getStepLed (11).isOn(); }));
    EXPECT_FALSE (rows[1]->getStepLed (6).isOn());
}

// The rows hidden behind the "Mod" page and shown again light what rows that
// never left the screen light: before anything has played, while the
// transport plays, and after it stopped.
TEST_F (ValueRowsInEditor, RowsShownAgainLightAsRowsThatStayed)
{
    auto editor = openEditor();
    auto& main = *editor->getMainComponent();
    auto& rows = main.centrePanel->rowPanels;
    auto& engine = *processor->engine;
    // Bound to the same step values as the editor's rows but placed outside the editor, so
    // switching pages does not hide them.
    QelTrivexv2_SEQ_Row23PanelMain stayed[] { { *processor->valueTreeState, engine.getRow (1)->getStepPositionValue(), 0 },
                                              { *processor->valueTreeState, engine.getRow (2)->getStepPositionValue(), 1 } };

    const auto showPage = [&] (const char* name)
    {
        // indexOf gives -1 for an unknown text, so name has to match the button's text exactly.
        auto& selector = *main.settingsPanel->centreSelector;
        settingstest::click (*selector.buttons[selector.buttonTexts.indexOf (name)]);
        qeltest::pumpPosted();
    };
    const auto lights = [] (QelTrivexv2_SEQ_Row23PanelMain& a, QelTrivexv2_SEQ_Row23PanelMain& b)
    {
        return std::pair { rowstest::litLeds (a), rowstest::litLeds (b) };
    };
    const auto expectLightsOfRowsThatStayed = [&] (const char* when)
    {
        EXPECT_TRUE (rows[0]->isShowing() || rows[0]->isVisible()) << when;
        EXPECT_EQ (lights (*rows[0], *rows[1]), lights (stayed[0], stayed[1])) << when;
    };

    TransportPlayHead transport;
    HostDriver host (*processor, transport);
    transport.setTempo (120.0);
    host.prepare (48000.0, 512);

    // Played blocks reach the lights through the pump's display tick.
    const auto playUntilStayedLightChanges = [&]
    {
        // Waits for a change instead of a fixed number of blocks: one block is 512 / 48000 s,
        // about 10.7 ms, while a beat at 120 BPM lasts 500 ms, so many blocks can pass without
        // one.
        const auto before = lights (stayed[0], stayed[1]);
        EXPECT_TRUE (qeltest::pumpUntil ([&]
        {
            host.processBlock (512);
            return lights (stayed[0], stayed[1]) != before;
        }));
    };

    // Nothing has run yet: the engines still hold the step they start with.
    showPage ("Mod");
    showPage ("SEQ2/3");
    expectLightsOfRowsThatStayed ("before playing");
    // Both sides could agree on a wrong light, so the empty state is checked by itself.
    EXPECT_TRUE (rowstest::litLeds (*rows[0]).empty());

    transport.setPlaying (true);
    playUntilStayedLightChanges();
    showPage ("Mod");
    // The step moves on while the editor's rows are hidden, so a row that came back with its old
    // light would be caught.
    playUntilStayedLightChanges();
    showPage ("SEQ2/3");
    expectLightsOfRowsThatStayed ("while playing");
    EXPECT_FALSE (rowstest::litLeds (*rows[0]).empty());

    showPage ("Mod");
    transport.setPlaying (false);
    // Blocks go on running after the stop, since the processor learns of it from the play head
    // while it processes.
    playUntilStayedLightChanges();
    showPage ("SEQ2/3");
    expectLightsOfRowsThatStayed ("after playing");

    host.release();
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
    // The reference rows points into the destroyed editor from here on and must not be used. The
    // pump delivers whatever is still queued, and the test passes if nothing crashes.
    qeltest::pumpPosted();
    SUCCEED();
}
