/*
 * Tests the editor's main component without an editor around it: section layout, the centre
 * panel's display modes, row colours, the painted background and the restored view. Each test
 * drives the component by direct calls such as setSize(), setDisplayMode() or timerCallback(),
 * then reads bounds, flags or pixels. Calling paint() directly draws that component alone, so its
 * children cannot cover the pixel being checked.
 */
#include "editor_test_support.h"
#include "gui/shell/QelTrivexv2_GuiMain.h"
#include "gui/shell/QelTrivexv2_CenterPanelMain.h"
#include "gui/rows/QelTrivexv2_SEQ_Row1PanelMain.h"
#include "gui/rows/QelTrivexv2_SEQ_Row23PanelMain.h"
#include "gui/rows/QelTrivexv2_ClockCurvePanelMain.h"
#include "gui/modulation/QelTrivex_Mod_MainPanel.h"
#include "gui/settings/QelTrivexv2_Setting_SettingPanelMain.h"

namespace
{
using Rect = juce::Rectangle<int>;

// Counts the requests to show a unit. The override does not call the base method, so nothing else
// happens on a request.
struct ModSpy : QelTrivex_Mod_MainPanel
{
    using QelTrivex_Mod_MainPanel::QelTrivex_Mod_MainPanel;
    int shown = 0;
    void showModUnit() override { ++shown; }
};

// Member order matters here: main takes references to the processor's state and to the values, so
// it is declared last and destroyed first.
struct MainComponent : ::testing::Test
{
    ScopedSettingsFolders folders;
    Qeltrivexv2AudioProcessor processor;
    juce::Value step;
    std::array<juce::Value, 4> unit {};
    QelTrivexv2_GuiMain main { *processor.valueTreeState, nullptr, processor.keyboardState, step, step, step,
                               unit, unit, { "ff59bed2", "ff78d483", "ffdb8063", "ffede77d", "ffd2b7ee" } };

    QelTrivexv2_CenterPanelMain& centre() { return *main.centrePanel; }
};

// Not the opposite of hiddenAndDisabled(): a component that is visible but disabled fails both.
// isEnabled() also asks the parents, while isVisible() reads only the component's own flag.
bool shownAndEnabled (juce::Component& c) { return c.isVisible() && c.isEnabled(); }
bool hiddenAndDisabled (juce::Component& c) { return ! c.isVisible() && ! c.isEnabled(); }
} // namespace

TEST_F (MainComponent, SectionsFollowTheWorkedLayouts)
{
    main.setSize (880, 480);
    // The sections stack without gaps: 172 + 236 = 408, and 408 + 71 = 479, which leaves one pixel
    // of the 480 free at the bottom.
    EXPECT_EQ (main.seq1Bounds, Rect (0, 0, 880, 172));
    EXPECT_EQ (main.centreBounds, Rect (0, 172, 880, 236));
    EXPECT_EQ (main.settingsBounds, Rect (0, 408, 880, 71));
    EXPECT_EQ (centre().getBounds(), Rect (0, 172, 880, 236));
    // Row bounds are relative to the centre panel, not to main. Row 2 ends at 3 + 113 = 116 and
    // row 3 starts at 121, so five pixels lie between them.
    EXPECT_EQ (centre().row2Bounds, Rect (0, 3, 880, 113));
    EXPECT_EQ (centre().row3Bounds, Rect (0, 121, 880, 113));
    EXPECT_EQ (centre().rowPanels[1]->getBounds(), Rect (0, 121, 880, 113));
    EXPECT_EQ (centre().modSection->getBounds(), Rect (0, 0, 880, 236));

    // Must be set before setSize(), since the new size is what triggers the layout.
    main.compactMode = true;
    main.setSize (880, 260);
    EXPECT_EQ (main.seq1Bounds.getHeight(), 179);
    EXPECT_EQ (main.settingsBounds.getY(), 181);
    EXPECT_EQ (main.settingsBounds.getHeight(), 78);
    EXPECT_TRUE (hiddenAndDisabled (centre()));

    juce::Image image (juce::Image::ARGB, 880, 260, true);
    juce::Graphics g (image);
    main.paint (g);
    EXPECT_EQ (image.getPixelAt (10, 200).getAlpha(), 0) << "compact: GuiMain paints nothing";
}

