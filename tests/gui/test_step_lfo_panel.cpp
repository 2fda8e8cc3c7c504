// The step-LFO panel of a modulation unit on the real processor.
#include "gui/modulation/QelStepLfo_Main.h"
#include "engine/modulation/QelModEng_StepLFO.h"
#include "panel_test_support.h"

#include <functional>
#include <set>

using paneltest::plainValue;
using paneltest::setFromHost;

namespace
{
// Fixture that holds one panel for a chosen modulation unit. Tests change parameters as the host
// would, pump the messages and compare the controls, or operate the controls and read the
// parameters. Parameter numbers in IDs count from 1, while cells, sliders and window positions
// count from 0.
struct StepLfoPanelTest : paneltest::PanelTest
{
    // Replaces the panel and binds it to the unit's parameters and to display value 2, then pumps
    // so that whatever binding posted has been delivered before the test looks. Values that should
    // already be there at binding time must be set before this call.
    void build (int unit)
    {
        unitIndex = unit;
        panel = std::make_unique<QelStepLfo_Main>();
        panel->setSize (900, 420);
        panel->attachParameters (state, unit);
        panel->setDisplayValueSource2 (displayValue (unit, 2));
        qeltest::pumpPosted();
    }

    // Builds a parameter ID: with unit 0, the suffix "_slfo_vl" and 4 it gives "mod1_slfo_vl4".
    // With n at 0 the number is left out, as for "mod1_slfo_wave".
    juce::String id (const char* suffix, int n = 0) const
    {
        auto s = "mod" + juce::String (unitIndex + 1) + suffix;
        return n > 0 ? s + juce::String (n) : s;
    }

    // Every control's shown value, keyed by the ID it should follow.
    std::map<juce::String, double> shown() const
    {
        // Six controls for each of the 16 steps plus six single ones give 96 + 6 = 102 entries.
        // Menus report their zero-based index, which equals the plain parameter value.
        std::map<juce::String, double> m;
        auto& p = *panel;
        m[id ("_slfo_wave")] = p.wavePanel.waveSlider.getValue();
        for (int i = 0; i < 16; ++i)
        {
            m[id ("_slfo_w", i + 1)] = p.stepPanel.waveSliders[i]->getValue();
            m[id ("_slfo_vl", i + 1)] = p.stepPanel.stepSliders[i]->getValue();
            m[id ("_slfo_lk", i + 1)] = p.lockPanel.cells[i]->getToggleState();
            m[id ("_slfo_m1_r", i + 1)] = p.ratePanel.menus[i]->getSelectedItemIndex();
            m[id ("_slfo_m2_r", i + 1)] = p.ratePanel.boxes[i]->getValue();
            m[id ("_slfo_on", i + 1)] = p.onOffPanel.cells[i]->getToggleState();
        }
        m[id ("_slfo_start")] = p.controlPanel.startBox.getValue();
        m[id ("_slfo_size")] = p.controlPanel.sizeBox.getValue();
        m[id ("_slfo_spd")] = p.controlPanel.speedMenu.getSelectedItemIndex();
        m[id ("_slfo_stepratemode")] = p.controlPanel.rateModeSwitch.getToggleState();
        m[id ("_slfo_swg")] = p.controlPanel.swingBox.getValue();
        return m;
    }

    // The window covers size + 1 steps from start and wraps after step 15: start 14 with size 3
    // means steps 14, 15, 0 and 1.
    void setWindow (int start, int size)
    {
        setFromHost (processor, id ("_slfo_start"), (float) start);
        setFromHost (processor, id ("_slfo_size"), (float) size);
        qeltest::pumpPosted();
    }

