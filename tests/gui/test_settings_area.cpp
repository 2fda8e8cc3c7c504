/*
 * Tests the settings area: exact layouts at given sizes, the binding of the SEQ1 boxes, the stored
 * bottom page, the compact window and the reaction to a skin change. The skin lives in a resource
 * shared with the panels under test, so the fixture sets it back to 0 afterwards. Layout and
 * binding tests build one panel directly on the processor's parameter tree; those that click the
 * window size button or select a skin through the editor open it and reach the panels through its
 * main component.
 */
#include "editor_test_support.h"
#include "rows_test_support.h"
#include "gui/settings/QelTrivexv2_Setting_SettingPanelMain.h"
#include "gui/shell/QelTrivexv2_GuiMain.h"

namespace
{
using Rect = juce::Rectangle<int>;

struct SettingsArea : EditorTestBase
{
    juce::SharedResourcePointer<QelGuiSharedResources> resources;
    // Skin 0 is restored while the pointer still holds the shared object, so a test that chose
    // skin 1 does not affect the next one.
    ~SettingsArea() override { resources->setSkin (0); }

    juce::RangedAudioParameter& param (const char* id) { return rowstest::param (*processor, id); }
};
} // namespace

TEST_F (SettingsArea, Seq1PanelLayoutFollowsTheSkin)
{
    QelTrivexv2_Setting_Seq1SettingPanel panel (*processor->valueTreeState, nullptr);
    resources->setSkin (0);
    panel.updateColours();
    panel.setSize (1000, 200);
    const auto& a = panel.layoutAreas;
    EXPECT_EQ (a[0], Rect (14, 14, 125, 48));
    EXPECT_EQ (a[12], Rect (14, 77, 125, 40));
    EXPECT_EQ (a[13], Rect (24, 129, 105, 61));
    EXPECT_EQ (a[3], Rect (159, 12, 170, 29));
    EXPECT_EQ (a[4], Rect (348, 12, 170, 29));
    EXPECT_EQ (a[5], Rect (159, 112, 170, 29));
    EXPECT_EQ (a[6], Rect (348, 112, 170, 29));
    EXPECT_EQ (a[2], Rect (529, 0, 471, 196));
    // The scale panel sits one pixel inside a[2] on each side: 529 + 1 = 530 and 471 - 2 = 469.
    EXPECT_EQ (a[11], Rect (530, 1, 469, 194));
    EXPECT_EQ (panel.globalOctaveBox.getBounds(), Rect (159, 59, 170, 29));
    EXPECT_EQ (panel.swingBox.getBounds(), Rect (348, 159, 170, 29));
    EXPECT_EQ (panel.scalePanel->getBounds(), a[11]);
    EXPECT_EQ (panel.transposeLocationSwitch.getBounds(), a[13]);

    // A skin change moves the boxes at the same size.
    resources->setSkin (1);
    // The size stays the same, so juce does not call resized(); updateColours itself has to redo
    // the part of the layout that depends on the skin.
    panel.updateColours();
    EXPECT_EQ (panel.getWidth(), 1000);
    EXPECT_EQ (panel.globalOctaveBox.getBounds(), Rect (159, 45, 170, 36));
    EXPECT_EQ (panel.swingBox.getBounds(), Rect (348, 145, 170, 36));
    EXPECT_EQ (panel.sectionLabel.getComponentID(), "light");
    EXPECT_EQ (panel.sectionLabel.findColour (juce::Label::textColourId), juce::Colour (0xff202020));

    juce::Image image (juce::Image::ARGB, 1000, 200, true);
    juce::Graphics g (image);
    panel.paintEntireComponent (g, false);
    EXPECT_GT (qeltest::inkOf (image), 0.0);
}

