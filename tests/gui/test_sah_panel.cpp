// The sample-and-hold panel and its trace display on the real processor.
#include "gui/modulation/QelSAH_MainPanel.h"
#include "panel_test_support.h"

using paneltest::setFromHost;

namespace
{
struct SahPanelTest : paneltest::PanelTest
{
    // Builds the panel for a zero-based unit, binds its parameters and connects display values 0,
    // 1 and 3, which reach the phase, the level and the trace. The closing pump delivers updates
    // posted while binding, so a test starts from settled controls.
    void build (int unit)
    {
        panel = std::make_unique<QelSAH_MainPanel>();
        panel->setSize (400, 150);
        panel->attachParameters (state, unit);
        panel->setDisplayValueSource2 (displayValue (unit, 0));
        panel->setDisplayValueSource3 (displayValue (unit, 1));
        panel->setDisplayValueSource4 (displayValue (unit, 3));
        qeltest::pumpPosted();
    }

    std::unique_ptr<QelSAH_MainPanel> panel;
};

// Walks the path and returns the end of its last element, with the element count on request. x1,
// y1 is the end point for moves and straight lines but a control point for curves, so this suits
// straight traces. An empty path gives the origin and a count of 0.
juce::Point<float> lastPoint (const juce::Path& path, int* count = nullptr)
{
    juce::Point<float> last;
    int n = 0;
    for (juce::Path::Iterator it (path); it.next(); ++n)
        last = { it.x1, it.y1 };
    if (count != nullptr) *count = n;
    return last;
}

juce::Point<float> firstPoint (const juce::Path& path)
{
    juce::Path::Iterator it (path);
    return it.next() ? juce::Point<float> (it.x1, it.y1) : juce::Point<float>();
}
} // namespace

TEST_F (SahPanelTest, RateAndPercentTextsOfBothSections)
{
    build (0);
    auto& source = panel->getSourcePanel();
    auto& hold = panel->getSampleHoldPanel();

    struct Case { const char* id; float value; juce::Label* label; const char* text; };
    // The middle values are geometric means of the range ends: sqrt(0.01 x 20) is 0.447 and
    // sqrt(0.1 x 25) is 1.581, so equal knob steps multiply the rate. Percentages are cut, not
    // rounded, hence 028% for 0.29.
    const Case cases[] {
        { "mod1_sah_srcrate", 0.0f, &source.getRateValueLabel(), "0.01Hz" },
        { "mod1_sah_srcrate", 0.5f, &source.getRateValueLabel(), "0.447Hz" },
        { "mod1_sah_srcrate", 1.0f, &source.getRateValueLabel(), "20Hz" },
        { "mod1_sah_dstrate", 0.0f, &hold.getRateValueLabel(), "0.099Hz" },
        { "mod1_sah_dstrate", 0.5f, &hold.getRateValueLabel(), "1.581Hz" },
        { "mod1_sah_dstrate", 1.0f, &hold.getRateValueLabel(), "25Hz" },
        { "mod1_sah_srcph", 0.29f, &source.getSecondValueLabel(), "028%" },
        { "mod1_sah_dstsmth", 0.05f, &hold.getSecondValueLabel(), "005%" },
        { "mod1_sah_dstsmth", 1.0f, &hold.getSecondValueLabel(), "100%" } };

    for (auto& c : cases)
    {
        setFromHost (processor, c.id, c.value);
        qeltest::pumpPosted();
        EXPECT_EQ (c.label->getText(), c.text) << c.id << " " << c.value;
    }

    // Sync from the host and by a click switch only that section's rate text.
    setFromHost (processor, "mod1_sah_dstrate", 0.5f);
    setFromHost (processor, "mod1_sah_dstsync", 1.0f);
    qeltest::pumpPosted();
    EXPECT_EQ (hold.getRateValueLabel().getText(), "1/2T");
    // The source rate still stands at 1.0 from the table above, while the hold rate was put back
    // to 0.5.
    EXPECT_EQ (source.getRateValueLabel().getText(), "20Hz");
    source.getSyncButton().triggerClick();
    qeltest::pumpPosted();
    EXPECT_EQ (source.getRateValueLabel().getText(), "1/64");
    EXPECT_EQ (paneltest::plainValue (processor, "mod1_sah_srcsync"), 1.0f);
}