    // Starts at 0, so tests that set parameters before calling build already get the first unit's
    // IDs.
    int unitIndex = 0;
    std::unique_ptr<QelStepLfo_Main> panel;
};

TEST_F (StepLfoPanelTest, EachOfTheParametersMovesExactlyItsOwnControlForBothUnits)
{
    for (int unit : { 0, 1 })
    {
        build (unit);
        // One baseline serves the whole loop, which works because each parameter is put back
        // before the next is tried.
        const auto before = shown();
        ASSERT_EQ (before.size(), 102u);

        for (auto& [paramID, oldValue] : before)
        {
            auto* parameter = state.getParameter (paramID);
            ASSERT_NE (parameter, nullptr) << paramID;
            const float oldPlain = plainValue (processor, paramID);
            // Going to the far end makes the change certain to show. In a range of 0 to 15, a
            // value of 0 is sent to 15 and a value of 12 to 0.
            const auto range = parameter->getNormalisableRange();
            // A value away from the current one, inside the range.
            const float target = oldPlain > range.start + (range.end - range.start) * 0.5f ? range.start : range.end;
            setFromHost (processor, paramID, target);
            qeltest::pumpPosted();

            const auto after = shown();
            for (auto& [otherID, value] : after)
            {
                if (otherID == paramID)
                    EXPECT_NEAR (value, target, 1.0e-4) << paramID;
                else
                    EXPECT_EQ (value, before.at (otherID)) << paramID << " moved " << otherID;
            }
            setFromHost (processor, paramID, oldPlain);
            qeltest::pumpPosted();
        }
        // The panel goes before the next unit is built, so the two units' panels are not bound at
        // the same time.
        panel.reset();
    }
}

TEST_F (StepLfoPanelTest, WaveStripShowsTheStoredShapeAndFollowsTheHostWithoutWritingBack)
{
    // Set before binding, so this checks the strip's first display and not its reaction to a
    // change.
    setFromHost (processor, "mod1_slfo_wave", 0.0f);
    build (0);
    EXPECT_TRUE (panel->wavePanel.waveButtons[0]->getToggleState()) << "Sin after binding";

    spy.clear();
    setFromHost (processor, "mod1_slfo_wave", 5.0f);
    qeltest::pumpPosted();
    EXPECT_TRUE (panel->wavePanel.waveButtons[5]->getToggleState());
    EXPECT_EQ (panel->wavePanel.waveButtons[5]->getButtonText(), "Down");
    EXPECT_FALSE (panel->wavePanel.waveButtons[0]->getToggleState());
    // The list holds the host's own write. An echo from the strip would add a second entry.
    EXPECT_EQ (spy.writtenIDs(), juce::StringArray ("mod1_slfo_wave")) << "no second write";

    setFromHost (processor, "mod1_slfo_wave", 13.0f);
    qeltest::pumpPosted();
    EXPECT_TRUE (panel->wavePanel.waveButtons[13]->getToggleState());
}

TEST_F (StepLfoPanelTest, StepShapesShowAsSuffixes)
{
    build (1);
    for (int w = 0; w <= 12; ++w)
    {
        setFromHost (processor, "mod2_slfo_w4", (float) w);
        qeltest::pumpPosted();
        // The slider's text suffix carries the shape number, so this text is where a test can see
        // which shape a step has.
        EXPECT_EQ (panel->stepPanel.stepSliders[3]->getTextValueSuffix(), juce::String (w));
    }
}

TEST_F (StepLfoPanelTest, StoredWindowDimsTheStepsOutsideItFromTheStart)
{
    // Size 0 still leaves a window of one step, so step 0 stays active and the other 15 must be
    // dimmed as soon as the panel is bound.
    setFromHost (processor, "mod1_slfo_start", 0.0f);
    setFromHost (processor, "mod1_slfo_size", 0.0f);
    build (0);

    int dimmed = 0;
    for (int i = 0; i < 16; ++i)
    {
        auto* s = panel->stepPanel.stepSliders[i];
        if (std::abs (s->getAlpha() - 0.2f) < 0.01f && ! s->isEnabled())
            ++dimmed;
        // The rows around the sliders fade to 0.25, while the sliders fade to 0.2 and are disabled
        // as well.
        const float rowAlpha = i == 0 ? 1.0f : 0.25f;
        EXPECT_NEAR (panel->lockPanel.cells[i]->getAlpha(), rowAlpha, 0.01f);
        EXPECT_NEAR (panel->onOffPanel.cells[i]->getAlpha(), rowAlpha, 0.01f);
        EXPECT_NEAR (panel->ratePanel.menus[i]->getAlpha(), rowAlpha, 0.01f);
    }
    EXPECT_EQ (dimmed, 15);

    // Size 15 covers all 16 steps whatever the start, here wrapping from 9 round to 8, so nothing
    // may stay dimmed.
    setWindow (9, 15);
    for (auto* s : panel->stepPanel.stepSliders)
        EXPECT_TRUE (s->isEnabled() && s->getAlpha() == 1.0f);
}

TEST_F (StepLfoPanelTest, ResetOfTheOnOffRowReachesOnlyUnlockedWindowSteps)
{
    build (0);
    // Everything is off to begin with, so a step that is on afterwards was reached by the reset.
    for (int n = 1; n <= 16; ++n)
        setFromHost (processor, id ("_slfo_on", n), 0.0f);
    setFromHost (processor, "mod1_slfo_lk16", 1.0f);
    setWindow (14, 3);

    // A triggered click is delivered through the message queue, so nothing has happened until the
    // pump below.
    panel->controlPanel.pairs[1].getClearButton().triggerClick();
    qeltest::pumpPosted();

    for (int step = 0; step < 16; ++step)
    {
        // The window is 14, 15, 0 and 1. Step 15 is locked through lk16, so it stays off and the
        // other three come on.
        const bool expected = step == 14 || step == 0 || step == 1;
        EXPECT_EQ (plainValue (processor, id ("_slfo_on", step + 1)), expected ? 1.0f : 0.0f) << step;
    }
}

TEST_F (StepLfoPanelTest, CommandsChangeNothingWhenEveryWindowStepIsLocked)
{
    build (0);
    setFromHost (processor, "mod1_slfo_wave", 2.0f);
    // Start 3 and size 1 give steps 3 and 4, whose locks are numbers 4 and 5.
    setWindow (3, 1);
    setFromHost (processor, "mod1_slfo_lk4", 1.0f);
    setFromHost (processor, "mod1_slfo_lk5", 1.0f);
    qeltest::pumpPosted();
    // Clears the setup writes, so a single entry afterwards means that some command wrote although
    // it had no step to work on.
    spy.clear();

    for (auto& pair : panel->controlPanel.pairs)
    {
        pair.getRandomizeButton().triggerClick();
        pair.getClearButton().triggerClick();
    }
    qeltest::pumpPosted();
    EXPECT_TRUE (spy.writtenIDs().isEmpty()) << spy.writtenIDs().joinIntoString (",");
    EXPECT_TRUE (panel->wavePanel.waveButtons[2]->getToggleState()) << "strip untouched";
}

TEST_F (StepLfoPanelTest, RandomizeDrawsFromTheGeneratorInWindowOrder)
{
    build (0);
    setWindow (2, 2);
    setFromHost (processor, "mod1_slfo_wave", 4.0f);
    qeltest::pumpPosted();

    panel->random.setSeed (1234);
    // A second generator with the same seed replays the panel's draws. The panel must therefore
    // draw in the same order, with no extra draws, or the values below stop matching.
    juce::Random twin (1234);
    panel->controlPanel.pairs[0].getRandomizeButton().triggerClick();
    qeltest::pumpPosted();
    for (int step : { 2, 3, 4 })
    {
        const float value = twin.nextFloat();
        // The value is drawn before the shape, step by step. The shape is 0 to 12, which leaves
        // out 13, the strip's Lock entry.
        const int wave = twin.nextInt (13);
        EXPECT_NEAR (plainValue (processor, id ("_slfo_vl", step + 1)), value, 1.0e-6);
        EXPECT_EQ (plainValue (processor, id ("_slfo_w", step + 1)), (float) wave);
    }
    EXPECT_EQ (plainValue (processor, "mod1_slfo_wave"), 13.0f) << "strip back to Lock";

    // Both generators are seeded again, so this part does not depend on how many numbers the first
    // command used.
    panel->random.setSeed (99);
    twin.setSeed (99);
    panel->controlPanel.pairs[2].getRandomizeButton().triggerClick();
    qeltest::pumpPosted();
    for (int step : { 2, 3, 4 })
    {
        const float r = twin.nextFloat();
        EXPECT_NEAR (plainValue (processor, id ("_slfo_m2_r", step + 1)), r, 1.0e-6);
        // One draw feeds both rate modes. With r = 0.5, 0.5 * 25 + 1 = 13.5 is cut to 13 and gives
        // index 12; since r stays below 1, the result runs from 0 to 24.
        EXPECT_EQ (plainValue (processor, id ("_slfo_m1_r", step + 1)), (float) ((int) (r * 25.0f + 1.0f) - 1));
    }
    EXPECT_EQ (plainValue (processor, "mod1_slfo_m1_r6"), 0.0f) << "outside the window";
}

TEST_F (StepLfoPanelTest, ShiftRightRotatesEveryRowInsideTheWindow)
{
    build (0);
    setWindow (14, 3);   // steps 14, 15, 0, 1
    // The steps in the order they play, so that the rotation can be checked across the wrap from
    // 15 to 0.
    const int window[] = { 14, 15, 0, 1 };
    for (int k = 0; k < 4; ++k)
    {
        const int n = window[k] + 1;
        // Each window step gets its own value in every row, so a step that took from the wrong
        // neighbour would be noticed.
        setFromHost (processor, id ("_slfo_vl", n), 0.1f * (float) (k + 1));
        setFromHost (processor, id ("_slfo_w", n), (float) (k + 1));
        setFromHost (processor, id ("_slfo_m1_r", n), (float) (k + 3));
        setFromHost (processor, id ("_slfo_m2_r", n), 0.2f * (float) k);
    }
    setFromHost (processor, id ("_slfo_lk", 15), 1.0f);
    setFromHost (processor, id ("_slfo_on", 16), 0.0f);
    setFromHost (processor, id ("_slfo_vl", 3), 0.77f);   // outside
    qeltest::pumpPosted();

    panel->controlPanel.rightArrow.triggerClick();
    qeltest::pumpPosted();

    for (int k = 0; k < 4; ++k)
    {
        const int n = window[k] + 1;
        // The step that k takes its content from is the one before it, and the first takes from
        // the last: for k = 0, (0 + 3) % 4 = 3, so step 14 ends up with step 1's old value of 0.4.
        const int from = (k + 3) % 4;
        EXPECT_NEAR (plainValue (processor, id ("_slfo_vl", n)), 0.1f * (float) (from + 1), 1.0e-6) << n;
        EXPECT_EQ (plainValue (processor, id ("_slfo_w", n)), (float) (from + 1)) << n;
        EXPECT_EQ (plainValue (processor, id ("_slfo_m1_r", n)), (float) (from + 3)) << n;
        EXPECT_NEAR (plainValue (processor, id ("_slfo_m2_r", n)), 0.2f * (float) from, 1.0e-6) << n;
    }
    // Locks travel with the other rows instead of holding their step in place: the lock of step 14
    // is now on step 15.
    EXPECT_EQ (plainValue (processor, id ("_slfo_lk", 16)), 1.0f);
    EXPECT_EQ (plainValue (processor, id ("_slfo_lk", 15)), 0.0f);
    // The single off state crosses the wrap, from step 15 to step 0.
    EXPECT_EQ (plainValue (processor, id ("_slfo_on", 1)), 0.0f);
    EXPECT_EQ (plainValue (processor, id ("_slfo_on", 16)), 1.0f);
    // Step 2 lies just past the window's end and keeps its value.
    EXPECT_NEAR (plainValue (processor, id ("_slfo_vl", 3)), 0.77f, 1.0e-6);
    // The step panel keeps its own view of the locks, which must be updated by the shift as well
    // as the parameters.
    EXPECT_TRUE (panel->stepPanel.isLocked (15)) << "lock map follows the moved lock";
    EXPECT_FALSE (panel->stepPanel.isLocked (14));
}

TEST_F (StepLfoPanelTest, DraggingAcrossTheToggleRowsSwitchesARunToThePressedState)
{
    build (0);
    auto& row = panel->onOffPanel;
    auto centre = [&row] (int i) { return row.cells[i]->getBounds().getCentre().toFloat(); };

    // The pointer jumps from cell 3 to cell 5, yet cell 4 must switch too, since a fast drag skips
    // positions. The press turns cell 2 off and the rest of the run takes that state.
    paneltest::drag (row, { centre (2), centre (3), centre (5) });
    for (int step = 0; step < 16; ++step)
        EXPECT_EQ (plainValue (processor, id ("_slfo_on", step + 1)), step >= 2 && step <= 5 ? 0.0f : 1.0f) << step;

    // The cells start from different states here, so only the absence of writes shows that the
    // right button did nothing.
    spy.clear();
    paneltest::drag (row, { centre (8), centre (9) }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    paneltest::drag (panel->lockPanel, { centre (8) }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (spy.writtenIDs().isEmpty()) << "a right-press switches nothing";

    paneltest::click (panel->lockPanel, centre (6));
    EXPECT_EQ (plainValue (processor, "mod1_slfo_lk7"), 1.0f);
    EXPECT_TRUE (panel->stepPanel.isLocked (6));
}

// Only a cell takes the pointer: a press in a gap or beside the cells switches
// nothing, and a drag switches the cells it crosses on the row, none while it
// is off the row (above or below it), and no cell it passed off the row.
TEST_F (StepLfoPanelTest, TogglePressesAndDragsReachOnlyTheCellsUnderThePointer)
{
    using Stroke = std::vector<juce::Point<float>>;   // press, drags, release at the last
    // The strokes are functions of the row because their points come from the cells' bounds, which
    // exist only once a panel has been built and laid out. The same table then serves both rows.
    struct Case { const char* name; std::function<std::vector<Stroke> (QelStepLfo_ToggleRow&)> strokes; std::set<int> switched; };

    const auto centre = [] (QelStepLfo_ToggleRow& r, int i) { return r.cells[i]->getBounds().getCentre().toFloat(); };
    // The two-pixel gap right of cell i, at the row's mid height.
    const auto gap = [] (QelStepLfo_ToggleRow& r, int i) { return juce::Point<float> ((float) r.cells[i]->getRight(), 0.5f * (float) r.getHeight()); };
    // Moves a point 60 pixels off the row but keeps its x, so a test that ignored the height would
    // switch the cells underneath or above it.
    const auto above = [] (juce::Point<float> p) { return p.withY (-60.0f); };
    const auto below = [] (QelStepLfo_ToggleRow& r, juce::Point<float> p) { return p.withY ((float) r.getHeight() + 60.0f); };

    const Case cases[] {
        { "press in the gap between cells 3 and 4", [&] (auto& r) { return std::vector<Stroke> { { gap (r, 2) } }; }, {} },
        { "press on the gap's other pixel", [&] (auto& r) { return std::vector<Stroke> { { gap (r, 2).translated (1.0f, 0.0f) } }; }, {} },
        { "press left of cell 1", [&] (auto& r) { return std::vector<Stroke> { { { 0.0f, centre (r, 0).y } } }; }, {} },
        { "press right of cell 16", [&] (auto& r) { return std::vector<Stroke> { { { (float) r.getWidth() - 1.0f, centre (r, 15).y } } }; }, {} },
        { "press on cell 3", [&] (auto& r) { return std::vector<Stroke> { { centre (r, 2) } }; }, { 2 } },
        { "drag from cell 3 up and along far above the row",
          [&] (auto& r) { return std::vector<Stroke> { { centre (r, 2), above (centre (r, 2)), above (centre (r, 5)), above (centre (r, 12)) } }; }, { 2 } },
        { "drag from cell 3 down and along far below the row",
          [&] (auto& r) { return std::vector<Stroke> { { centre (r, 2), below (r, centre (r, 2)), below (r, centre (r, 12)) } }; }, { 2 } },
        { "drag out above and back in at cell 9",
          [&] (auto& r) { return std::vector<Stroke> { { centre (r, 2), above (centre (r, 2)), above (centre (r, 8)), centre (r, 8) } }; }, { 2, 8 } },
        { "fast drag along the row from cell 3 to cell 7",
          [&] (auto& r) { return std::vector<Stroke> { { centre (r, 2), centre (r, 6) } }; }, { 2, 3, 4, 5, 6 } },
        { "drag from cell 3 to the gap right of cell 5",
          [&] (auto& r) { return std::vector<Stroke> { { centre (r, 2), gap (r, 4) } }; }, { 2, 3, 4 } },
        { "drag within one gap", [&] (auto& r) { return std::vector<Stroke> { { gap (r, 6), gap (r, 6).translated (1.0f, 0.0f) } }; }, {} },
        // The cells then take the state of the last press that hit a cell.
        { "press on cell 11, then a press in a gap dragged to cell 7",
          [&] (auto& r) { return std::vector<Stroke> { { centre (r, 10) }, { gap (r, 2), centre (r, 6) } }; }, { 10, 3, 4, 5, 6 } },
    };

    for (bool lockRow : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (lockRow ? "lock row: " : "on/off row: ") + c.name);
            // Both rows go back to unlocked and on before each case, so the cells a stroke
            // switched can be read directly from the parameters.
            for (int n = 1; n <= 16; ++n)
            {
                setFromHost (processor, id ("_slfo_lk", n), 0.0f);
                setFromHost (processor, id ("_slfo_on", n), 1.0f);
            }
            // A new panel for each case also drops the state remembered from the last press, which
            // the final case of the table depends on.
            build (0);
            QelStepLfo_ToggleRow& row = lockRow ? (QelStepLfo_ToggleRow&) panel->lockPanel : panel->onOffPanel;
            // With cells of no width the strokes would hit nothing, and the cases that expect no
            // switching would pass without testing anything.
            ASSERT_GT (row.cells[0]->getWidth(), 0);

            for (const auto& stroke : c.strokes (row))
            {
                row.mouseDown (paneltest::mouseEvent (row, stroke.front()));
                for (size_t k = 1; k < stroke.size(); ++k)
                    row.mouseDrag (paneltest::mouseEvent (row, stroke[k]));
                // The release comes at the last point and carries no button modifiers, since the
                // button is up by then.
                row.mouseUp (paneltest::mouseEvent (row, stroke.back(), {}));
            }

            for (int step = 0; step < 16; ++step)
            {
                const bool switched = c.switched.count (step) > 0;
                // The rows start from opposite values, so a switched cell reads 1 on the lock row
                // and 0 on the on/off row.
                const float expected = lockRow ? (switched ? 1.0f : 0.0f) : (switched ? 0.0f : 1.0f);
                EXPECT_EQ (plainValue (processor, id (lockRow ? "_slfo_lk" : "_slfo_on", step + 1)), expected) << "step " << step + 1;
            }
        }
}

TEST_F (StepLfoPanelTest, RateModeSwitchShowsTheControlsOfTheParameterMode)
{
    build (0);
    EXPECT_TRUE (panel->ratePanel.menus[0]->isVisible());
    EXPECT_FALSE (panel->ratePanel.boxes[0]->isVisible());

    setFromHost (processor, "mod1_slfo_stepratemode", 1.0f);
    qeltest::pumpPosted();
    EXPECT_FALSE (panel->ratePanel.menus[0]->isVisible());
    // The last box is checked after the first menu, so the change has to reach both ends of the
    // row.
    EXPECT_TRUE (panel->ratePanel.boxes[15]->isVisible());

    // The switch is on after the host's change, so this click must write 0 and bring the menus
    // back.
    panel->controlPanel.rateModeSwitch.triggerClick();
    qeltest::pumpPosted();
    EXPECT_EQ (plainValue (processor, "mod1_slfo_stepratemode"), 0.0f);
    EXPECT_TRUE (panel->ratePanel.menus[15]->isVisible());
}

TEST_F (StepLfoPanelTest, TheHighlightMarksThePlayingStepAndIgnoresJunk)
{
    build (1);
    auto& row = panel->stepPanel;
    struct Case { juce::var shown; int step; };
    // The order matters: -1 is expected to leave the highlight on step 5 from the case before it.
    // The value 40 is held to the last step, and text that is not a number counts as 0.
    const Case cases[] = { { 5, 5 }, { -1, 5 }, { 40, 15 }, { "junk", 0 }, { 7, 7 } };
    for (auto& c : cases)
    {
        displayValue (1, 2) = c.shown;
        qeltest::pumpPosted();
        EXPECT_EQ (row.highlight.getBounds(), row.stepSliders[c.step]->getBounds()) << c.shown.toString();
    }
}

TEST_F (StepLfoPanelTest, StripAndRowsLayOutTheirWorkedSizes)
{
    build (0);
    struct Case { int width; int firstX, buttonWidth; };
    // Fourteen buttons of 10 fill 140 exactly. At 145 the 5 spare pixels are halved and cut to 2,
    // so the bar runs from 2 to 142.
    for (auto c : { Case { 140, 0, 10 }, Case { 145, 2, 10 } })
    {
        panel->wavePanel.setSize (c.width, 20);
        EXPECT_EQ (panel->wavePanel.waveButtons[0]->getBounds(), juce::Rectangle<int> (c.firstX, 0, c.buttonWidth, 20));
        EXPECT_EQ (panel->wavePanel.waveButtons[13]->getRight(), c.firstX + 14 * c.buttonWidth);
    }

    // The fourteen buttons read as one segmented bar on an opaque strip.
    using B = juce::Button;
    EXPECT_TRUE (panel->wavePanel.isOpaque());
    // The end buttons connect on their inner side only, and the twelve between them on both sides.
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ (panel->wavePanel.waveButtons[i]->getConnectedEdgeFlags(),
                   i == 0 ? B::ConnectedOnRight : i == 13 ? B::ConnectedOnLeft : B::ConnectedOnLeft | B::ConnectedOnRight) << i;

    auto& p = *panel;
    // The rows hold controls of different types, so each lambda returns a plain component pointer
    // and a single loop can check them all. The rate panel appears twice because its menus and
    // boxes share the same places.
    const std::vector<std::pair<juce::Component*, std::function<juce::Component* (int)>>> rows {
        { &p.lockPanel, [&p] (int i) { return (juce::Component*) p.lockPanel.cells[i]; } },
        { &p.onOffPanel, [&p] (int i) { return (juce::Component*) p.onOffPanel.cells[i]; } },
        { &p.stepPanel, [&p] (int i) { return (juce::Component*) p.stepPanel.stepSliders[i]; } },
        { &p.ratePanel, [&p] (int i) { return (juce::Component*) p.ratePanel.menus[i]; } },
        { &p.ratePanel, [&p] (int i) { return (juce::Component*) p.ratePanel.boxes[i]; } },
    };
    for (auto& [row, cell] : rows)
    {
        // Each step gets 100 / 16 = 6 pixels, 4 for the cell and 2 for the gap. The last cell
        // spans 93 to 97, which leaves 3 pixels at both ends.
        row->setSize (100, 12);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ (cell (i)->getBounds(), juce::Rectangle<int> (3 + 6 * i, 0, 4, 12)) << i;
    }

    // A row too narrow for cells takes no press.
    panel->onOffPanel.setSize (15, 12);
    spy.clear();
    paneltest::click (panel->onOffPanel, { 5.0f, 5.0f });
    EXPECT_TRUE (spy.writtenIDs().isEmpty());
}

// "n/d" plays d/n steps per bar, "T" at 1.5 times, "D" at 0.67 times.
void expectItemNamesRow (const juce::String& text, const QelModEng_StepLFO::RateRow& row)
{
    // The suffix is taken off before the numbers are read. "1/8T" leaves "1/8", which means 8
    // steps per bar, and the factor of 1.5 comes from the T in the full text.
    const auto fraction = text.trimCharactersAtEnd ("TD");
    const float n = (float) fraction.upToFirstOccurrenceOf ("/", false, false).getIntValue();
    const float d = (float) fraction.fromFirstOccurrenceOf ("/", false, false).getIntValue();
    const float factor = text.endsWith ("T") ? 1.5f : text.endsWith ("D") ? QelModEng_StepLFO::dottedFactor : 1.0f;
    EXPECT_FLOAT_EQ (row.stepsPerBar, d / n) << text;
    EXPECT_FLOAT_EQ (row.factor, factor) << text;
}

TEST_F (StepLfoPanelTest, EverySpeedAndRateItemNamesTheRowTheEnginePlays)
{
    build (0);
    auto& speed = panel->controlPanel.speedMenu;
    // The speed menu has one item fewer than the rate menu, whose first entry is "Slave". Speed
    // items therefore match engine rows from 0, and rate items from 1.
    ASSERT_EQ (speed.getNumItems(), 25);
    for (int k = 0; k < 25; ++k)
        expectItemNamesRow (speed.getItemText (k), QelModEng_StepLFO::speedRow (k));

    auto& rate = *panel->ratePanel.menus[0];
    ASSERT_EQ (rate.getNumItems(), 26);
    EXPECT_EQ (rate.getItemText (0), "Slave");
    // Item 0 names no fraction, so it has no row to compare and the loop starts at 1.
    for (int k = 1; k < 26; ++k)
        expectItemNamesRow (rate.getItemText (k), QelModEng_StepLFO::modeOneRateRow (k));
}

TEST_F (StepLfoPanelTest, PaintsIntoAnImage)
{
    build (0);
    setFromHost (processor, "mod1_slfo_wave", 2.0f);
    for (int n = 1; n <= 16; ++n)
    {
        // Keeps the values between 0.05 and 0.95, so the picture shows bars of different heights
        // that stay clear of the edges.
        setFromHost (processor, id ("_slfo_vl", n), 0.5f + 0.45f * std::sin ((float) n * 0.7f));
        setFromHost (processor, id ("_slfo_w", n), (float) ((n - 1) % 13));
    }
    setFromHost (processor, "mod1_slfo_lk3", 1.0f);
    setFromHost (processor, "mod1_slfo_on5", 0.0f);
    // The window covers steps 0 to 11, so the last four are painted dimmed. With the lock, the off
    // step and the highlight set here, one picture holds all of these states.
    setWindow (0, 11);
    displayValue (0, 2) = 4;
    qeltest::pumpPosted();

    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("qel_step_lfo_panel.png");
    const auto image = paneltest::paintToImage (*panel, file);
    EXPECT_EQ (image.getWidth(), 900);
    EXPECT_TRUE (file.existsAsFile());
}
} // namespace

namespace
{
// Sends pointer events straight to the step row. As there is no real mouse, the row's idea of a
// held button and its modifiers is set through its test members. They start as a left press, and a
// test that uses other keys must change them to agree with its events.
struct StepRowMouseTest : StepLfoPanelTest
{
    void SetUp() override
    {
        build (0);
        row().pointerHeldForTest = true;
        row().modifiersForTest = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    }