TEST_F (SettingsArea, Seq1BoxesAreBoundToTheirParameters)
{
    // Set before the panel is built, so the controls must take their values from the parameters
    // during construction.
    param ("seq1set_goct").setValueNotifyingHost (param ("seq1set_goct").convertTo0to1 (3.0f));
    // This call takes a normalised value: 1.0 is the top of the range, which is the second button.
    param ("seq1set_transp_prepost").setValueNotifyingHost (1.0f);
    QelTrivexv2_Setting_Seq1SettingPanel panel (*processor->valueTreeState, nullptr);

    struct Case { juce::Slider& box; const char* name; const char* id; double max; };
    const Case cases[] = { { panel.globalOctaveBox, "Goct", "seq1set_goct", 4.0 },
                           { panel.transposeBox, "Transp", "seq1set_transp", 24.0 },
                           { panel.knobRangeBox, "Knob Range", "seq1set_kbrange", 4.0 },
                           { panel.swingBox, "Swing", "seq1set_swing", 2.0 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.box.getName(), c.name);
        EXPECT_EQ (c.box.getComponentID(), c.id);
        EXPECT_EQ (c.box.getMinimum(), 0.0) << c.id;
        EXPECT_EQ (c.box.getMaximum(), c.max) << c.id;
    }
    EXPECT_EQ (panel.globalOctaveBox.getValue(), 3.0);
    EXPECT_TRUE (panel.transposeLocationSwitch.buttons[1]->getToggleState());
    EXPECT_FALSE (panel.transposeLocationSwitch.buttons[0]->getToggleState());
    EXPECT_EQ (panel.sectionLabel.getText(), "SEQ1");

    // Dragging a box writes its parameter.
    panel.transposeBox.setValue (20.0, juce::sendNotificationSync);
    EXPECT_EQ (param ("seq1set_transp").convertFrom0to1 (param ("seq1set_transp").getValue()), 20.0f);
}

TEST_F (SettingsArea, SeqPageSplitsIntoThreeWithSeparators)
{
    QelTrivexv2_Setting_SeqSettingPanel page (*processor->valueTreeState, nullptr);
    page.setSize (1000, 100);
    // The areas leave 4 pixels between them and the separators run down the middle: 2 + 414 = 416
    // and 420 give 418, while 707 and 711 give 709.
    EXPECT_EQ (page.seq1Area, Rect (2, 0, 414, 100));
    EXPECT_EQ (page.seq2Area, Rect (420, 0, 287, 100));
    EXPECT_EQ (page.seq3Area, Rect (711, 0, 287, 100));
    const auto lines = qeltest::pathElements (page.separatorPath);
    ASSERT_EQ (lines.size(), 4u);
    EXPECT_EQ (lines[0].coordinates, (std::vector<float> { 418.0f, 1.0f }));
    EXPECT_EQ (lines[3].coordinates, (std::vector<float> { 709.0f, 100.0f }));
    EXPECT_EQ (page.seq23Panels[1]->getBounds(), page.seq3Area);

    // One extra pixel is lost in rounding down, so the third area neither moves nor grows.
    page.setSize (1001, 100);
    EXPECT_EQ (page.seq3Area, Rect (711, 0, 287, 100));
}

TEST_F (SettingsArea, LayoutFollowsTheWorkedExamples)
{
    QelTrivexv2_Setting_SettingPanelMain area (*processor->valueTreeState, nullptr, processor->keyboardState);
    area.resized();
    EXPECT_TRUE (area.tabArea.isEmpty() && area.bottomPanelArea.isEmpty() && area.tabPath.isEmpty());

    area.setSize (880, 74);
    // The sizes tested here agree with a tab of 21% of the width and 32% of the height, cut to
    // whole pixels: 880 x 74 gives 184.8 and 23.68, so 184 x 23.
    EXPECT_EQ (area.tabArea, Rect (0, 0, 184, 23));
    EXPECT_EQ (area.minMaxArea, Rect (3, 4, 15, 15));
    EXPECT_EQ (area.centreSelectorArea, Rect (30, 5, 126, 13));
    EXPECT_EQ (area.bottomSelectorArea, Rect (14, 35, 158, 23));
    // The page starts 3 pixels right of the tab and stops 1 short of the edge: 187 + 692 = 879 of
    // 880.
    EXPECT_EQ (area.bottomPanelArea, Rect (187, 0, 692, 74));
    const auto tab = qeltest::pathElements (area.tabPath);
    ASSERT_GE (tab.size(), 3u);
    EXPECT_NEAR (tab[2].coordinates[0], 167.44f, 1e-3f);
    const auto lines = qeltest::pathElements (area.linePath);
    ASSERT_EQ (lines.size(), 4u);
    EXPECT_EQ (lines[0].coordinates, (std::vector<float> { 187.0f, 1.0f }));
    EXPECT_EQ (lines[2].coordinates, (std::vector<float> { 184.0f, 0.45f }));
    EXPECT_EQ (area.seqSettingPanel->getBounds(), area.bottomPanelArea);

    area.setSize (1000, 100);
    EXPECT_EQ (area.tabArea, Rect (0, 0, 210, 32));
    EXPECT_EQ (area.minMaxArea, Rect (4, 6, 20, 20));
    EXPECT_EQ (area.centreSelectorArea, Rect (40, 7, 138, 18));
    EXPECT_EQ (area.bottomSelectorArea, Rect (20, 48, 180, 32));
    EXPECT_EQ (area.bottomPanelArea, Rect (213, 0, 786, 100));

    area.setSize (10, 10);
    EXPECT_EQ (area.tabArea, Rect (0, 0, 2, 3));
    EXPECT_EQ (area.minMaxArea, Rect (0, 1, 1, 1));
    EXPECT_EQ (area.centreSelectorArea, Rect (1, 2, 0, 0));
}