TEST_F (SahPanelTest, EachParameterMovesExactlyItsControlForBothUnits)
{
    for (int unit = 0; unit < 2; ++unit)
    {
        build (unit);
        auto& source = panel->getSourcePanel();
        auto& hold = panel->getSampleHoldPanel();
        const auto id = [unit] (const char* suffix) { return "mod" + juce::String (unit + 1) + suffix; };

        // The readers capture the panel's sections by reference, so they are valid until
        // panel.reset() below.
        struct Control { juce::String id; std::function<double()> read; double moved; };
        std::vector<Control> controls {
            { id ("_sah_srcrate"), [&] { return source.getRateKnob().getValue(); }, 0.3 },
            { id ("_sah_srcph"), [&] { return source.getSecondKnob().getValue(); }, 0.6 },
            { id ("_sah_srcsync"), [&] { return source.getSyncButton().getToggleState() ? 1.0 : 0.0; }, 1.0 },
            { id ("_sah_srcwave"), [&] { return (double) source.waveformButton->currentWave; }, 5.0 },
            { id ("_sah_dstrate"), [&] { return hold.getRateKnob().getValue(); }, 0.8 },
            { id ("_sah_dstsmth"), [&] { return hold.getSecondKnob().getValue(); }, 0.4 },
            { id ("_sah_dstsync"), [&] { return hold.getSyncButton().getToggleState() ? 1.0 : 0.0; }, 1.0 } };

        for (auto& moving : controls)
        {
            // Read afresh for each control because earlier moves stay in place; values taken once
            // at the start would report them as changes.
            std::vector<double> before;
            for (auto& c : controls) before.push_back (c.read());

            setFromHost (processor, moving.id, (float) moving.moved);
            qeltest::pumpPosted();

            for (size_t i = 0; i < controls.size(); ++i)
            {
                // The moved control went through a float, where 0.3 becomes 0.30000001, so it gets
                // a tolerance; the others were not touched and have to match exactly.
                if (controls[i].id == moving.id)
                    EXPECT_NEAR (controls[i].read(), moving.moved, 1.0e-6) << moving.id;
                else
                    EXPECT_EQ (controls[i].read(), before[i]) << controls[i].id << " moved with " << moving.id;
            }
        }

        // The source display shows the wave the host chose.
        EXPECT_EQ (source.waveformDisplay.waveIndex, 5);
        panel.reset();
    }
}

TEST_F (SahPanelTest, DisplayValuesReachTheirOwnViews)
{
    build (1);
    auto& source = panel->getSourcePanel();
    auto& hold = panel->getSampleHoldPanel();

    // Compares the underlying sources, not the numbers, so two separate values that happen to be
    // equal would not pass.
    EXPECT_TRUE (source.waveformDisplay.phaseValue.refersToSameSourceAs (displayValue (1, 0)));
    EXPECT_TRUE (source.waveformDisplay.levelValue.refersToSameSourceAs (displayValue (1, 1)));
    EXPECT_TRUE (hold.traceDisplay.displayValue.refersToSameSourceAs (displayValue (1, 3)));
    EXPECT_FALSE (hold.traceDisplay.displayValue.refersToSameSourceAs (displayValue (0, 3)));

    // The first value starts a sweep without moving its index, so two values advance it by one.
    // The pump between them is needed because juce::Value reports changes asynchronously and would
    // merge both into one callback.
    const auto indexBefore = hold.traceDisplay.getSweep().getIndex();
    displayValue (1, 3) = 0.25;
    qeltest::pumpPosted();
    displayValue (1, 3) = 0.2501;
    qeltest::pumpPosted();
    EXPECT_EQ (hold.traceDisplay.getSweep().getIndex(), indexBefore + 1);

    // Another unit's values leave it alone.
    displayValue (0, 3) = 0.9;
    qeltest::pumpPosted();
    EXPECT_EQ (hold.traceDisplay.getSweep().getIndex(), indexBefore + 1);
}

