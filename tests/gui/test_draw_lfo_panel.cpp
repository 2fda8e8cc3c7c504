// The draw-LFO panel, its step editor and display on the real processor.
#include "gui/modulation/QelDrawableLfo_MainPanel.h"
#include "panel_test_support.h"
#include "engine/modulation/SyncRate.h"

using paneltest::plainValue;
using paneltest::setFromHost;

namespace
{
// Each test of this fixture calls build first: panel is null until then, and editor() and tool()
// dereference it.
struct DrawLfoTest : paneltest::PanelTest
{
    std::unique_ptr<QelDrawableLfo_MainPanel> panel;

    void build (int unit = 0)
    {
        panel = std::make_unique<QelDrawableLfo_MainPanel>();
        panel->setSize (400, 160);
        panel->attachParameters (state, unit);
        panel->setDisplayValueSource2 (displayValue (unit, 0));
        qeltest::pumpPosted();
    }

    QelDrawableLfo_WaveDrawPanel& editor() { return panel->stepEditor; }
    // Steps count from 1 and units from 0, so step (9) is mod1_dlfo_stp9.
    juce::String step (int k, int unit = 0) { return "mod" + juce::String (unit + 1) + "_dlfo_stp" + juce::String (k); }

    void setSteps (std::initializer_list<float> values)
    {
        int k = 1;
        for (float v : values)
            setFromHost (processor, step (k++), v);
        qeltest::pumpPosted();
    }