TEST_F (SettingsArea, StoredBottomPageShowsAtMostOnePage)
{
    // The page index shown, or -1 for none.
    struct Case { juce::var stored; int shown; };
    // Values from 0 to 2 name a page and 3 means none; 4 and -1 fall back to page 0. Text is read
    // by its leading number, so 2x gives 2 and abc gives 0, like a missing property.
    const Case cases[] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, -1 }, { 4, 0 }, { -1, 0 },
                           { "abc", 0 }, { " 3", -1 }, { "2x", 2 }, { juce::var(), 0 } };
    auto& tree = processor->valueTreeState->state;
    for (const auto& c : cases)
    {
        if (c.stored.isVoid())
            tree.removeProperty ("ui_bottompanel", nullptr);
        else
            tree.setProperty ("ui_bottompanel", c.stored, nullptr);
        QelTrivexv2_Setting_SettingPanelMain area (*processor->valueTreeState, nullptr, processor->keyboardState);
        juce::Component* pages[] = { area.seqSettingPanel.get(), area.midiSettingPanel.get(), area.snapshotPanel.get() };
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (pages[i]->isVisible(), i == c.shown) << c.stored.toString() << " page " << i;
            EXPECT_EQ (pages[i]->isEnabled(), i == c.shown) << c.stored.toString() << " page " << i;
        }
        // With no page shown, the fourth button of the selector is on.
        EXPECT_TRUE (area.bottomSelector->buttons[c.shown < 0 ? 3 : c.shown]->getToggleState()) << c.stored.toString();
    }
}

TEST_F (SettingsArea, WindowSizeButtonTogglesTheCompactWindow)
{
    // Starts from the full window, so that fullHeight below is the height to come back to.
    processor->settings.setWindowMode (false);
    auto editor = openEditor();
    auto& settings = *editor->getMainComponent()->settingsPanel;
    const int fullHeight = editor->getHeight();

    settings.minMaxButton->triggerClick();
    qeltest::pumpPosted();
    EXPECT_TRUE (processor->settings.windowMode());
    EXPECT_TRUE (settings.compactMode);
    EXPECT_TRUE (settings.minMaxButton->getToggleState());
    EXPECT_LT (editor->getHeight(), fullHeight);

    settings.minMaxButton->triggerClick();
    qeltest::pumpPosted();
    EXPECT_FALSE (processor->settings.windowMode());
    EXPECT_FALSE (settings.compactMode);
    EXPECT_EQ (editor->getHeight(), fullHeight);
}

TEST_F (SettingsArea, LightCompactTabIsBrighter)
{
    QelTrivexv2_Setting_SettingPanelMain area (*processor->valueTreeState, nullptr, processor->keyboardState);
    area.setSize (1000, 100);
    auto tabPixel = [&area]
    {
        juce::Image image (juce::Image::ARGB, 1000, 100, true);
        juce::Graphics g (image);
        area.paint (g);
        // This point lies inside the tab, which is 210 x 32 at this size, and calling paint
        // directly draws no child components over it.
        return image.getPixelAt (5, 28);
    };
    EXPECT_EQ (tabPixel(), juce::Colour (0xff1c1c1c));
    resources->setSkin (1);
    // The light skin alone keeps the dark tab colour; it takes compact mode as well to change it.
    EXPECT_EQ (tabPixel(), juce::Colour (0xff1c1c1c));
    area.setCompactMode (true);
    EXPECT_EQ (tabPixel(), juce::Colour (0xff303030));
}

TEST_F (SettingsArea, ASkinChangeReachesTheSeq1Settings)
{
    auto editor = openEditor();
    auto& seq1 = *editor->getMainComponent()->settingsPanel->seqSettingPanel->seq1Panel;
    const auto rowColour = seq1.getBaseColour();
    editor->selectSkin (1);
    qeltest::pumpPosted();
    EXPECT_EQ (seq1.sectionLabel.getComponentID(), "light");
    // A skin change must keep the panel's base colour, so it is compared with the one read before.
    EXPECT_EQ (seq1.getBaseColour(), rowColour);
    editor->selectSkin (0);
    qeltest::pumpPosted();
    EXPECT_EQ (seq1.sectionLabel.getComponentID(), "dark");
}