    QelStepLfo_StepPanel& row() { return panel->stepPanel; }

    // A press at x (row coordinates) and y giving the value 1 - y / h.
    void pressAt (int x, float value, juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
    {
        // Values grow upwards: 0.75 lands a quarter of the height below the top. Checks allow 0.02
        // because of the row's limited height in pixels.
        const float y = (1.0f - value) * (float) row().getHeight();
        row().mouseDown (paneltest::mouseEvent (row(), { (float) x, y }, mods));
    }

    float stepValue (int step) { return plainValue (processor, id ("_slfo_vl", step + 1)); }
    float stepShape (int step) { return plainValue (processor, id ("_slfo_w", step + 1)); }
};

TEST_F (StepRowMouseTest, PressesPickTheStepUnderThePointer)
{
    auto& s = row().stepSliders;
    struct Case { int x; int step; };
    const Case cases[] = {
        { -20, 0 },                                  // left of step 1
        { row().getWidth() + 20, 15 },               // right of step 16
        { s[2]->getRight() + 1, 3 },                 // gap between steps 3 and 4
        { s[9]->getBounds().getCentreX(), 9 },
    };
    for (auto& c : cases)
    {
        // Starts the step at 0, so that 0.75 can only come from this press.
        setFromHost (processor, id ("_slfo_vl", c.step + 1), 0.0f);
        qeltest::pumpPosted();
        pressAt (c.x, 0.75f);
        EXPECT_NEAR (stepValue (c.step), 0.75f, 0.02f) << "x " << c.x;
    }
}

TEST_F (StepRowMouseTest, ADragWithAShapeChosenShapesEveryUnlockedStepItPasses)
{
    setFromHost (processor, "mod1_slfo_wave", 2.0f);   // "Tri"
    setFromHost (processor, "mod1_slfo_lk4", 1.0f);    // step index 3
    setFromHost (processor, "mod1_slfo_w4", 7.0f);
    qeltest::pumpPosted();

    for (int step = 1; step <= 5; ++step)
    {
        const int x = row().stepSliders[step]->getBounds().getCentreX();
        // Drags are sent without a press before them, so each one must find its own step from the
        // pointer position.
        row().mouseDrag (paneltest::mouseEvent (row(), { (float) x, 0.5f * (float) row().getHeight() }));
    }
    for (int step = 0; step < 16; ++step)
    {
        const bool passed = step >= 1 && step <= 5;
        // A lock protects the shape but not the height: step 3 keeps shape 7, yet takes the value
        // 0.5 like its neighbours.
        EXPECT_EQ (stepShape (step), step == 3 ? 7.0f : (passed ? 2.0f : 0.0f)) << step;
        EXPECT_NEAR (stepValue (step), passed ? 0.5f : 0.0f, 0.02f) << step;
    }
    EXPECT_EQ (row().stepSliders[2]->getTextValueSuffix(), "2");
}

TEST_F (StepRowMouseTest, ADisabledStepTakesTheShapeButNotTheValue)
{
    // The window covers steps 0 to 3, which puts step 8 outside it and disables its slider.
    setWindow (0, 3);
    setFromHost (processor, "mod1_slfo_wave", 4.0f);
    qeltest::pumpPosted();
    pressAt (row().stepSliders[8]->getBounds().getCentreX(), 0.9f);
    EXPECT_EQ (stepShape (8), 4.0f);
    EXPECT_EQ (stepValue (8), 0.0f);
}

TEST_F (StepRowMouseTest, AnAltPressDrawsAndAPlainMoveSetsNothing)
{
    const juce::ModifierKeys alt (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    row().modifiersForTest = alt;
    pressAt (row().stepSliders[6]->getBounds().getCentreX(), 0.6f, alt);
    EXPECT_NEAR (stepValue (6), 0.6f, 0.02f);

    row().pointerHeldForTest = false;
    row().modifiersForTest = juce::ModifierKeys();
    // At y = 2 a move that drew would set step 7 close to 1, so a value still at 0 shows that the
    // move was ignored.
    row().mouseMove (paneltest::mouseEvent (row(), { (float) row().stepSliders[7]->getBounds().getCentreX(), 2.0f }, {}));
    EXPECT_EQ (stepValue (7), 0.0f);
}

TEST_F (StepRowMouseTest, ARightPressOpensTheShapePopupAndSwitchesTheStripToLock)
{
    // Gives the panel a parent of the same size for this test, as it has none when built by the
    // fixture.
    juce::Component top;
    top.setSize (900, 420);
    top.addAndMakeVisible (*panel);
    setFromHost (processor, "mod1_slfo_wave", 3.0f);
    qeltest::pumpPosted();

    for (int step : { 4, 15 })
    {
        const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
        // The row's own modifiers are changed together with the event's, so that both describe a
        // right press.
        row().modifiersForTest = right;
        spy.clear();
        pressAt (row().stepSliders[step]->getBounds().getCentreX(), 0.3f, right);
        qeltest::pumpPosted();
        EXPECT_EQ (row().popupStep, step);
        // The strip moves to Lock, away from the shape 3 chosen in the setup.
        EXPECT_EQ (plainValue (processor, "mod1_slfo_wave"), 13.0f);
        EXPECT_EQ (stepValue (step), 0.0f) << "the press sets no value";

        // While the popup step is set, a press on another step only clears it.
        row().modifiersForTest = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        // Uses a neighbouring step, 5 beside 4 and 14 beside 15. This press is used up by clearing
        // the popup step, so the neighbour's value stays at 0 instead of becoming 0.8.
        pressAt (row().stepSliders[step == 4 ? 5 : 14]->getBounds().getCentreX(), 0.8f);
        EXPECT_EQ (row().popupStep, -1);
        EXPECT_EQ (stepValue (step == 4 ? 5 : 14), 0.0f);
    }

    // The parent is a local that is destroyed before the fixture's panel, so the panel is taken
    // out of it first.
    top.removeChildComponent (panel.get());
}
} // namespace
