/*
 * Pins the pixel layout of the row panels. Each test sets a size and compares the rectangles a
 * panel has stored, and the bounds of its child components, with fixed numbers; very small sizes
 * must give empty rectangles, not negative ones. Three tests also overwrite a stored rectangle and
 * call resized() at an unchanged size: the overwritten value has to survive, because the layout is
 * computed anew only when the size changes.
 */
#include "rows_test_support.h"

#include "gui/rows/QelTrivexv2_SEQ_Row23PanelMain.h"
#include "gui/rows/QelTrivexv2_SEQ_Row23StepPanel.h"
#include "gui/rows/QelTrivexv2_SEQ_Row1StepPanel.h"
#include "gui/rows/QelTrivexv2_SEQ_Row1VGPSliderPanel.h"
#include "gui/rows/QelTrivexv2_SEQ_SeqDirPanel.h"

using namespace rowstest;
namespace
{
using R = juce::Rectangle<int>;

struct RowsLayout : RowsTest {};

// The first point of each sub-path and the last point of the path.
std::vector<juce::Point<float>> pathPoints (const juce::Path& path)
{
    // Collects one point per path element: for a start or a line the iterator holds the target in
    // x1 and y1, so two separate lines give four points. For a curve this would be a control
    // point, so the helper suits straight lines only.
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (path); it.next();)
        points.push_back ({ it.x1, it.y1 });
    return points;
}
} // namespace

TEST_F (RowsLayout, ValueRowAt880x115)
{
    QelTrivexv2_SEQ_Row23PanelMain panel (tree(), processor.engine->getRow (1)->getStepPositionValue(), 0);
    panel.setSize (880, 115);

    EXPECT_EQ (panel.headerArea, R (0, 0, 158, 115));
    EXPECT_EQ (panel.titleBounds, R (42, 8, 44, 19));
    EXPECT_EQ (panel.powerButtonBounds, R (20, 10, 15, 15));
    EXPECT_EQ (panel.colourButtonBounds, R (141, 4, 12, 12));
    EXPECT_EQ (panel.curveMenuBounds, R (93, 9, 40, 17));
    EXPECT_EQ (panel.directionBounds, R (9, 34, 140, 15));
    EXPECT_EQ (panel.speedMenuBounds, R (8, 56, 43, 13));
    EXPECT_EQ (panel.startBoxBounds, R (58, 56, 43, 13));
    EXPECT_EQ (panel.sizeBoxBounds, R (108, 56, 43, 13));
    EXPECT_EQ (panel.toolSelectorBounds, R (15, 76, 128, 12));
    EXPECT_EQ (panel.toolPanelBounds, R (4, 92, 149, 22));
    EXPECT_EQ (panel.stepArea, R (163, 2, 711, 111));

    // Columns overhang the step area by 4 pixels each side: (711 - 719) / 2
    // truncates towards zero.
    ASSERT_EQ (panel.stepPanelBounds.getNumRectangles(), 16);
    ASSERT_EQ (panel.ledBounds.getNumRectangles(), 16);
    for (int k = 0; k < 16; ++k)
    {
        // Columns are 44 wide with a gap of 1, so 16 of them take 16 * 45 - 1 = 719 pixels. The
        // first starts at 163 - 4 = 159 and the last ends at 834 + 44 = 878. A light of 34 is
        // centred in its column, (44 - 34) / 2 = 5 pixels in.
        EXPECT_EQ (panel.stepPanelBounds.getRectangle (k), R (159 + 45 * k, 14, 44, 100)) << k;
        EXPECT_EQ (panel.ledBounds.getRectangle (k), R (164 + 45 * k, 10, 34, 3)) << k;
        EXPECT_EQ (panel.getStepPanel (k)->getBounds(), R (159 + 45 * k, 14, 44, 100));
        EXPECT_EQ (panel.getStepLed (k).getBounds(), R (164 + 45 * k, 10, 34, 3));
    }

    const auto sep = pathPoints (panel.toolSeparator);
    // Two strokes with a gap between x 14 and 144, which leaves room for the tool selector at 15
    // to 143. Their y of 82 is the selector's middle, 76 + 12 / 2.
    const std::vector<juce::Point<float>> expected { { 0, 82 }, { 14, 82 }, { 144, 82 }, { 158, 82 } };
    EXPECT_EQ (sep, expected);
    const auto header = pathPoints (panel.headerSeparator);
    const std::vector<juce::Point<float>> expectedHeader { { 158, 0 }, { 158, 115 } };
    EXPECT_EQ (header, expectedHeader);

    EXPECT_EQ (panel.getDirectionPanel()->getBounds(), R (9, 34, 140, 15));
    EXPECT_EQ (panel.getDirectionPanel()->getDirectionButton (0).getBounds(), R (1, 0, 23, 15));
    EXPECT_EQ (panel.getCurveMenu().getBounds(), R (93, 9, 40, 17));
    EXPECT_EQ (panel.getColourButton().getBounds(), R (141, 4, 12, 12));

    panel.titleBounds = R (1, 1, 1, 1);
    panel.resized();   // same size: nothing recomputed
    EXPECT_EQ (panel.titleBounds, R (1, 1, 1, 1));
}

