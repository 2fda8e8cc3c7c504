// The LFO panel on the real processor: value texts, layout, the waveform
// selector and display both ways, display values and colour refreshes.
#include "gui/modulation/QelLfo_Main.h"
#include "panel_test_support.h"

using paneltest::setFromHost;

namespace
{
// Counts the asynchronous updates and passes each on to the real panel, which would otherwise stop
// refreshing itself.
struct CountingLfoPanel : QelLfo_Main
{
    void handleAsyncUpdate() override { ++asyncUpdates; QelLfo_Main::handleAsyncUpdate(); }
    int asyncUpdates = 0;
};

struct LfoPanelTest : paneltest::PanelTest
{
    // Takes a zero-based unit, sizes the panel, attaches it to that unit's parameters and connects
    // its two display values. The final pump delivers what the set-up has posted, so a test starts
    // with no update pending.
    void build (int unit)
    {
        panel = std::make_unique<CountingLfoPanel>();
        panel->setSize (400, 150);
        panel->attachParameters (state, unit);
        panel->setDisplayValueSource2 (displayValue (unit, 0));
        panel->setDisplayValueSource3 (displayValue (unit, 1));
        qeltest::pumpPosted();
    }

    // Turns the zero-based unit into the one-based parameter name: id (1, "_lfo_rate") is
    // "mod2_lfo_rate".
    juce::String id (int unit, const char* suffix) { return "mod" + juce::String (unit + 1) + suffix; }

    // As a member of the derived fixture the panel is destroyed before anything the base fixture
    // holds.
    std::unique_ptr<CountingLfoPanel> panel;
};

// Returns the first and last points of a path, or the origin twice for an empty one. It reads x1
// and y1, which are the end point of a line but a control point of a curve, so it suits outlines
// made of straight lines.
std::pair<juce::Point<float>, juce::Point<float>> ends (const juce::Path& path)
{
    juce::Point<float> first, last;
    bool any = false;
    for (juce::Path::Iterator it (path); it.next();)
    {
        const juce::Point<float> p (it.x1, it.y1);
        if (! any) first = p;
        last = p;
        any = true;
    }
    return { first, last };
}
} // namespace

TEST_F (LfoPanelTest, ValueTextsFollowRatePhaseAndSync)
{
    build (0);

    struct Case { const char* id; float value; bool sync; const char* rate; const char* phase; };
    // A null text means that the column is not checked in that row. Free rates run logarithmically
    // from 0.01 to 20 Hz, so the middle is the square root of 0.01 x 20, about 0.447. The phase is
    // cut to whole percent and padded to three digits: 0.999 gives "099%".
    const Case cases[] {
        { "_lfo_rate", 0.5f, false, "0.447Hz", nullptr }, { "_lfo_rate", 1.0f, false, "20Hz", nullptr },
        { "_lfo_rate", 0.0f, false, "0.01Hz", nullptr },  { "_lfo_rate", 0.0f, true, "16/1", nullptr },
        { "_lfo_rate", 0.5f, true, "1/2T", nullptr },     { "_lfo_rate", 1.0f, true, "1/64", nullptr },
        { "_lfo_phase", 0.0f, true, nullptr, "000%" },    { "_lfo_phase", 0.05f, true, nullptr, "005%" },
        { "_lfo_phase", 0.999f, true, nullptr, "099%" },  { "_lfo_phase", 1.0f, true, nullptr, "100%" } };

    for (auto& c : cases)
    {
        // The parameters keep their values from row to row, so every row states its sync mode
        // explicitly before setting the value.
        setFromHost (processor, id (0, "_lfo_sync"), c.sync ? 1.0f : 0.0f);
        setFromHost (processor, id (0, c.id), c.value);
        qeltest::pumpPosted();
        if (c.rate != nullptr)
        {
            EXPECT_EQ (panel->getRateText(), c.rate) << c.value << c.sync;
        }
        if (c.phase != nullptr)
        {
            EXPECT_EQ (panel->getPhaseText(), c.phase) << c.value;
        }
    }
}

