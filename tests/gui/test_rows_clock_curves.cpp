#include "rows_test_support.h"
#include "editor_test_support.h"
#include "../support/ProcessorSettled.h"

#include "gui/rows/QelTrivexv2_ClockCurvePanelMain.h"
#include "gui/shell/QelTrivexv2_GuiMain.h"
#include "gui/shell/QelTrivexv2_CenterPanelMain.h"

using namespace rowstest;

// The curve surfaces read their parameters on a timer of their own (first
// after 200 ms, then 100 ms after a change), which stops itself after each
// read: where no point or value shows the read, or a test shows that nothing
// changed, the loop runs until the surface's timer has stopped.

namespace
{
using R = juce::Rectangle<int>;

// Whether every surface of the area has read its parameters since its last
// change (its timer stopped).
bool surfacesHaveRead (const QelTrivexv2_ClockCurvePanelMain& area)
{
    for (int i = 0; i < 8; ++i)
        if (area.getFrame (i)->surface->isTimerRunning())
            return false;
    return true;
}

// Counts gestures and changes of the curve parameters that reach the host.
struct GestureSpy : juce::AudioProcessorListener
{
    explicit GestureSpy (Qeltrivexv2AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~GestureSpy() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }

    Qeltrivexv2AudioProcessor& processor;
    int changes = 0, begins = 0, ends = 0;
};

struct ClockCurves : RowsTest
{
    // One frame for curve 1 at the worked size: a 96-pixel surface.
    std::unique_ptr<QelCurveEditorPanelMain> frame (int curveIndex = 0)
    {
        auto f = std::make_unique<QelCurveEditorPanelMain> (tree(), curveIndex);
        f->setSize (200, 100);
        return f;
    }

    float value (const juce::String& suffix, int curve = 1)
    {
        return plain (processor, "curve" + juce::String (curve) + suffix);
    }

    static juce::Point<int> centreOf (juce::Component& c) { return c.getBounds().getCentre(); }
};

// Drags a point by (dx, dy) pixels with synthetic events, in small steps.
// Each event is given relative to where the point is at that moment, as the
// mouse source would report it while the point moves under the mouse.
void dragPoint (CurvePointComp& point, float dx, float dy,
                juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
{
    const juce::Point<float> start ((float) point.getWidth() * 0.5f, (float) point.getHeight() * 0.5f);
    const auto origin = point.getPosition().toFloat();
    point.mouseDown (mouseEvent (point, start, mods, start));
    for (int i = 1; i <= 8; ++i)
    {
        const auto moved = point.getPosition().toFloat() - origin;
        const auto target = start + juce::Point<float> (dx * (float) i / 8.0f, dy * (float) i / 8.0f) - moved;
        point.mouseDrag (mouseEvent (point, target, mods, start));
    }
    point.mouseUp (mouseEvent (point, start, mods.withoutMouseButtons(), start));
}
} // namespace

TEST_F (ClockCurves, FrameLayoutAt200By100)
{
    auto f = frame();
    EXPECT_EQ (f->surfaceRect, R (6, 2, 96, 96));
    EXPECT_EQ (f->labelRect, R (108, 2, 86, 20));
    EXPECT_EQ (f->modeRect, R (108, 31, 86, 45));
    EXPECT_EQ (f->resetRect, R (108, 85, 86, 13));
    EXPECT_EQ (f->surface->getBounds(), f->surfaceRect);
    EXPECT_EQ (f->modeButton->buttons[1].getBounds(), R (1, 22, 84, 21));
}

TEST_F (ClockCurves, AreaGivesEveryFrameItsOwnRectangle)
{
    QelTrivexv2_ClockCurvePanelMain area (tree());
    area.setSize (880, 220);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (area.getFrame (i)->getBounds(), area.frameRects[(size_t) i]) << i;
        EXPECT_FALSE (area.frameRects[(size_t) i].isEmpty()) << i;
        if (i % 4 != 0)
        {
            EXPECT_LT (area.frameRects[(size_t) (i - 1)].getRight(), area.frameRects[(size_t) i].getX()) << i;
        }
    }
    EXPECT_LT (area.frameRects[0].getBottom(), area.frameRects[4].getY());