TEST_F (RowsLayout, ValueRowTooSmallStoresNoStepRectangles)
{
    QelTrivexv2_SEQ_Row23PanelMain panel (tree(), processor.engine->getRow (1)->getStepPositionValue(), 0);
    for (auto [w, h] : { std::pair { 1, 1 }, { 20, 3 }, { 3, 200 } })
    {
        panel.setSize (w, h);
        // A juce::RectangleList keeps no empty rectangles, so code that looks up a step by index
        // has to expect an empty list at such sizes.
        EXPECT_TRUE (panel.stepPanelBounds.isEmpty()) << w << "x" << h;
        EXPECT_TRUE (panel.ledBounds.isEmpty());
        for (auto* r : { &panel.titleBounds, &panel.curveMenuBounds, &panel.directionBounds, &panel.toolPanelBounds,
                         &panel.toolSelectorBounds, &panel.stepArea, &panel.speedMenuBounds })
        {
            EXPECT_GE (r->getWidth(), 0);
            EXPECT_GE (r->getHeight(), 0);
        }
    }
}

TEST_F (RowsLayout, ValueStepPanel)
{
    QelTrivexv2_SEQ_Row23StepPanel step (tree(), 2, 0);
    EXPECT_EQ (step.valueKnobBounds, R());   // only ever 0 x 0: nothing computed

    struct Case { int w, h; R knob, label, onOff, lock; };
    // In the first case the label and the lock share a line: the label covers x 3 to 26 and the
    // lock 27 to 39. The on/off button has the line below, from y 73. The second case is too small
    // for the margins, and extents stop at 0.
    const Case cases[] = {
        { 40, 120, { 1, 5, 38, 41 }, { 3, 50, 23, 14 }, { 3, 73, 34, 19 }, { 27, 50, 12, 14 } },
        { 2, 10,   { 1, 3, 0, 0 },   { 0, 4, 0, 1 },    { 2, 6, 0, 1 },    { 1, 4, 0, 1 } },
    };
    for (const auto& c : cases)
    {
        step.setSize (c.w, c.h);
        EXPECT_EQ (step.valueKnobBounds, c.knob) << c.w;
        EXPECT_EQ (step.valueLabelBounds, c.label) << c.w;
        EXPECT_EQ (step.onOffButtonBounds, c.onOff) << c.w;
        EXPECT_EQ (step.lockButtonBounds, c.lock) << c.w;
        EXPECT_EQ (step.getLockButton().getBounds(), c.lock);
    }

    // An unchanged size recomputes nothing.
    step.valueKnobBounds = R (7, 7, 7, 7);
    step.resized();
    EXPECT_EQ (step.valueKnobBounds, R (7, 7, 7, 7));
    // The child has moved to the overwritten rectangle, so resized() still places the children
    // from the stored values and skips only the computing.
    EXPECT_EQ (step.getValueKnob().getBounds(), R (7, 7, 7, 7));
}

