// The probability-LFO panel, its wave editor and display on the real processor.
#include "gui/modulation/QelProbLFO_MainPanel.h"
#include "engine/modulation/SyncRate.h"
#include "panel_test_support.h"

using paneltest::plainValue;
using paneltest::setFromHost;

namespace
{
using Rect = juce::Rectangle<int>;

// Fixture for the tests below. Its panel does not exist until a test calls build(), so each test
// starts with that call and only then touches the panel.
struct ProbLfoTest : paneltest::PanelTest
{
    // Null until build() runs. As a member of the derived fixture it is destroyed before the base
    // fixture's own members.
    std::unique_ptr<QelProbLFO_MainPanel> panel;

    // Sizes the panel before attaching it, so a layout exists when the first values arrive. Unit 0
    // goes with the parameters whose names start with "mod1_".
    void build (int unit = 0)
    {
        panel = std::make_unique<QelProbLFO_MainPanel>();
        panel->setSize (520, 200);
        panel->attachParameters (state, unit);
        panel->setDisplayValueSource3 (displayValue (unit, 1));
        // Runs what construction and attachment have queued, so that a test starts from settled
        // texts and states.
        qeltest::pumpPosted();
    }
};

TEST_F (ProbLfoTest, LayoutFollowsTheWorkedExample)
{
    build();
    auto& p = *panel;
    EXPECT_EQ (p.waveEditorArea, Rect (9, 1, 304, 137));
    EXPECT_EQ (p.rangeSection, Rect (9, 145, 304, 49));
    EXPECT_EQ (p.rateRangeSwitchArea, Rect (39, 146, 13, 13));
    EXPECT_EQ (p.rateRangeTitleArea, Rect (58, 146, 88, 13));
    EXPECT_EQ (p.rateRangeSliderArea, Rect (24, 161, 122, 14));
    EXPECT_EQ (p.rateRangeTextRow, Rect (24, 179, 122, 20));
    // The two texts sit at the ends of the 122-pixel row: 24 to 73 and 97 to 146, with 24 pixels
    // free between them.
    EXPECT_EQ (p.rateMinTextArea, Rect (24, 179, 49, 20));
    EXPECT_EQ (p.rateMaxTextArea, Rect (97, 179, 49, 20));
    // The phase half repeats the rate half shifted by 152 pixels, half the section's width of 304:
    // 39 + 152 = 191 for the switch and 24 + 152 = 176 for the slider.
    EXPECT_EQ (p.phaseRangeSwitchArea, Rect (191, 146, 13, 13));
    EXPECT_EQ (p.phaseRangeSliderArea, Rect (176, 161, 122, 14));
    EXPECT_EQ (p.displayArea, Rect (334, 22, 174, 80));
    EXPECT_EQ (p.rateKnobArea, Rect (335, 113, 57, 62));
    EXPECT_EQ (p.phaseKnobArea, Rect (450, 113, 57, 62));
    EXPECT_EQ (p.rateValueTextArea, Rect (335, 176, 57, 22));
    EXPECT_EQ (p.phaseValueTextArea, Rect (450, 176, 57, 22));
    // The button is centred between the knobs, with 11 pixels on each side: 392 to 403 and 439 to
    // 450.
    EXPECT_EQ (p.syncButtonArea, Rect (403, 134, 36, 21));

    auto& w = *p.waveEditor;
    ASSERT_EQ (w.getBounds(), Rect (9, 1, 304, 137));
    // Slider columns are 36 pixels wide with a 1-pixel gap, hence the step of 37. The last one
    // ends at 299, inside the editor's 304.
    const int xs[] = { 4, 41, 78, 115, 152, 189, 226, 263 };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (w.probSliders[i]->getBounds(), Rect (xs[i], 9, 36, 97));
        EXPECT_EQ (w.iconAreas.getRectangle (i), Rect (xs[i], 108, 36, 24));
    }