    GestureSpy spy (processor);
    for (auto size : { juce::Point<int> (0, 0), { 6, 4 }, { 30, 2 }, { 90, 40 } })
    {
        area.setSize (size.x, size.y);
        // The surfaces re-place their points at this size (the first read on the first one).
        ASSERT_TRUE (qeltest::pumpUntil ([&] { return surfacesHaveRead (area); }));
        qeltest::pumpPosted();
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ (area.getFrame (i)->getBounds(), area.frameRects[(size_t) i]) << size.toString();
            EXPECT_GE (area.frameRects[(size_t) i].getHeight(), 0);
            EXPECT_GE (area.frameRects[(size_t) i].getWidth(), 0);
        }
        paintToImage (area);
    }
    EXPECT_EQ (spy.changes, 0) << "a size alone writes nothing";
}

TEST_F (ClockCurves, SnapTable)
{
    struct Case { int pointIndex, twoPoint; R proposed, expected; int nodeX, nodeY; };
    const R limits (0, 0, 96, 96);
    // 9 x 9 points on a 96-pixel surface: cell 6, the centre sits half a pixel past the node.
    const Case cases[] = {
        { 0, 0, { 45, 46, 9, 9 }, { 44, 44, 9, 9 }, 8, 8 },
        { 0, 0, { 300, -50, 9, 9 }, { 92, -4, 9, 9 }, 16, 0 },
        { 0, 0, { -40, 200, 9, 9 }, { -4, 92, 9, 9 }, 0, 16 },
        { 0, 1, { 80, 5, 9, 9 }, { 44, 44, 9, 9 }, 8, 8 },      // point 0 stops at the centre node
        { 1, 1, { 5, 80, 9, 9 }, { 44, 44, 9, 9 }, 8, 8 },      // point 1 reaches it from the other side
        { 1, 1, { 90, -3, 9, 9 }, { 92, -4, 9, 9 }, 16, 0 },
        { 0, 1, { 10, 60, 9, 9 }, { 8, 62, 9, 9 }, 2, 11 },
    };
    for (const auto& c : cases)
    {
        SnapConstrainer snap;
        snap.pointIndex = c.pointIndex;
        snap.twoPointMode = c.twoPoint;
        auto bounds = c.proposed;
        snap.checkBounds (bounds, {}, limits, false, false, false, false);
        EXPECT_EQ (bounds, c.expected) << c.proposed.toString();
        EXPECT_TRUE (snap.lastWasSnapped);
        EXPECT_EQ (snap.lastNodeX, c.nodeX) << c.proposed.toString();
        EXPECT_EQ (snap.lastNodeY, c.nodeY) << c.proposed.toString();
    }

    // Points under a pixel are not snapped.
    SnapConstrainer snap;
    R tiny (13, 17, 0, 0);
    snap.checkBounds (tiny, {}, limits, false, false, false, false);
    EXPECT_EQ (tiny, R (13, 17, 0, 0));
    EXPECT_FALSE (snap.lastWasSnapped);
}

