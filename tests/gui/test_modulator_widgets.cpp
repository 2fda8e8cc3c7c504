// The widgets the step editors share: mouse routing of the slider rows, the
// pop-up wave selector, the wave-shape icons and the randomize/clear pair.
#include "gui/modulation/MultiSlider_MouseCover.h"
#include "gui/modulation/QelMod_RndRstButton.h"
#include "gui/modulation/WaveShapeIconPath.h"
#include "gui/modulation/qelModulator_PopupWaveSelector.h"
#include "panel_test_support.h"

using paneltest::mouseEvent;

namespace
{
// A step editor that records where each event went; the live modifier state
// is set by the test.
struct RecordingCover : MultiSlider_MouseCover
{
    // The overrides note the route and do not pass the event on, so `calls` shows just the base
    // class's decision.
    void showPopup (const juce::MouseEvent&) override { calls.add ("popup"); }
    void forwardMouseToSliderAt (const juce::MouseEvent&) override { calls.add ("slider"); }
    void forwardMouseWheel (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { calls.add ("wheel"); }

    // The base class asks this for the buttons and keys held now; the override puts liveModifiers
    // in place of the real keyboard and mouse.
    juce::ModifierKeys currentModifiers() const override { return liveModifiers; }

    juce::ModifierKeys liveModifiers;
    juce::StringArray calls;
};

// Flattens a path into its coordinates in drawing order. A move or line gives one point, a
// quadratic two: control point, then end point. With `kinds`, the element letters are collected
// alongside, so "MQ" goes with three points.
std::vector<juce::Point<float>> pointsOf (const juce::Path& path, juce::StringArray* kinds = nullptr)
{
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (path); it.next();)
    {
        using E = juce::Path::Iterator::PathElementType;
        if (kinds != nullptr)
            kinds->add (it.elementType == E::startNewSubPath ? "M" : it.elementType == E::lineTo ? "L"
                        : it.elementType == E::quadraticTo ? "Q" : "other");
        if (it.elementType == E::quadraticTo)
            points.push_back ({ it.x1, it.y1 });
        points.push_back (it.elementType == E::quadraticTo ? juce::Point<float> (it.x2, it.y2) : juce::Point<float> (it.x1, it.y1));
    }
    return points;
}
} // namespace

TEST (ModulatorWidgets, MouseCoverRoutesByTheLiveModifiersNotTheEvent)
{
    using M = juce::ModifierKeys;
    RecordingCover cover;
    cover.setSize (100, 40);
    // Says left button throughout. The expected routes vary with liveModifiers alone, so a route
    // taken from the event would fail the first two cases.
    const auto e = mouseEvent (cover, { 10.0f, 10.0f }, M (M::leftButtonModifier));

    struct Case { int live; const char* expected; };
    const Case downCases[] { { M::rightButtonModifier, "popup" },
                             { M::leftButtonModifier | M::ctrlModifier, "popup" },
                             { M::leftButtonModifier, "slider" },
                             { M::leftButtonModifier | M::shiftModifier, "slider" } };
    for (auto c : downCases)
    {
        cover.calls.clear();
        cover.liveModifiers = M (c.live);
        cover.mouseDown (e);
        EXPECT_EQ (cover.calls.joinIntoString (","), c.expected) << c.live;
    }

    cover.calls.clear();
    // The right button is held live here, yet nothing opens the pop-up: that choice belongs to the
    // press. Move, enter, exit, drag and release reach the slider, and the wheel has a route of
    // its own.
    cover.liveModifiers = M (M::rightButtonModifier);
    cover.mouseMove (e);
    cover.mouseEnter (e);
    cover.mouseExit (e);
    cover.mouseDrag (e);
    cover.mouseUp (e);
    cover.mouseWheelMove (e, {});
    EXPECT_EQ (cover.calls.joinIntoString (","), "slider,slider,slider,slider,slider,wheel");
}