    auto& d = p.waveDisplay;
    // The trace is inset in proportion to the 174 x 80 display: 5 % of the width on each side
    // (8.7) and 9 % of the height above and below (7.2).
    EXPECT_NEAR (d.traceArea.getX(), 8.7f, 1e-4f);
    EXPECT_NEAR (d.traceArea.getY(), 7.2f, 1e-4f);
    EXPECT_NEAR (d.traceArea.getWidth(), 156.6f, 1e-4f);
    EXPECT_NEAR (d.traceArea.getHeight(), 65.6f, 1e-4f);
    EXPECT_NEAR (d.traceThickness, 1.84f, 1e-4f);
    EXPECT_NEAR (d.traceOffsetY, 6.56f, 1e-4f);
    displayValue (0, 1) = 0.5;
    qeltest::pumpPosted();
    EXPECT_FLOAT_EQ (d.glowArea.getWidth(), 74.0f);
}

TEST_F (ProbLfoTest, RangeSwitchesDecideWhichControlIsLive)
{
    build();
    auto& p = *panel;
    // On comes first and off second, so the second pass also proves that dimming and disabling are
    // undone.
    for (bool on : { true, false })
    {
        SCOPED_TRACE (on);
        p.applyRangeState (0, on);
        p.applyRangeState (1, on);
        for (auto* s : { &p.rateRangeSlider, &p.phaseRangeSlider })
        {
            EXPECT_EQ (s->isEnabled(), on);
            // JUCE keeps a component's alpha in 8 bits, so 0.38 comes back only to within a step
            // of 1/255, about 0.004.
            EXPECT_NEAR (s->getAlpha(), on ? 1.0f : 0.38f, 0.005f);
        }
        for (auto* k : { &p.rateKnob, &p.phaseKnob })
        {
            EXPECT_EQ (k->isEnabled(), ! on);
            EXPECT_NEAR (k->getAlpha(), on ? 0.38f : 1.0f, 0.005f);
        }
    }
}

TEST_F (ProbLfoTest, RangeAndKnobTexts)
{
    build();
    auto& p = *panel;
    // Switches off: range texts "---", knobs show their values.
    EXPECT_EQ (p.rateMinText, "---");
    EXPECT_EQ (p.phaseMaxText, "---");
    EXPECT_EQ (p.rateValueText, "0.447Hz");
    setFromHost (processor, "mod1_plfo_phase", 0.5f);
    qeltest::pumpPosted();
    EXPECT_EQ (p.phaseValueText, "050%");

    setFromHost (processor, "mod1_plfo_raterngonoff", 1.0f);
    qeltest::pumpPosted();
    EXPECT_EQ (p.rateMinText, "0.01Hz");
    EXPECT_EQ (p.rateMaxText, "20Hz");
    EXPECT_EQ (p.rateValueText, "---");
    EXPECT_FALSE (p.rateKnob.isEnabled());

    setFromHost (processor, "mod1_plfo_phrngonoff", 1.0f);
    setFromHost (processor, "mod1_plfo_phrngmin", 0.05f);
    setFromHost (processor, "mod1_plfo_phrngmax", 0.5f);
    qeltest::pumpPosted();
    EXPECT_EQ (p.phaseMinText, "005%");
    EXPECT_EQ (p.phaseMaxText, "050%");
    EXPECT_EQ (p.phaseValueText, "---");

    // Synced with the range on: division names for the range, "---" on the knob.
    setFromHost (processor, "mod1_plfo_sync", 1.0f);
    qeltest::pumpPosted();
    EXPECT_EQ (p.rateMinText, juce::String (tempoDivisions[0].name));
    EXPECT_EQ (p.rateMaxText, juce::String (tempoDivisions[26].name));
    EXPECT_EQ (p.rateValueText, "---");

    // Range off: the enabled knob names the division the engine plays.
    setFromHost (processor, "mod1_plfo_raterngonoff", 0.0f);
    setFromHost (processor, "mod1_plfo_rate", 0.9629f);   // 0.9629 x 26.9999 = 25.998, x 26.9 = 25.90
    qeltest::pumpPosted();
    // The product is truncated, not rounded: 25.998 still names division 25. Either factor passes
    // here; the next value is the one that tells them apart.
    EXPECT_EQ (p.rateValueText, juce::String (tempoDivisions[25].name));
    setFromHost (processor, "mod1_plfo_rate", 0.963f);    // 26.0019 with the engine's factor, 25.90 with 26.9
    qeltest::pumpPosted();
    EXPECT_EQ (p.rateValueText, juce::String (tempoDivisions[26].name));

    // A Sync click rebuilds the knob text by the range switch's rule.
    paneltest::click (p.syncButton);
    qeltest::pumpPosted();
    // Sync was on, so the click turns it off. The range switch is off too, so the knob shows a
    // rate and not "---".
    EXPECT_TRUE (p.rateValueText.endsWith ("Hz")) << p.rateValueText;
}