TEST_F (MainComponent, DisplayModesShowOneViewAndThreeChangesNothing)
{
    main.setSize (880, 480);
    auto* spy = new ModSpy (*processor.valueTreeState, unit, unit);
    // The old section leaves the panel first, then reset() deletes it and takes ownership of the
    // spy.
    centre().removeChildComponent (centre().modSection.get());
    centre().modSection.reset (spy);
    centre().addAndMakeVisible (spy);

    auto& row2 = *centre().rowPanels[0];
    auto& row3 = *centre().rowPanels[1];
    auto& curves = *centre().clockCurveArea;

    centre().setDisplayMode (0);
    EXPECT_TRUE (shownAndEnabled (row2) && shownAndEnabled (row3));
    EXPECT_TRUE (hiddenAndDisabled (*spy) && hiddenAndDisabled (curves));

    centre().setDisplayMode (1);
    EXPECT_TRUE (hiddenAndDisabled (row2) && hiddenAndDisabled (row3) && hiddenAndDisabled (curves));
    EXPECT_TRUE (shownAndEnabled (*spy));
    EXPECT_EQ (spy->shown, 1);

    centre().setDisplayMode (2);
    EXPECT_TRUE (hiddenAndDisabled (row2) && hiddenAndDisabled (*spy));
    EXPECT_TRUE (shownAndEnabled (curves));

    centre().setDisplayMode (3);
    // Mode 3 is stored as the current mode, yet the views stay as mode 2 left them.
    EXPECT_EQ (centre().displayMode, 3);
    EXPECT_TRUE (shownAndEnabled (curves) && hiddenAndDisabled (row2));

    // The timer puts the settings area's choice back.
    main.settingsPanel->centreSelector->selectedIndex = 1;
    main.timerCallback();
    EXPECT_EQ (centre().displayMode, 1);
    main.timerCallback();
    // One call came from setDisplayMode (1) and one from each of the two timer calls, which makes
    // three.
    EXPECT_EQ (spy->shown, 3) << "mode 1 shows the unit again on every tick";
}

TEST_F (MainComponent, OnlyModeZeroDrawsTheDivider)
{
    main.setSize (880, 480);
    for (int mode : { 0, 1, 3 })
    {
        centre().setDisplayMode (mode);
        juce::Image image (juce::Image::ARGB, 880, 236, true);
        juce::Graphics g (image);
        centre().paint (g);
        // y = 118 lies in the gap between the rows, which runs from 116 to 121.
        EXPECT_EQ (image.getPixelAt (400, 118).getAlpha() > 0, mode == 0) << mode;
    }
}

TEST_F (MainComponent, RowColoursReachTheMatchingSettingsPanel)
{
    auto& seqSettings = *main.settingsPanel->seqSettingPanel;
    EXPECT_EQ (seqSettings.seq1Panel->getBaseColour(), juce::Colour (0xff59bed2));
    EXPECT_EQ (seqSettings.seq23Panels[1]->getBaseColour(), juce::Colour (0xffdb8063));
    EXPECT_EQ (centre().clockCurveArea->getBaseColour(), juce::Colour (0xffede77d));

    // Three spellings of a colour: eight digits, the same with a 0x prefix, and six digits. The
    // last carries no alpha, so it reads as 0x00778899, fully transparent. Row 0 goes to
    // seq1Panel, rows 1 and 2 to seq23Panels[0] and [1].
    main.setRowBaseColour (0, "ff112233");
    main.setRowBaseColour (1, "0xff445566");
    main.setRowBaseColour (2, "778899");
    EXPECT_EQ (seqSettings.seq1Panel->getBaseColour(), juce::Colour (0xff112233));
    EXPECT_EQ (seqSettings.seq23Panels[0]->getBaseColour(), juce::Colour (0xff445566));
    EXPECT_EQ (seqSettings.seq23Panels[1]->getBaseColour(), juce::Colour (0x00778899));

    // The nearest values on either side of the valid rows 0 to 2; both must leave the three
    // colours as they were.
    for (int row : { -1, 3 })
        main.setRowBaseColour (row, "ffffffff");
    EXPECT_EQ (seqSettings.seq1Panel->getBaseColour(), juce::Colour (0xff112233));
    EXPECT_EQ (seqSettings.seq23Panels[0]->getBaseColour(), juce::Colour (0xff445566));
    EXPECT_EQ (seqSettings.seq23Panels[1]->getBaseColour(), juce::Colour (0x00778899));
}

TEST_F (MainComponent, TheLightSkinDarkensTheCentreBackground)
{
    main.setSize (880, 480);
    for (auto [skin, colour] : { std::pair { 0, 0xff131313u }, { 1, 0xff181818u } })
    {
        main.sharedResources->skin = skin;
        // A new cleared image for each skin, so no pixel of the previous pass can satisfy the
        // check.
        juce::Image image (juce::Image::ARGB, 880, 480, true);
        juce::Graphics g (image);
        main.paint (g);
        EXPECT_EQ (image.getPixelAt (5, 200).getARGB(), colour) << skin;
    }
    // The skin belongs to a shared object, so it is put back to 0. A failed EXPECT_EQ does not end
    // the test, so this line is still reached.
    main.sharedResources->skin = 0;
}

TEST_F (MainComponent, AnOutOfRangeViewStateReadsAsTheFirstView)
{
    // The valid views are 0 to 2. Numbers outside that range and text that is no number both fall
    // back to 0.
    for (auto [text, expected] : { std::pair { "2", 2 }, { "7", 0 }, { "-1", 0 }, { "x", 0 } })
    {
        processor.valueTreeState->state.setProperty ("ui_centerpanel", text, nullptr);
        // Built after the property is set, so each case reads the stored state as a newly opened
        // panel would.
        QelTrivexv2_Setting_SettingPanelMain area (*processor.valueTreeState, nullptr, processor.keyboardState);
        EXPECT_EQ (area.getCentreDisplayChoice(), expected) << text;
    }
}