TEST_F (RowsLayout, NoteStepColumn)
{
    QelTrivexv2_SEQ_Row1StepPanel column (tree(), 0, nullptr, processor.sharedScaleState);
    EXPECT_EQ (column.pitchKnobBounds, R());

    struct Case { int w, h; R knob, label, lock, oct, slur, mute, vgp; };
    // At 44 x 170 the parts stack downwards: knob at y 3 to 48, label and lock 49 to 61, octave 66
    // to 75, slur 80 to 91, mute 94 to 105, and the slider panel 110 to 169. At 2 x 10 just the
    // slider panel keeps a pixel of height.
    const Case cases[] = {
        { 44, 170, { 1, 3, 42, 45 }, { 4, 49, 23, 12 }, { 28, 49, 15, 12 }, { 4, 66, 36, 9 },
                   { 5, 80, 34, 11 }, { 5, 94, 34, 11 }, { 4, 110, 36, 59 } },
        { 2, 10,   { 1, 3, 0, 0 },   { 0, 4, 0, 0 },    { 1, 4, 0, 0 },    { 2, 5, 0, 0 },
                   { 3, 6, 0, 0 },   { 3, 7, 0, 0 },    { 2, 8, 0, 1 } },
    };
    for (const auto& c : cases)
    {
        column.setSize (c.w, c.h);
        EXPECT_EQ (column.pitchKnobBounds, c.knob) << c.w;
        EXPECT_EQ (column.pitchLabelBounds, c.label) << c.w;
        EXPECT_EQ (column.lockButtonBounds, c.lock) << c.w;
        EXPECT_EQ (column.octaveSliderBounds, c.oct) << c.w;
        EXPECT_EQ (column.slurButtonBounds, c.slur) << c.w;
        EXPECT_EQ (column.muteButtonBounds, c.mute) << c.w;
        EXPECT_EQ (column.vgpPanelBounds, c.vgp) << c.w;
        EXPECT_EQ (column.getVgpPanel()->getBounds(), c.vgp);
    }

    column.pitchKnobBounds = R (7, 7, 7, 7);
    column.resized();
    EXPECT_EQ (column.pitchKnobBounds, R (7, 7, 7, 7));
}

TEST_F (RowsLayout, VelocityGateProbabilityPanel)
{
    QelTrivexv2_SEQ_Row1VGPSliderPanel vgp;
    EXPECT_EQ (vgp.sliderBounds[0], R());

    vgp.setSize (36, 59);
    // Sliders are 10 wide with a gap of 1, so they start at 2 + 11 * i: 2, 13 and 24.
    const R sliders[] = { { 2, 1, 10, 48 }, { 13, 1, 10, 48 }, { 24, 1, 10, 48 } };
    const R captions[] = { { 2, 52, 10, 7 }, { 13, 52, 10, 7 }, { 24, 52, 10, 7 } };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (vgp.sliderBounds[i], sliders[i]);
        EXPECT_EQ (vgp.captionBounds[i], captions[i]);
    }
    EXPECT_EQ (vgp.gateSlider.getBounds(), sliders[1]);

    vgp.setSize (10, 5);
    const R small[] = { { 2, 1, 2, 4 }, { 4, 1, 2, 4 }, { 6, 1, 2, 4 } };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (vgp.sliderBounds[i], small[i]);
        // A caption shares its slider's x and width. Here the slider reaches the bottom, 1 + 4 =
        // 5, so the caption is left with no height.
        EXPECT_EQ (vgp.captionBounds[i], R (small[i].getX(), 5, 2, 0));
    }
}

TEST_F (RowsLayout, DirectionSelectorWidths)
{
    QelTrivexv2_SEQ_SeqDirPanel dir (false);
    struct Case { int w, x0, cell; };
    // A cell is the width divided by 6, rounded down, and half the remainder goes to the left: 140
    // gives 23 with 2 over, so x0 is 1; 100 gives 16 with 4 over, so x0 is 2; 5 gives 0 with 5
    // over, so x0 is 5 / 2 = 2.
    for (auto c : { Case { 140, 1, 23 }, Case { 120, 0, 20 }, Case { 100, 2, 16 }, Case { 5, 2, 0 } })
    {
        dir.setSize (c.w, 15);
        for (int k = 0; k < 6; ++k)
        {
            EXPECT_EQ (dir.getButtonBounds (k), R (c.x0 + k * c.cell, 0, c.cell, 15)) << c.w << " " << k;
            EXPECT_EQ (dir.getDirectionButton (k).getBounds(), dir.getButtonBounds (k));
        }
    }
}