TEST (ModulatorWidgets, PopupSelectorLightsTheStepShapeAndWritesOnlyAChange)
{
    juce::Slider stepSlider, stepShapeSlider;
    // The step slider carries its shape as text in its value suffix, the shape slider as a number.
    // Both start at 5, matching showShape below.
    stepSlider.setTextValueSuffix ("5");
    stepShapeSlider.setRange (0.0, 12.0, 1.0);
    stepShapeSlider.setValue (5.0, juce::dontSendNotification);
    int shapeChanges = 0;
    stepShapeSlider.onValueChange = [&] { ++shapeChanges; };

    qelModulator_PopupWaveSelector selector;
    selector.setSize (130, 20);
    selector.showShape (5);
    selector.setTargets (&stepSlider, &stepShapeSlider);
    qeltest::pumpPosted();

    EXPECT_TRUE (selector.getShapeButton (5).getToggleState());
    EXPECT_EQ (selector.getShapeButton (5).getButtonText(), "Down");
    EXPECT_EQ (selector.getSelectedShape(), 5);

    // triggerClick posts the click, so it takes effect in the pump. Choosing the lit shape leaves
    // both targets as they are.
    selector.getShapeButton (5).triggerClick();   // the lit one again
    qeltest::pumpPosted();
    EXPECT_EQ (stepSlider.getTextValueSuffix(), "5");
    EXPECT_EQ (shapeChanges, 0);

    // One choice reaches both targets, as "2" and 2.0, with a single change callback, and lighting
    // 2 puts 5 out.
    selector.getShapeButton (2).triggerClick();   // "Tri"
    qeltest::pumpPosted();
    EXPECT_EQ (stepSlider.getTextValueSuffix(), "2");
    EXPECT_EQ (stepShapeSlider.getValue(), 2.0);
    EXPECT_EQ (shapeChanges, 1);
    EXPECT_FALSE (selector.getShapeButton (5).getToggleState());
}

TEST (ModulatorWidgets, PopupSelectorOpensOnLimitedShapesAndSkipsDeletedTargets)
{
    // Shapes run from 0 to 12, so -4 opens on 0 and 40 on 12.
    const std::pair<int, int> openCases[] { { -4, 0 }, { 0, 0 }, { 12, 12 }, { 40, 12 } };
    for (auto [asked, lit] : openCases)
    {
        qelModulator_PopupWaveSelector selector;
        selector.showShape (asked);
        qeltest::pumpPosted();
        EXPECT_TRUE (selector.getShapeButton (lit).getToggleState()) << asked;
    }

    qelModulator_PopupWaveSelector selector;
    {
        // The sliders die at the end of this block while the selector lives on. The click on 7
        // must pass over the dead targets yet still change the selection.
        juce::Slider stepSlider, stepShapeSlider;
        selector.setTargets (&stepSlider, &stepShapeSlider);
    }   // the step panel closed, the box stayed
    selector.getShapeButton (7).triggerClick();
    qeltest::pumpPosted();
    EXPECT_EQ (selector.getSelectedShape(), 7);

    qelModulator_PopupWaveSelector untargeted;
    untargeted.getShapeButton (3).triggerClick();
    qeltest::pumpPosted();
    EXPECT_EQ (untargeted.getSelectedShape(), 3);
}

TEST (ModulatorWidgets, PopupSelectorCellsAreCentredThirteenths)
{
    // A cell is the width divided by 13, cut to whole pixels, and the rest is split between both
    // sides: 140 gives 10 with 10 left over, so x starts at 5. Below 13 pixels the cells are
    // empty, and a width of 12 starts at 6.
    const std::tuple<int, int, int> cases[] { { 130, 10, 0 }, { 140, 10, 5 }, { 12, 0, 6 }, { 0, 0, 0 } };

    for (auto [width, cell, x0] : cases)
    {
        qelModulator_PopupWaveSelector selector;
        selector.setSize (width, 20);
        EXPECT_EQ (selector.getShapeCell (0), juce::Rectangle<int> (x0, 0, cell, 20)) << width;
        EXPECT_EQ (selector.getShapeCell (12).getX(), x0 + 12 * cell) << width;
    }
}