TEST_F (LfoPanelTest, SyncByClickAndByHostRewritesTheRateText)
{
    build (1);
    setFromHost (processor, id (1, "_lfo_rate"), 0.5f);
    qeltest::pumpPosted();
    // Drops the writes recorded so far, so the trace below shows the click alone.
    spy.clear();

    panel->getSyncButton().triggerClick();
    qeltest::pumpPosted();
    EXPECT_EQ (panel->getRateText(), "1/2T");
    EXPECT_EQ (paneltest::plainValue (processor, "mod2_lfo_sync"), 1.0f);
    // A click has to reach the host as one complete gesture: begin, a single write, end.
    EXPECT_EQ (spy.trace().joinIntoString (" "), "begin:mod2_lfo_sync write:mod2_lfo_sync end:mod2_lfo_sync");

    setFromHost (processor, "mod2_lfo_sync", 0.0f);
    qeltest::pumpPosted();
    EXPECT_EQ (panel->getRateText(), "0.447Hz");
    EXPECT_FALSE (panel->getSyncButton().getToggleState());
}

TEST_F (LfoPanelTest, LayoutOf400By150)
{
    build (0);
    const auto l = panel->getLayout();
    using R = juce::Rectangle<int>;

    // The columns leave a margin of 8 on both sides, as 241 + 151 = 392, and a gap of 5 between
    // them, from 8 + 228 = 236 to 241. The rate knob, sync button and rate text share a centre
    // line at about x = 281.
    EXPECT_EQ (l.leftColumn, R (8, 0, 228, 150));
    EXPECT_EQ (l.rightColumn, R (241, 0, 151, 150));
    EXPECT_EQ (l.waveButton, R (9, 8, 226, 21));
    EXPECT_EQ (l.display, R (12, 38, 220, 108));
    EXPECT_EQ (l.rateKnob, R (255, 13, 52, 57));
    EXPECT_EQ (l.phaseKnob, R (326, 34, 52, 57));
    EXPECT_EQ (l.syncButton, R (258, 75, 46, 15));
    EXPECT_EQ (l.valueBand, R (248, 105, 137, 30));
    EXPECT_EQ (l.rateText, R (260, 111, 43, 18));
    EXPECT_EQ (l.phaseText, R (331, 111, 43, 18));
    EXPECT_EQ (panel->waveformDisplay.getBounds(), l.display);
    EXPECT_EQ (panel->getRateKnob().getName(), "Rate");
    EXPECT_EQ (panel->getPhaseKnob().getTooltip(), "Phase  :  sets the start postion of current selected waveform");

    // Tiny panels get no negative rectangle.
    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (1, 1), juce::Point<int> (3, 3), juce::Point<int> (7, 4) })
    {
        panel->setSize (size.x, size.y);
        const auto t = panel->getLayout();
        for (auto r : { t.leftColumn, t.rightColumn, t.waveButton, t.rateKnob, t.phaseKnob, t.syncButton,
                        t.display, t.valueBand, t.rateText, t.phaseText })
            EXPECT_TRUE (r.getWidth() >= 0 && r.getHeight() >= 0) << size.toString() << " " << r.toString();
    }
}

TEST_F (LfoPanelTest, SelectorRowAndDisplaySizes)
{
    QelLfo_WaveformButton selector;
    // Eight buttons of 48 make 384, which with a margin of 8 on each side fills the width of 400
    // exactly.
    selector.setSize (400, 24);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (selector.getButtonArea (i), juce::Rectangle<int> (8 + 48 * i, 1, 48, 22)) << i;
    EXPECT_EQ (selector.currentWave, 0);
    EXPECT_TRUE (selector.getWaveButton (0).getToggleState());

    QelLfo_WaveformDisp display;
    display.setSize (220, 108);
    qeltest::pumpPosted();
    // The dot radius is 0.03 of the height, 3.24 for 108, and the stroke is half of that. The halo
    // is 2.5 times as wide as the dot: 2.5 x 6.48 = 16.2.
    EXPECT_FLOAT_EQ (display.getDotRadius(), 3.24f);
    EXPECT_FLOAT_EQ (display.getStrokeWidth(), 1.62f);
    EXPECT_NEAR (display.getHaloPath().getBounds().getWidth(), 2.5f * 2.0f * 3.24f, 0.01f);
}