TEST (SahTrace, SweepsOneHundredAndThirtyPositionsThenRestartsAtTheLastLevel)
{
    QelSAH_WaveDispPanel trace;
    trace.setVisible (true);
    trace.setSize (200, 100);
    juce::Value source;
    // Referring comes before adding the listener: referTo notifies listeners that are already
    // present, which would add a point before the first test value arrives.
    trace.displayValue.referTo (source);
    trace.displayValue.addListener (&trace);

    const auto area = trace.getTraceArea();
    // A value v is drawn at level 1 - v, and a level at y = level x height + a tenth of the
    // height. So 0.3 is drawn at 0.7 of the height plus this offset.
    const float offsetY = 0.1f * area.getHeight();
    const auto add = [&] (double v) { source = v; qeltest::pumpPosted(); };

    add (0.5);   // the first sweep starts at the left, at the initial level 1
    EXPECT_EQ (trace.getSweep().getIndex(), 0u);
    EXPECT_EQ (firstPoint (trace.getSweep().getPath()), juce::Point<float> (area.getX(), area.getHeight() + offsetY));
    EXPECT_EQ (lastPoint (trace.getSweep().getPath()), juce::Point<float> (area.getX(), 0.5f * area.getHeight() + offsetY));

    // juce::Value reports nothing when the same value is set again, so two numbers alternate. The
    // loop adds 129 points and ends on 0.30001, a level of 0.69999, which the check for 0.7
    // further down accepts within its tolerance.
    for (int i = 1; i < 130; ++i)
        add (i % 2 == 0 ? 0.3 : 0.30001);
    EXPECT_EQ (trace.getSweep().getIndex(), 129u);
    int points = 0;
    const auto end = lastPoint (trace.getSweep().getPath(), &points);
    // The starting point plus 130 values.
    EXPECT_EQ (points, 131);
    // A step is 1/128 of the width, so position 128 lies on the right edge and position 129 one
    // step beyond it.
    EXPECT_NEAR (end.x, area.getX() + area.getWidth() * 129.0f / 128.0f, 1.0e-3f);

    add (1.0);   // level 0; the sweep restarts at the level drawn last (0.7)
    EXPECT_EQ (trace.getSweep().getIndex(), 0u);
    EXPECT_NEAR (firstPoint (trace.getSweep().getPath()).y, 0.7f * area.getHeight() + offsetY, 1.0e-3f);
    EXPECT_NEAR (lastPoint (trace.getSweep().getPath()).y, offsetY, 1.0e-3f);
    // Level 0 is drawn as 0 but remembered as 0.0001, which is where the next sweep begins.
    EXPECT_FLOAT_EQ (trace.getSweep().getLastLevel(), 0.0001f);

    // The first 129 of these finish the sweep begun by 1.0 and the last one starts a new sweep,
    // whose first point is the remembered 0.0001.
    for (int i = 0; i < 130; ++i)
        add (i % 2 == 0 ? 0.99999999 : 1.0);
    EXPECT_NEAR (firstPoint (trace.getSweep().getPath()).y, 0.0001f * area.getHeight() + offsetY, 1.0e-4f);
}