    void tool (int i)
    {
        // triggerClick posts the click instead of running it, so the queue is pumped before the
        // caller reads a parameter.
        panel->stepTools.buttons[i].triggerClick();
        qeltest::pumpPosted();
    }
};

TEST_F (DrawLfoTest, StepToolsActOnVisibleStepsOnly)
{
    build();
    setFromHost (processor, "mod1_dlfo_size", 1.0f);   // 8 steps
    setFromHost (processor, step (9), 0.9f);
    setSteps ({ 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f });
    ASSERT_EQ (editor().stepCount, 8);

    tool (2);   // "<"
    // The rotation wraps within the 8 visible steps: the 0.1 of step 1 lands on step 8, and the
    // 0.9 of hidden step 9 stays out of it.
    const float left[] = { 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.1f };
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR (plainValue (processor, step (k + 1)), left[k], 1e-6f) << k;
    tool (3);   // ">"
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR (plainValue (processor, step (k + 1)), 0.1f * (float) (k + 1), 1e-6f) << k;
    tool (1);   // "C"
    for (int k = 1; k <= 8; ++k)
        EXPECT_FLOAT_EQ (plainValue (processor, step (k)), 0.5f);
    tool (0);   // "R"
    for (int k = 1; k <= 8; ++k)
    {
        EXPECT_GE (plainValue (processor, step (k)), 0.0f);
        EXPECT_LT (plainValue (processor, step (k)), 1.0f);
    }
    // Step 9 is the one that can reveal tool "C" reaching hidden steps, because steps 10 to 32
    // hold 0.5 anyway.
    EXPECT_FLOAT_EQ (plainValue (processor, step (9)), 0.9f);
    for (int k = 10; k <= 32; ++k)
        EXPECT_FLOAT_EQ (plainValue (processor, step (k)), 0.5f);
}

TEST_F (DrawLfoTest, SizeParameterSelectsItemAndBars)
{
    build();
    const int counts[] = { 4, 8, 16, 32 };
    for (int v = 0; v < 4; ++v)
    {
        setFromHost (processor, "mod1_dlfo_size", (float) v);
        qeltest::pumpPosted();
        EXPECT_EQ (panel->sizeBox.getSelectedItemIndex(), v);
        EXPECT_EQ (editor().stepCount, counts[v]);
        int visible = 0;
        for (auto* s : editor().sliders)
            visible += s->isVisible();
        EXPECT_EQ (visible, counts[v]);
        // The bars fill the row exactly.
        EXPECT_EQ (editor().sliders[counts[v] - 1]->getRight(), editor().getWidth() - 1);
    }
    // With no item selected the index is -1. The change is silent, so the handler is called by
    // hand, and the editor falls from 32 steps to 4.
    panel->sizeBox.setSelectedItemIndex (-1, juce::dontSendNotification);
    panel->comboBoxChanged (&panel->sizeBox);
    EXPECT_EQ (editor().stepCount, 4);
}

TEST_F (DrawLfoTest, ClicksAndDragsSetTheStepUnderThePointer)
{
    build();
    setFromHost (processor, "mod1_dlfo_size", 1.0f);
    qeltest::pumpPosted();
    auto& e = editor();
    const int h = e.sliders[0]->getHeight();
    const float x1 = (float) e.sliders[1]->getBounds().getCentreX();

    // Values grow downwards: the top of the bar is 0, and 20 pixels below its end is held at 1.
    paneltest::click (e, { x1, 0.0f });
    qeltest::pumpPosted();
    EXPECT_FLOAT_EQ (plainValue (processor, step (2)), 0.0f);
    paneltest::click (e, { x1, (float) h + 20.0f });
    qeltest::pumpPosted();
    EXPECT_FLOAT_EQ (plainValue (processor, step (2)), 1.0f);

    // Beyond either end: the first or the last visible step, never a hidden one.
    paneltest::drag (e, { { -30.0f, 1.0f }, { (float) e.getWidth() + 30.0f, 1.0f } });
    qeltest::pumpPosted();
    // A press at y = 1 gives 1 / h, so both ends of the drag carry the same value.
    EXPECT_NEAR (plainValue (processor, step (1)), 1.0f / (float) h, 1e-6f);
    EXPECT_NEAR (plainValue (processor, step (8)), 1.0f / (float) h, 1e-6f);
    EXPECT_FLOAT_EQ (plainValue (processor, step (9)), 0.5f);

    // A right-click changes nothing.
    spy.clear();
    paneltest::click (e, { x1, 5.0f });
    paneltest::drag (e, { { x1, 40.0f } }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    qeltest::pumpPosted();
    EXPECT_FALSE (spy.writtenIDs().isEmpty());   // the left click above wrote
    // Cleared again so that the second right-button drag is judged alone; the left click has shown
    // that the spy does record writes.
    spy.clear();
    paneltest::drag (e, { { x1, 40.0f } }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    qeltest::pumpPosted();
    EXPECT_TRUE (spy.writtenIDs().isEmpty());
}

TEST_F (DrawLfoTest, WheelStepsAtLeastOneHundredthOncePerEvent)
{
    build();
    auto& s = *editor().sliders[0];
    s.setValue (0.5);
    const auto e = paneltest::mouseEvent (s, { 2.0f, 2.0f }, {});
    juce::MouseWheelDetails wheel {};
    // Turning by +0.05 lowers 0.5 by 0.01 to 0.49. The second call reuses the event with its time
    // stamp, and is taken as the same turn.
    wheel.deltaY = 0.05f;
    s.mouseWheelMove (e, wheel);
    EXPECT_NEAR (s.getValue(), 0.49, 1e-6);
    s.mouseWheelMove (e, wheel);   // same time stamp
    EXPECT_NEAR (s.getValue(), 0.49, 1e-6);
}

TEST_F (DrawLfoTest, FlatBarsIgnorePresses)
{
    build();
    auto& e = editor();
    // A value found as y over the height would be 0 / 0 or infinite in a bar without height, so
    // both the editor's clicks and a slider's own press are tried on flat bars.
    e.setSize (e.getWidth(), 0);
    e.setSize (e.getWidth(), 2);
    spy.clear();
    for (float y : { 0.0f, 1.0f, 5.0f })
        paneltest::click (e, { 10.0f, y });
    auto& s = *e.sliders[0];
    s.setSize (10, 0);
    s.mouseDown (paneltest::mouseEvent (s, { 1.0f, 0.0f }));
    qeltest::pumpPosted();
    for (auto* slider : e.sliders)
        EXPECT_TRUE (std::isfinite (slider->getValue()));
    for (int k = 1; k <= 32; ++k)
        EXPECT_TRUE (std::isfinite (plainValue (processor, step (k))));
}

TEST_F (DrawLfoTest, TimersCarryValuesToTheDisplay)
{
    build();
    setFromHost (processor, step (1), 0.25f);
    qeltest::pumpPosted();
    // Run by hand in the order the value travels: the editor's callback first, then the panel's,
    // which fills the display.
    editor().timerCallback();
    panel->timerCallback();
    EXPECT_FLOAT_EQ (panel->display.displayValues[0], 0.25f);
    EXPECT_EQ (panel->display.stepCount, editor().stepCount);
    // Nothing new: the display keeps what it has.
    panel->display.displayValues[0] = 0.75f;
    // The planted 0.75 would turn back into 0.25 if the panel copied without a change.
    panel->timerCallback();
    EXPECT_FLOAT_EQ (panel->display.displayValues[0], 0.75f);
}

TEST_F (DrawLfoTest, TextsFollowRateSyncAndPhase)
{
    build();
    struct Case { float rate; bool sync; const char* text; };
    // The rate runs geometrically from 0.01 to 20 Hz: 0.5 gives 0.01 * sqrt (2000), about 0.447.
    const Case cases[] = { { 0.0f, false, "0.01Hz" }, { 0.5f, false, "0.447Hz" }, { 1.0f, false, "20Hz" } };
    for (auto& c : cases)
    {
        setFromHost (processor, "mod1_dlfo_rate", c.rate);
        qeltest::pumpPosted();
        EXPECT_EQ (panel->rateText.getText(), c.text);
    }
    setFromHost (processor, "mod1_dlfo_sync", 1.0f);
    // With sync on, the same parameter picks a tempo division, and 0 is the first in the table.
    setFromHost (processor, "mod1_dlfo_rate", 0.0f);
    qeltest::pumpPosted();
    EXPECT_EQ (panel->rateText.getText(), juce::String (tempoDivisions[0].name));
    setFromHost (processor, "mod1_dlfo_phase", 0.07f);
    qeltest::pumpPosted();
    EXPECT_EQ (panel->phaseText.getText(), "007%");
}

TEST_F (DrawLfoTest, InterpolationFollowsHostAndLitClickWritesNothing)
{
    build();
    setFromHost (processor, "mod1_dlfo_interp", 2.0f);
    qeltest::pumpPosted();
    EXPECT_TRUE (panel->interpSelector.buttons[2].getToggleState());
    EXPECT_EQ (panel->display.mode, 2);
    spy.clear();
    // Button 2 is already lit, so this click must leave the parameter alone; button 1 then shows
    // that a real change does write.
    paneltest::click (panel->interpSelector.buttons[2]);
    qeltest::pumpPosted();
    EXPECT_TRUE (spy.writtenIDs().isEmpty());
    paneltest::click (panel->interpSelector.buttons[1]);
    qeltest::pumpPosted();
    EXPECT_EQ (plainValue (processor, "mod1_dlfo_interp"), 1.0f);
    EXPECT_EQ (panel->display.mode, 1);
}

TEST (DrawLfoLed, MovesForwardOverFortyMillisecondsAndJumpsBack)
{
    const juce::Rectangle<int> track (10, 5, 200, 4), led (10, 5, 6, 4);
    struct Case { double v; float last; int x, ms; };
    // x is the track's left plus v of its width: 10 + 0.5 * 200 = 110. Values are held to 0 to 1,
    // so 2.0 gives 210, and -1 and NaN give 10. A move ahead of last takes 40 ms, a move back
    // none.
    const Case cases[] = { { 0.5, 0.25f, 110, 40 }, { 0.1, 0.9f, 30, 0 }, { 2.0, 0.0f, 210, 40 },
                           { -1.0, 0.5f, 10, 0 }, { std::nan (""), 0.5f, 10, 0 } };
    for (auto& c : cases)
    {
        const auto m = QelDrawableLfo_MainPanel::ledMoveFor (c.v, c.last, track, led);
        EXPECT_EQ (m.bounds, led.withX (c.x)) << c.v;
        EXPECT_EQ (m.milliseconds, c.ms) << c.v;
    }
}

TEST_F (DrawLfoTest, PositionValueMovesTheLedWithoutADisplay)
{
    build();
    displayValue (0, 0) = 0.5;
    qeltest::pumpPosted();
    EXPECT_EQ (panel->led.getX(), panel->ledTrackArea.getX() + (int) (0.5f * (float) panel->ledTrackArea.getWidth()));
    // Text that is no number counts as position 0, which puts the LED back at the track's left
    // edge.
    displayValue (0, 0) = "junk";
    qeltest::pumpPosted();
    EXPECT_EQ (panel->led.getX(), panel->ledTrackArea.getX());
}
} // namespace