TEST_F (LfoPanelTest, DownOnTheSecondUnitWritesItsWaveAndTheOutlineFollowsBothWays)
{
    build (1);
    spy.clear();

    auto& down = panel->waveformButton->getWaveButton (3);
    EXPECT_EQ (down.getButtonText(), "Down");
    down.triggerClick();
    qeltest::pumpPosted();

    EXPECT_EQ (paneltest::plainValue (processor, "mod2_lfo_wave"), 3.0f);
    EXPECT_EQ (paneltest::plainValue (processor, "mod1_lfo_wave"), 0.0f);
    // Just one write may appear. An echo from the display or the selector would add a second
    // entry.
    EXPECT_EQ (spy.writtenIDs().joinIntoString (","), "mod2_lfo_wave");
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (panel->waveformButton->getWaveButton (i).getToggleState(), i == 3) << i;

    // Used after the click and again after the host's change, so both routes must give the same
    // outline: a fall from top left to bottom right, inset by 3 percent of the width and 7 percent
    // of the height.
    const auto checkDown = [this]
    {
        const auto [first, last] = ends (panel->waveformDisplay.getOutlinePath());
        EXPECT_EQ (panel->waveformDisplay.waveIndex, 3);
        EXPECT_NEAR (first.x, 0.03f * 220.0f, 1.0e-3f);
        EXPECT_NEAR (first.y, 0.07f * 108.0f, 1.0e-3f);
        EXPECT_NEAR (last.x, 0.97f * 220.0f, 1.0e-3f);
        EXPECT_NEAR (last.y, 0.93f * 108.0f, 1.0e-3f);
    };
    checkDown();

    // The lit button again changes nothing.
    spy.clear();
    down.triggerClick();
    qeltest::pumpPosted();
    EXPECT_TRUE (spy.writtenIDs().isEmpty());

    // From the host: "Tri", then "Down" again, one asynchronous update later.
    setFromHost (processor, "mod2_lfo_wave", 1.0f);
    qeltest::pumpPosted();
    EXPECT_EQ (panel->waveformDisplay.waveIndex, 1);
    EXPECT_TRUE (panel->waveformButton->getWaveButton (1).getToggleState());
    // Remembered to show that a change of waveform leaves the rate text alone.
    const auto rateText = panel->getRateText();
    setFromHost (processor, "mod2_lfo_wave", 3.0f);
    qeltest::pumpPosted();
    checkDown();
    EXPECT_EQ (panel->getRateText(), rateText);
}