TEST (SahTrace, HiddenTraceAddsNothingAndBadValuesDrawNoNaN)
{
    QelSAH_WaveDispPanel trace;
    trace.setVisible (true);
    trace.setSize (200, 100);
    juce::Value source;
    trace.displayValue.referTo (source);
    trace.displayValue.addListener (&trace);

    source = 0.5;
    qeltest::pumpPosted();
    const auto index = trace.getSweep().getIndex();

    trace.setVisible (false);
    source = 0.6;
    qeltest::pumpPosted();
    EXPECT_EQ (trace.getSweep().getIndex(), index);

    // An ancestor hiding it does not stop it: only its own flag counts.
    trace.setVisible (true);
    juce::Component parent;
    // addChildComponent leaves the child's own visible flag alone, and the parent is not visible,
    // so the trace is not showing on screen although its flag is set.
    parent.addChildComponent (trace);
    source = 0.7;
    qeltest::pumpPosted();
    EXPECT_EQ (trace.getSweep().getIndex(), index + 1);

    // A void and the text x read as 0, NaN and infinity are not finite, and -7 is far out of
    // range; the last point still needs finite coordinates after each of them.
    for (const juce::var& bad : { juce::var(), juce::var ("x"), juce::var (std::nan ("")),
                                  juce::var (std::numeric_limits<double>::infinity()), juce::var (-7.0) })
    {
        source = bad;
        qeltest::pumpPosted();
        const auto p = lastPoint (trace.getSweep().getPath());
        EXPECT_TRUE (std::isfinite (p.x) && std::isfinite (p.y)) << bad.toString();
    }
}

TEST (SahTrace, TinySizes)
{
    struct Case { int w, h; float thickness; juce::Rectangle<int> repaintArea; };
    // The repaint area is inset by 2 on each side and its size stops at 0: 200 x 100 gives 196 x
    // 96, while 3 x 3 would give -1 and becomes 0.
    const Case cases[] { { 200, 100, 2.3f, { 2, 2, 196, 96 } }, { 200, 40, 1.0f, { 2, 2, 196, 36 } },
                         { 3, 3, 1.0f, { 2, 2, 0, 0 } }, { 1, 1, 1.0f, { 2, 2, 0, 0 } }, { 0, 0, 1.0f, { 2, 2, 0, 0 } } };

    for (auto& c : cases)
    {
        QelSAH_WaveDispPanel trace;
        trace.setSize (c.w, c.h);
        // A new component is already 0 x 0, so setSize (0, 0) changes nothing and juce does not
        // call resized() itself.
        trace.resized();
        EXPECT_FLOAT_EQ (trace.getStrokeThickness(), c.thickness) << c.w << "x" << c.h;
        EXPECT_EQ (trace.getRepaintArea(), c.repaintArea) << c.w << "x" << c.h;
        EXPECT_GE (trace.getTraceArea().getWidth(), 0.0f);
        EXPECT_GE (trace.getTraceArea().getHeight(), 0.0f);
    }
}

TEST_F (SahPanelTest, LayoutIsCachedAndFloorsAtZero)
{
    build (0);
    const auto layout = panel->getLayout();
    EXPECT_EQ (layout.sourceColumn, juce::Rectangle<int> (12, 7, 168, 136));
    EXPECT_EQ (panel->getSourcePanel().getBounds(), layout.sourcePanel);

    panel->setSize (400, 150);
    EXPECT_EQ (panel->getLayout().sourcePanel, layout.sourcePanel);

    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (1, 1), juce::Point<int> (3, 3) })
    {
        panel->setSize (size.x, size.y);
        const auto l = panel->getLayout();
        for (auto r : { l.sourceColumn, l.sourcePanel, l.sampleHoldColumn, l.sampleHoldPanel, l.connector,
                        l.sourceTitle, l.sampleHoldTitle, panel->getSourcePanel().getWaveButtonArea(),
                        panel->getSourcePanel().getDisplayArea(), panel->getSampleHoldPanel().getDisplayArea() })
            EXPECT_TRUE (r.getWidth() >= 0 && r.getHeight() >= 0) << size.toString() << " " << r.toString();
    }
}