TEST_F (ClockCurves, DragWritesGridNodesAsOneGestureAndOneUndoStep)
{
    auto f = frame();
    auto& surface = *f->surface;
    ASSERT_EQ (surface.getNumPoints(), 1);
    auto& point = *surface.getPoint (0);
    processor.undoManager.clearUndoHistory();
    GestureSpy spy (processor);

    // A right-button drag moves nothing.
    dragPoint (point, 20.0f, -13.0f, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    qeltest::pumpPosted();
    EXPECT_EQ (spy.begins, 0);
    EXPECT_EQ (centreOf (point), juce::Point<int> (48, 48));

    dragPoint (point, 20.0f, -13.0f);
    // The surface's read after the change, the framework's copy of the values
    // into the tree and the processor's undo step all done.
    ASSERT_TRUE (qeltest::pumpUntil ([&] { return ! surface.isTimerRunning() && qeltest::processorSettled (processor); }));

    // Written as grid node / 16, whatever the pixels.
    const float x = value ("_x1"), y = value ("_y1");
    EXPECT_EQ (x * 16.0f, std::floor (x * 16.0f)) << x;
    EXPECT_EQ (y * 16.0f, std::floor (y * 16.0f)) << y;
    EXPECT_GT (x, 0.5f);
    EXPECT_LT (y, 0.5f);
    EXPECT_EQ (spy.begins, 2);   // x and y, each one gesture
    EXPECT_EQ (spy.ends, 2);
    EXPECT_GT (spy.changes, 0);

    ASSERT_TRUE (processor.undoManager.canUndo());
    processor.undoManager.undo();
    EXPECT_FLOAT_EQ (value ("_x1"), 0.5f);
    EXPECT_FLOAT_EQ (value ("_y1"), 0.5f);
    EXPECT_FALSE (processor.undoManager.canUndo()) << "one undo step for the whole drag";
}

TEST_F (ClockCurves, ResetWritesExactValues)
{
    auto f = frame();
    automate (processor, "curve1_x1", 0.1f);
    automate (processor, "curve1_y1", 0.9f);
    ASSERT_TRUE (qeltest::pumpUntil ([&] { return ! f->surface->isTimerRunning(); }));

    click (f->resetButton);
    qeltest::pumpPosted();
    EXPECT_EQ (value ("_x1"), 0.5f);
    EXPECT_EQ (value ("_y1"), 0.5f);

    automate (processor, "curve1_mode", 1.0f);
    qeltest::pumpUntil ([&] { return f->surface->getNumPoints() == 2; });
    ASSERT_EQ (f->surface->getNumPoints(), 2);
    click (f->resetButton);
    qeltest::pumpPosted();
    EXPECT_EQ (value ("_x1"), 0.25f);
    EXPECT_EQ (value ("_y1"), 0.75f);
    EXPECT_EQ (value ("_x2"), 0.75f);
    EXPECT_EQ (value ("_y2"), 0.25f);
}

TEST_F (ClockCurves, SwitchingToTwoPointsLimitsOutsideValuesOnce)
{
    auto f = frame();
    automate (processor, "curve1_x1", 0.8f);   // outside the lower-left quarter
    automate (processor, "curve1_y1", 0.6f);   // inside
    automate (processor, "curve1_x2", 0.9f);   // inside
    automate (processor, "curve1_y2", 0.75f);  // outside the upper-right quarter
    ASSERT_TRUE (qeltest::pumpUntil ([&] { return ! f->surface->isTimerRunning(); }));

    GestureSpy spy (processor);
    click (f->modeButton->buttons[1]);
    ASSERT_TRUE (qeltest::pumpUntil ([&] { return ! f->surface->isTimerRunning(); }));
    qeltest::pumpPosted();
    EXPECT_EQ (value ("_mode"), 1.0f);
    EXPECT_EQ (value ("_x1"), 0.5f);
    EXPECT_EQ (value ("_y1"), 0.6f);
    EXPECT_EQ (value ("_x2"), 0.9f);
    EXPECT_EQ (value ("_y2"), 0.5f);
    EXPECT_EQ (spy.begins, 3);   // mode, x1, y2
    EXPECT_EQ (f->surface->getNumPoints(), 2);

    // The same button again: nothing.
    spy.begins = spy.changes = 0;
    click (f->modeButton->buttons[1]);
    ASSERT_TRUE (qeltest::pumpUntil ([&] { return ! f->surface->isTimerRunning(); }));
    qeltest::pumpPosted();
    EXPECT_EQ (spy.begins, 0);
    EXPECT_EQ (spy.changes, 0);
}

TEST_F (ClockCurves, OutsideChangesMoveThePointsWithoutWriting)
{
    auto f = frame();
    auto& surface = *f->surface;
    ASSERT_TRUE (qeltest::pumpUntil ([&] { return ! surface.isTimerRunning(); }));   // the first read

    GestureSpy spy (processor);
    automate (processor, "curve1_x1", 0.25f);
    automate (processor, "curve1_y1", 0.75f);
    const int changesFromOutside = spy.changes;
    qeltest::pumpPosted();
    EXPECT_EQ (centreOf (*surface.getPoint (0)), juce::Point<int> (48, 48)) << "not before 100 ms";
    qeltest::pumpUntil ([&] { return centreOf (*surface.getPoint (0)) == juce::Point<int> (24, 72); });
    EXPECT_EQ (centreOf (*surface.getPoint (0)), juce::Point<int> (24, 72));
    surface.repaint();
    paintToImage (*f);
    // The read has run (the point moved): what it and the painting posted, then no writes.
    ASSERT_FALSE (surface.isTimerRunning());
    qeltest::pumpPosted();
    EXPECT_EQ (spy.changes, changesFromOutside);
    EXPECT_EQ (spy.begins, 2);

    // An outside mode change rebuilds the points; positions outside their
    // quarters are shown limited and not written.
    automate (processor, "curve1_x2", 0.2f);
    automate (processor, "curve1_mode", 1.0f);
    qeltest::pumpUntil ([&] { return surface.getNumPoints() == 2; });
    ASSERT_EQ (surface.getNumPoints(), 2);
    EXPECT_TRUE (f->modeButton->buttons[1].getToggleState());
    EXPECT_EQ (surface.positions[2], 0.5f);
    EXPECT_EQ (value ("_x2"), 0.2f);

    automate (processor, "curve1_mode", 0.0f);
    qeltest::pumpUntil ([&] { return surface.getNumPoints() == 1; });
    EXPECT_EQ (surface.getNumPoints(), 1);
}

//==============================================================================
using ClockCurvesInEditor = EditorTestBase;

TEST_F (ClockCurvesInEditor, OpeningPaintingAndResizingWriteNothing)
{
    std::vector<float> before;
    for (int n = 1; n <= 8; ++n)
        for (auto s : { "_x1", "_y1", "_x2", "_y2", "_mode" })
            before.push_back (plain (*processor, "curve" + juce::String (n) + s));
    processor->undoManager.clearUndoHistory();
    GestureSpy spy (*processor);

    {
        auto editor = openEditor();
        auto* centre = editor->getMainComponent()->centrePanel.get();
        centre->setDisplayMode (2);
        for (int w : { 880, 660, 1320, 500, 880 })
        {
            editor->setSize (w, (int) ((float) w * 504.0f / 880.0f));
            qeltest::pumpPosted();
            paintToImage (*editor);
        }
        // Every surface has read, and so has every other first read of the
        // editor: its own timer, 300 ms after the last resize, fires after
        // every timer of its panels started before it with no longer a delay.
        EXPECT_TRUE (qeltest::pumpUntil ([&] { return surfacesHaveRead (*centre->clockCurveArea) && ! editor->isTimerRunning (0); }));
        qeltest::pumpPosted();
    }
    // A write would have started the preset name's modified mark: it has fired.
    EXPECT_TRUE (qeltest::pumpUntil ([&] { return ! processor->hasPendingTimers(); }));
    qeltest::pumpPosted();

    std::vector<float> after;
    for (int n = 1; n <= 8; ++n)
        for (auto s : { "_x1", "_y1", "_x2", "_y2", "_mode" })
            after.push_back (plain (*processor, "curve" + juce::String (n) + s));
    EXPECT_EQ (after, before);
    EXPECT_EQ (spy.changes, 0);
    EXPECT_EQ (spy.begins, 0);
    EXPECT_FALSE (processor->undoManager.canUndo());
    EXPECT_FALSE (processor->settings.presetName().containsChar ('*'));
}

TEST_F (ClockCurvesInEditor, PickedColourReachesFramesAndSettingsFile)
{
    auto editor = openEditor();
    auto& area = *editor->getMainComponent()->centrePanel->clockCurveArea;
    const juce::Colour picked (0xff8090e0);
    auto& button = area.getColourButton();
    button.currentColour = picked;
    button.pickedValue = (int) picked.getARGB();
    qeltest::pumpPosted();

    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (area.getFrame (i)->getBaseColour(), picked) << i;
        EXPECT_EQ (area.getFrame (i)->surface->getBaseColour(), picked) << i;
        EXPECT_EQ (area.getFrame (i)->resetButton.findColour (juce::TextButton::buttonOnColourId), picked) << i;
    }
    EXPECT_EQ (settingsEntries()["color_curv"], "ff8090e0");
}

TEST_F (ClockCurvesInEditor, ClosingDuringADragEndsTheGesture)
{
    GestureSpy spy (*processor);
    {
        auto editor = openEditor();
        auto& frame = *editor->getMainComponent()->centrePanel->clockCurveArea->getFrame (2);
        auto& point = *frame.surface->getPoint (0);
        const auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        const juce::Point<float> c ((float) point.getWidth() * 0.5f, (float) point.getHeight() * 0.5f);
        point.mouseDown (mouseEvent (point, c, mods, c));
        point.mouseDrag (mouseEvent (point, c + juce::Point<float> (30.0f, 0.0f), mods, c));
    }
    qeltest::pumpPosted();
    EXPECT_EQ (spy.begins, 2);
    EXPECT_EQ (spy.ends, 2);
}