TEST_F (LfoPanelTest, DotFollowsThePublishedPhaseAndLevel)
{
    QelLfo_WaveformDisp display;
    display.setSize (220, 108);
    juce::Value phase, level;
    display.setValueSource (phase);
    display.levelValue.referTo (level);
    const float w = 220.0f, h = 108.0f;

    struct Case { int wave; juce::var phase; juce::var level; float x, y; };
    // Waves other than 7 read a table with indices 0 to 511. Phase 0.5 gives 255.5, cut to 255,
    // while 0.501 reaches 256, the peak of wave 1. Phases outside 0 to 1 are clamped, and NaN or
    // text counts as 0. Wave 7 takes its position straight from the values: phase 0.4 and level
    // 0.25 give x = 0.4 w and y = 0.75 h.
    const Case cases[] {
        { 1, 0.5, {}, (0.03f + 0.94f * 255.0f / 511.0f) * w, (0.93f - 255.0f * 0.86f / 255.5f) * h },
        { 1, 0.501, {}, (0.03f + 0.94f * 256.0f / 511.0f) * w, 0.07f * h },
        { 4, 0.0, {}, 0.03f * w, 0.935f * h },
        { 0, 1.0, {}, 0.97f * w, 0.93f * h },
        { 7, 0.4, 0.25, 0.4f * w, 0.75f * h },
        { 2, 7.5, {}, 0.97f * w, (0.93f - 511.0f * 0.0016796875f) * h },     // clamped to the table
        { 2, -3.0, {}, 0.03f * w, 0.93f * h },
        { 2, std::numeric_limits<double>::quiet_NaN(), {}, 0.03f * w, 0.93f * h },
        { 2, "garbage", {}, 0.03f * w, 0.93f * h },
        { 7, std::numeric_limits<double>::infinity(), {}, 0.0f, h } };

    for (auto& c : cases)
    {
        // Setting the index directly does not rebuild anything, so the path has to be rebuilt
        // before new values are sent.
        display.waveIndex = c.wave;
        display.buildWaveIconPath();
        level = c.level;
        phase = c.phase;
        qeltest::pumpPosted();
        EXPECT_NEAR (display.getDotCentre().x, c.x, 1.0e-3f) << c.wave << " " << c.phase.toString();
        EXPECT_NEAR (display.getDotCentre().y, c.y, 1.0e-3f) << c.wave << " " << c.phase.toString();
    }

    display.waveIndex = 4;
    display.buildWaveIconPath();
    // The outline of wave 4 starts at 0.93 of the height, while its dot at phase 0 sits at 0.935,
    // as the table above expects.
    EXPECT_NEAR (ends (display.getOutlinePath()).first.y, 0.93f * h, 1.0e-3f);

    display.waveIndex = 7;
    level = 0.25;
    phase = 0.6;
    // No rebuild is requested here: the changed values alone must refresh wave 7, whose outline is
    // a level line across the full width without side margins.
    qeltest::pumpPosted();
    const auto [from, to] = ends (display.getOutlinePath());
    EXPECT_EQ (from, juce::Point<float> (0.0f, 0.75f * h));
    EXPECT_EQ (to, juce::Point<float> (w, 0.75f * h));
}

TEST_F (LfoPanelTest, PublishedDisplayValuesMoveTheDot)
{
    build (0);
    displayValue (0, 0) = 0.5;
    qeltest::pumpPosted();
    // The table holds fractions of the height, so the value is scaled by 108 to get pixels: 0.09 x
    // 108 is about 9.7.
    EXPECT_FLOAT_EQ (panel->waveformDisplay.getDotCentre().y, panel->waveformDisplay.tableValue (1, 255) * 108.0f);
    EXPECT_NEAR (panel->waveformDisplay.getDotCentre().y, 0.09f * 108.0f, 0.01f);   // the top of "Sin"
}

TEST_F (LfoPanelTest, ColourChangesCoalesceIntoOneUpdate)
{
    build (0);
    // Building the panel has already caused updates, so the count starts again from here.
    panel->asyncUpdates = 0;

    panel->setBaseColour (juce::Colour (0xff204060));
    // Follows the first colour before any message is delivered. Both requests merge into one
    // pending update, which must hand the later colour to the display, selector, knob and sync
    // button.
    panel->setBaseColour (juce::Colour (0xffc08040));
    qeltest::pumpPosted();

    EXPECT_EQ (panel->asyncUpdates, 1);
    const juce::Colour base (0xffc08040);
    EXPECT_EQ (panel->waveformDisplay.baseColour(), base);
    EXPECT_EQ (panel->waveformButton->baseColour(), base);
    EXPECT_EQ (panel->getRateKnob().findColour (juce::Slider::trackColourId), base.brighter (0.2f));
    EXPECT_EQ (panel->getSyncButton().findColour (juce::TextButton::buttonColourId), base.withAlpha ((juce::uint8) 0x26));
    EXPECT_EQ (panel->waveformButton->getWaveButton (2).findColour (juce::TextButton::buttonOnColourId), base.brighter (0.15f));
}
