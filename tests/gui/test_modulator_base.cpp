// The modulator panel base: rate conversion, tempo-division names, pop-up
// sizing and the defaults a panel that overrides nothing keeps.
#include "gui/modulation/qelModulator_GuiCommon.h"
#include "processor/ParameterTables.h"
#include "engine/modulation/SyncRate.h"
#include "panel_test_support.h"

namespace
{
struct PlainPanel : qelModulator_GuiCommon
{
    using qelModulator_GuiCommon::tempoDivisionNames;
    // Counts instead of drawing, so a test can tell whether a call painted at once.
    void paint (juce::Graphics&) override { ++paints; }
    int paints = 0;
};
} // namespace

TEST (ModulatorBase, RateValueToHzCutsToThousandths)
{
    PlainPanel panel;
    // The pairs fit 0.01 * 2000^v. At 0.25 that is about 0.06687, which cuts to 0.066 where
    // rounding would give 0.067; at 0.5 it is about 0.4472, so 0.447.
    const std::pair<float, float> cases[] { { 0.0f, 0.01f }, { 0.25f, 0.066f }, { 0.5f, 0.447f }, { 1.0f, 20.0f } };

    for (auto [v, hz] : cases)
    {
        EXPECT_FLOAT_EQ (panel.rateValueToHz (v), hz) << v;
        EXPECT_EQ (qelmod::hzText (panel.rateValueToHz (v)), juce::String (hz) + "Hz") << v;
    }
    // The loop builds its expected text with juce::String as well; these literals pin the digits
    // themselves, with no trailing zeros on 20.
    EXPECT_EQ (qelmod::hzText (panel.rateValueToHz (0.5f)), "0.447Hz");
    EXPECT_EQ (qelmod::hzText (panel.rateValueToHz (1.0f)), "20Hz");
}

TEST (ModulatorBase, TempoDivisionNamesAreTheEnginesInOrder)
{
    PlainPanel panel;

    for (size_t i = 0; i < tempoDivisions.size(); ++i)
        EXPECT_EQ (panel.tempoDivisionNames[i], juce::String (tempoDivisions[i].name)) << i;

    const std::pair<double, const char*> cases[] { { 0.0, "16/1" }, { 0.5, "1/2T" }, { 1.0, "1/64" } };
    for (auto [v, name] : cases)
        EXPECT_EQ (panel.tempoDivisionNames[(size_t) qelmod::tempoDivisionIndex (v)], name) << v;

    // Values the knob cannot carry still name a division.
    EXPECT_EQ (qelmod::tempoDivisionIndex (-3.0), 0);
    // A value past the end is held at index 26. NaN compares false with both limits and would slip
    // through a plain clamp, and converting it to int is undefined, hence the separate case giving
    // 0.
    EXPECT_EQ (qelmod::tempoDivisionIndex (7.0), 26);
    EXPECT_EQ (qelmod::tempoDivisionIndex (std::nan ("")), 0);
}

TEST (ModulatorBase, PercentTextTruncatesAndPads)
{
    // 0.29 * 100 is 28.999999999999996 as a double, so cutting gives 28; 0.999 stays at 099, and
    // 1.0 itself gives 100%.
    const std::pair<double, const char*> cases[] {
        { 0.0, "000%" }, { 0.05, "005%" }, { 0.29, "028%" }, { 0.5, "050%" }, { 0.999, "099%" }, { 1.0, "100%" } };

    for (auto [v, text] : cases)
        EXPECT_EQ (qelmod::percentText (v), text) << v;
}

TEST (ModulatorBase, DisplayNumbersThatAreNotFiniteOrNotNumbersReadAsZero)
{
    const std::pair<juce::var, float> cases[] {
        { juce::var(), 0.0f }, { juce::var ("abc"), 0.0f }, { juce::var (0.25), 0.25f },
        { juce::var (std::numeric_limits<double>::quiet_NaN()), 0.0f },
        { juce::var (std::numeric_limits<double>::infinity()), 0.0f },
        { juce::var (-std::numeric_limits<double>::infinity()), 0.0f }, { juce::var ("0.75"), 0.75f } };

    for (auto& [v, number] : cases)
        EXPECT_FLOAT_EQ (qelmod::displayNumber (juce::Value (v)), number) << v.toString();
}

TEST (ModulatorBase, PopupSizingFollowsTheTopLevelComponent)
{
    juce::Component topLevel;
    topLevel.setSize (880, 504);
    // The panel is left without a size, so the two expected numbers cannot come from its own
    // bounds.
    PlainPanel panel;
    topLevel.addAndMakeVisible (panel);

    EXPECT_EQ (panel.popupMenuMinimumWidth(), 114);
    EXPECT_EQ (panel.popupMenuItemHeight(), 25);
}

TEST (ModulatorBase, DefaultsOfAPanelThatOverridesNothing)
{
    PlainPanel panel;
    panel.setSize (20, 20);
    juce::Slider child;
    // Red is set before the base colour, so the later check shows that the base class leaves its
    // children's colours alone.
    child.setColour (juce::Slider::trackColourId, juce::Colours::red);
    panel.addAndMakeVisible (child);

    EXPECT_TRUE (panel.getPresetFolder().isEmpty());
    EXPECT_FALSE (panel.getPanelState().isValid());
    // Units count from 0 in code and from 1 in parameter IDs: unit 1 gives "mod2_".
    EXPECT_EQ (ParamId::mod (1, ParamIndex::ModSetting::lfoWave), "mod2_lfo_wave");

    panel.setBaseColour (juce::Colour (0xff112233));
    EXPECT_EQ (panel.baseColour(), juce::Colour (0xff112233));
    EXPECT_EQ (child.findColour (juce::Slider::trackColourId), juce::Colours::red);
    EXPECT_EQ (panel.paints, 0);
}