TEST (ModulatorWidgets, RandomizeClearPairLayoutAndIDs)
{
    struct Case { int width; juce::Rectangle<int> r, c; };
    // The numbers fit cuts at 48% and 53% of the width, with the clear button running to the right
    // edge: for 10, 4.8 is cut to 4 and 5.3 to 5, leaving a width of 5. Width 0 gives empty
    // buttons, not negative ones.
    const Case cases[] { { 100, { 0, 0, 48, 16 }, { 53, 0, 47, 16 } },
                         { 10, { 0, 0, 4, 16 }, { 5, 0, 5, 16 } },
                         { 0, { 0, 0, 0, 16 }, { 0, 0, 0, 16 } } };

    for (auto& c : cases)
    {
        QelMod_RndRstButton pair;
        pair.setSize (c.width, 16);
        EXPECT_EQ (pair.getRandomizeButton().getBounds(), c.r) << c.width;
        EXPECT_EQ (pair.getClearButton().getBounds(), c.c) << c.width;
    }

    struct Listener : juce::Button::Listener
    {
        void buttonClicked (juce::Button* b) override { ids.add (b->getComponentID()); }
        juce::StringArray ids;
    } listener;

    QelMod_RndRstButton pair;
    // The two buttons put rnd_ and rst_ in front of the shared name, which is how one listener
    // tells them apart.
    pair.setRndRstButtonIDs (&listener, "stepval");
    pair.getRandomizeButton().triggerClick();
    pair.getClearButton().triggerClick();
    qeltest::pumpPosted();
    EXPECT_EQ (listener.ids.joinIntoString (","), "rnd_stepval,rst_stepval");
    EXPECT_EQ (pair.getRandomizeButton().getTooltip(), "Randomize  :   randomize target param velues");
}

TEST (ModulatorWidgets, WaveShapeIcons)
{
    const juce::Rectangle<float> box (0.0f, 0.0f, 100.0f, 100.0f);

    juce::Path sine;
    juce::StringArray kinds;
    buildWaveShapeIconPath (sine, box, 0);
    const auto sinePoints = pointsOf (sine, &kinds);
    EXPECT_EQ (kinds.joinIntoString (""), "MQ");
    ASSERT_EQ (sinePoints.size(), 3u);
    EXPECT_EQ (sinePoints[0], juce::Point<float> (0.0f, 93.0f));
    EXPECT_NEAR (sinePoints[1].x, 50.0f, 1.0e-4f);
    // The control point lies above the box, but the curve does not reach it: halfway along, y is
    // 0.25 * 93 - 0.5 * 60 + 0.25 * 93 = 16.5, inside the box.
    EXPECT_NEAR (sinePoints[1].y, -60.0f, 1.0e-4f);
    EXPECT_EQ (sinePoints[2], juce::Point<float> (100.0f, 93.0f));

    // "RectDown" is "RectUp" mirrored top to bottom, in a box that is not at the origin.
    const juce::Rectangle<float> offsetBox (10.0f, 20.0f, 40.0f, 30.0f);
    juce::Path rectUp, rectDown;
    buildWaveShapeIconPath (rectUp, offsetBox, 10);
    buildWaveShapeIconPath (rectDown, offsetBox, 11);
    const auto up = pointsOf (rectUp), down = pointsOf (rectDown);
    ASSERT_EQ (up.size(), 4u);
    ASSERT_EQ (down.size(), up.size());
    for (size_t i = 0; i < up.size(); ++i)
    {
        EXPECT_FLOAT_EQ (down[i].x, up[i].x) << i;
        // Mirroring inside the box turns y into top + bottom - y, here 70 - y, so a point at 20
        // lands on 50. With a box at the origin, a mirror that forgot the top would go unnoticed.
        EXPECT_NEAR (down[i].y, offsetBox.getY() + offsetBox.getBottom() - up[i].y, 1.0e-4f) << i;
    }

    // Outside 0..13 the path is left as it was; an empty box gives no NaN.
    juce::Path kept = rectUp;
    // `kept` starts with content, since an empty path could not show that a refused shape leaves
    // it alone.
    buildWaveShapeIconPath (kept, box, 14);
    buildWaveShapeIconPath (kept, box, -1);
    EXPECT_EQ (pointsOf (kept), up);

    for (int shape = 0; shape <= 13; ++shape)
    {
        juce::Path p;
        // The default rectangle is 0 by 0, where scaling by a ratio of its sides would be 0 / 0.
        buildWaveShapeIconPath (p, {}, shape);
        for (auto point : pointsOf (p))
            EXPECT_TRUE (std::isfinite (point.x) && std::isfinite (point.y)) << shape;
    }
}
