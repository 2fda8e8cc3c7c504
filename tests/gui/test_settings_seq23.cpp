/*
 * Tests the settings panel that serves both SEQ2 and SEQ3, where the constructor's index picks the
 * row: 0 gives SEQ2 and 1 gives SEQ3. Parameter changes and menu choices are passed through the
 * message queue before the other side is read. Further tests pin the layout in pixels and the text
 * colours of the two skins.
 */
#include "settings_test_support.h"

#include "gui/settings/QelTrivexv2_Setting_Seq23SettingPanel.h"

using namespace settingstest;
using Seq23Settings = EditorTestBase;

TEST_F (Seq23Settings, BindsItsRowsParametersAndShowsTargets)
{
    QelTrivexv2_Setting_Seq23SettingPanel panel (*processor->valueTreeState, 1);
    EXPECT_EQ (panel.sectionLabel.getText(), "SEQ3");
    EXPECT_EQ (panel.minBox.getComponentID(), "seq3set_min");
    EXPECT_EQ (panel.rangeBox.getComponentID(), "seq3set_rng");
    EXPECT_EQ (panel.rangeBox.getValue(), 1.0);
    auto& menu = panel.assignPanel->targetMenu;
    EXPECT_EQ (menu.getComponentID(), "seq3set_tar_main");

    // Item IDs are the parameter value plus one, because a JUCE combo box reserves ID 0 for no
    // selection.
    for (auto [value, item] : { std::pair { 0, 1 }, { 11, 12 }, { 12, 13 } })
    {
        setPlain (*processor, "seq3set_tar_main", (float) value);
        qeltest::pumpPosted();
        EXPECT_EQ (menu.getSelectedId(), item) << value;
    }

    // Selecting in code notifies listeners asynchronously by default, so the parameter has its
    // value of 3 - 1 = 2 only after the pump.
    menu.setSelectedId (3);
    qeltest::pumpPosted();
    EXPECT_EQ (plain (*processor, "seq3set_tar_main"), 2.0f);

    setPlain (*processor, "seq3set_min", 0.25f);
    qeltest::pumpPosted();
    EXPECT_NEAR (panel.minBox.getValue(), 0.25, 1e-6);
}

TEST_F (Seq23Settings, LayoutAndNarrowColumn)
{
    QelTrivexv2_Setting_Seq23SettingPanel panel (*processor->valueTreeState, 0);
    EXPECT_EQ (panel.sectionLabel.getText(), "SEQ2");
    panel.setSize (1000, 100);
    EXPECT_EQ (panel.sectionLabel.getBounds(), juce::Rectangle<int> (7, 7, 185, 26));
    EXPECT_EQ (panel.assignPanel->getBounds(), juce::Rectangle<int> (512, 0, 488, 100));
    // The column runs from 222 to 497, 15 pixels short of the assign panel at 512. The boxes are
    // 18 high and start 28 apart, leaving 10 between them.
    EXPECT_EQ (panel.outputTitleRect, juce::Rectangle<int> (222, 12, 275, 20));
    EXPECT_EQ (panel.minBox.getBounds(), juce::Rectangle<int> (222, 43, 275, 18));
    EXPECT_EQ (panel.rangeBox.getBounds(), juce::Rectangle<int> (222, 71, 275, 18));

    // r < l: the column collapses to width 0 at r.
    // 20 x 400: a = 28, l = 28 + 3 + 1 = 32, e = 38 > W, so r = 20 - 1 = 19.
    panel.setSize (20, 400);
    EXPECT_EQ (panel.minBox.getX(), 19);
    EXPECT_EQ (panel.minBox.getWidth(), 0);
    EXPECT_EQ (panel.outputTitleRect.getWidth(), 0);

    for (int size = 0; size <= 10; ++size)
        panel.setSize (size, size);
}

TEST_F (Seq23Settings, DarkBoxesAreTransparentAndLightTextChangesOnRecolour)
{
    QelTrivexv2_Setting_Seq23SettingPanel dark (*processor->valueTreeState, 0);
    EXPECT_EQ (dark.minBox.findColour (juce::Slider::backgroundColourId).getAlpha(), 0);

    // Set before the second panel is built, since that panel must find the light skin while it is
    // being constructed.
    dark.sharedResources->skin = 1;
    QelTrivexv2_Setting_Seq23SettingPanel light (*processor->valueTreeState, 0);
    EXPECT_EQ (light.minBox.findColour (juce::Slider::textBoxTextColourId), juce::Colour (0xff121212));
    light.setBaseColour (juce::Colour (0xff59bed2));
    EXPECT_EQ (light.minBox.findColour (juce::Slider::textBoxTextColourId), juce::Colour (0xffcccccc));
    dark.sharedResources->skin = 0;
}