TEST_F (ProbLfoTest, ADragAcrossTheRowSetsEverySlider)
{
    build();
    auto& w = *panel->waveEditor;
    const auto s0 = w.probSliders[0]->getBounds();
    // A quarter of the way down the sliders, 9 + 0.25 x 97 = 33.25. Higher means larger, so the
    // value lands well above the middle.
    const float y = (float) s0.getY() + 0.25f * (float) s0.getHeight();
    std::vector<juce::Point<float>> path;
    for (int i = 0; i < 8; ++i)
        path.push_back ({ (float) w.probSliders[i]->getBounds().getCentreX(), y });
    // The events go to the editor itself, which has to pass each position on to the slider under
    // it.
    paneltest::drag (w, { path[0], path[1], path[2], path[3], path[4], path[5], path[6], path[7] });
    qeltest::pumpPosted();
    const double expected = w.probSliders[0]->getValue();
    EXPECT_GT (expected, 0.6);
    for (int n = 1; n <= 8; ++n)
        EXPECT_NEAR (plainValue (processor, "mod1_plfo_wp" + juce::String (n)), expected, 0.02) << n;

    // With no slider height nothing is forwarded; a 1 px slider writes only real values.
    w.setSize (w.getWidth(), 0);
    // Drops the writes of the first drag, which would otherwise fail the empty check.
    spy.clear();
    paneltest::drag (w, { { 40.0f, 0.0f }, { 100.0f, 0.0f } });
    qeltest::pumpPosted();
    EXPECT_TRUE (spy.writtenIDs().isEmpty());
    w.setSize (w.getWidth(), 2);
    paneltest::drag (w, { { 40.0f, 1.0f }, { 100.0f, 5.0f } });
    qeltest::pumpPosted();
    for (auto& e : spy.events())
        EXPECT_TRUE (std::isfinite (e.value)) << e.id;
}

TEST_F (ProbLfoTest, WeightSevenShowsTheFallingSquare)
{
    build();
    // Weights are numbered from one and the array from zero, so weight seven is entry 6.
    EXPECT_EQ (panel->waveEditor->iconShapes[6], 11);
}

TEST_F (ProbLfoTest, DisplayAddsPointsWhileItsOwnFlagIsSet)
{
    build();
    auto& d = panel->waveDisplay;
    for (int i = 0; i < 3; ++i)
    {
        displayValue (0, 1) = 0.1 * (i + 1);
        // Pumping after each write lets every value arrive as a separate point. Three values leave
        // the index at 2.
        qeltest::pumpPosted();
    }
    EXPECT_EQ (d.sweep.getIndex(), 2u);
    d.setVisible (false);
    displayValue (0, 1) = 0.9;
    qeltest::pumpPosted();
    EXPECT_EQ (d.sweep.getIndex(), 2u);
    // Showing the display again does not add the 0.9 it missed: the next value moves the index
    // from 2 to 3 only.
    d.setVisible (true);
    // Hiding a parent leaves the display's own visible flag set, so a test of whether it is really
    // showing on screen would wrongly stop the trace here.
    panel->setVisible (false);   // a hidden engine panel keeps tracing
    displayValue (0, 1) = "junk";
    qeltest::pumpPosted();
    EXPECT_EQ (d.sweep.getIndex(), 3u);
    // Unlike the text, this already is a double, so conversion alone does not turn it into zero.
    // It must still advance the index.
    displayValue (0, 1) = std::numeric_limits<double>::quiet_NaN();
    qeltest::pumpPosted();
    EXPECT_EQ (d.sweep.getIndex(), 4u);
    const auto traced = d.sweep.getPath().getBounds();
    EXPECT_TRUE (std::isfinite (traced.getY()) && std::isfinite (traced.getBottom())) << "a value that is no number traces as zero";
}
} // namespace
