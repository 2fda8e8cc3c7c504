/*
 * Edits a curve through one or two draggable points and keeps their coordinates in parameters.
 * While dragged, a CurvePointComp moves through its SnapConstrainer, which records a grid node;
 * the panel turns that node into 0..1 values and writes them. In the other direction, parameter
 * changes land in parameterValues and, after a delay, are copied to positions, which layout and
 * painting read. Writes happen between a gesture's begin and end, so pointDragStarted has to come
 * before pointDragged, and pointDragEnded after it.
 */
#include "gui/rows/QelCurveEditorPanel.h"
#include "processor/ParameterTables.h"
#include "gui/rows/QelCurveModeSource.h"

#include <cmath>

namespace
{
using CurveSetting = ParamIndex::CurveSetting;
// This order is the index k used throughout: point i owns entries 2i (x) and 2i + 1 (y).
const CurveSetting pointSettings[] = { CurveSetting::x1, CurveSetting::y1, CurveSetting::x2, CurveSetting::y2 };
// Sixteen cells per side, so node numbers run from 0 to 16 and node 8 is the middle.
constexpr int gridNodes = 16;

// Halves to even, as the points' boxes are rounded.
int roundHalfEven (float v) noexcept
{
    // nearbyint follows the current rounding mode, by default half to even: 40.5 gives 40 and 41.5
    // gives 42.
    return (int) std::nearbyint (v);
}
} // namespace

//==============================================================================
void SnapConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>&,
                                   const juce::Rectangle<int>& limits, bool, bool, bool, bool)
{
    // Cleared first, so that an early return tells pointDragged to use the plain centre instead of
    // an old node.
    lastWasSnapped = false;

    if (bounds.getWidth() < 1 || bounds.getHeight() < 1)
        return;

    const float cellF = (float) limits.getHeight() / (float) gridNodes;
    const int cell = (int) cellF;
    // At least 1, so limits without height cannot cause a division by zero.
    const float div = juce::jmax (cellF, 1.0f);

    auto nodeOf = [div] (int position, int size)
    {
        // The centre is snapped, not the corner. With limits 160 high a cell is 10, and a centre
        // at 47 gives 4.7 + 0.5, cut to node 5.
        const float centre = (float) position + (float) size * 0.5f;
        return (int) (centre / div + 0.5f);
    };

    int nx = nodeOf (bounds.getX(), bounds.getWidth());
    int ny = nodeOf (bounds.getY(), bounds.getHeight());

    if (twoPointMode == 0)
    {
        nx = juce::jlimit (0, gridNodes, nx);
        ny = juce::jlimit (0, gridNodes, ny);
    }
    else if (pointIndex == 0)
    {
        // Point 0 keeps to the lower left quarter and point 1 to the upper right, as y grows
        // downwards. A drag of point 0 to node (11, 5) ends at (8, 8). These ranges must agree
        // with quarterLimits, or a dragged value would be moved when it is read back.
        nx = juce::jlimit (0, gridNodes / 2, nx);
        ny = juce::jlimit (gridNodes / 2, gridNodes, ny);
    }
    else
    {
        nx = juce::jlimit (gridNodes / 2, gridNodes, nx);
        ny = juce::jlimit (0, gridNodes / 2, ny);
    }

    // Half the size is taken off so that the centre, not the corner, sits on the node.
    bounds.setPosition (nx * cell - bounds.getWidth() / 2, ny * cell - bounds.getHeight() / 2);
    lastWasSnapped = true;
    lastNodeX = nx;
    lastNodeY = ny;
}

//==============================================================================
CurvePointComp::CurvePointComp (int index) : pointIndex (index)
{
    constrainer.pointIndex = index;
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

CurvePointComp::~CurvePointComp()
{
    // Gone in the middle of a drag (mode change from outside, editor closed):
    // the gesture still ends.
    if (dragging)
        if (auto* surface = getSurface())
            surface->pointDragEnded (pointIndex);
}

QelCurveEditorPanel* CurvePointComp::getSurface() const
{
    // Null when the point has no parent or the parent is another kind of component, so callers
    // test the result.
    return dynamic_cast<QelCurveEditorPanel*> (getParentComponent());
}

void CurvePointComp::mouseEnter (const juce::MouseEvent&) { repaint(); }
void CurvePointComp::mouseExit (const juce::MouseEvent&)  { repaint(); }

void CurvePointComp::mouseDown (const juce::MouseEvent& e)
{
    // Only the main button drags: a right-click moves nothing.
    if (e.mods.isPopupMenu())
        return;

    dragger.startDraggingComponent (this, e);
    dragging = true;
    if (auto* surface = getSurface())
        surface->pointDragStarted (pointIndex);
}

void CurvePointComp::mouseDrag (const juce::MouseEvent& e)
{
    // Ignores drags that began with a right-click, for which no gesture was opened.
    if (! dragging)
        return;

    // The constrainer runs inside this call, so the node that pointDragged reads belongs to this
    // move.
    dragger.dragComponent (this, e, &constrainer);
    if (auto* surface = getSurface())
        surface->pointDragged (*this);
}

void CurvePointComp::mouseUp (const juce::MouseEvent&)
{
    if (dragging)
    {
        // Cleared before the gesture ends, so the destructor does not report the end of the same
        // drag again.
        dragging = false;
        if (auto* surface = getSurface())
            surface->pointDragEnded (pointIndex);
    }
    repaint();
}

void CurvePointComp::paint (juce::Graphics& g)
{
    // Under the mouse the point is a ring with a filled core, otherwise a plain disc; this is why
    // entering and leaving repaint.
    if (isMouseOverOrDragging())
    {
        g.setColour (juce::Colour (0xffffffff));
        g.strokePath (outerEllipse, juce::PathStrokeType (1.0f));
        g.fillPath (innerEllipse);
    }
    else
    {
        g.setColour (juce::Colour (0xffdddddd));
        g.fillPath (outerEllipse);
    }
}

void CurvePointComp::resized()
{
    if (getLocalBounds() == shapedFor)
        return;
    shapedFor = getLocalBounds();

    // The margin of one pixel leaves room for the outline stroke, and jmax keeps a tiny component
    // from getting negative sizes.
    outerArea = { 1.0f, 1.0f, (float) juce::jmax (getWidth() - 2, 0), (float) juce::jmax (getHeight() - 2, 0) };
    // An 18 pixel box gives an outer circle of 16, q = 4, and an inner circle of 8 starting at 5,
    // so both share the centre 9.
    const float q = outerArea.getHeight() * 0.25f;
    innerArea = { q + 1.0f, q + 1.0f, juce::jmax (outerArea.getWidth() - 2.0f * q, 0.0f),
                  juce::jmax (outerArea.getHeight() - 2.0f * q, 0.0f) };

    outerEllipse.clear();
    outerEllipse.addEllipse (outerArea);
    innerEllipse.clear();
    innerEllipse.addEllipse (innerArea);
}

//==============================================================================
QelCurveEditorPanel::QelCurveEditorPanel (juce::AudioProcessorValueTreeState& parameters, int index)
    : curveIndex (index), undoManager (parameters.undoManager)
{
    for (int k = 0; k < 4; ++k)
    {
        // A parameter that does not exist leaves its attachment null; later uses test for that.
        if (auto* parameter = parameters.getParameter (ParamId::curve (curveIndex, pointSettings[k])))
        {
            attachments[(size_t) k] = std::make_unique<juce::ParameterAttachment> (
                *parameter,
                [this, k] (float value)
                {
                    parameterValues[(size_t) k] = value;
                    // The points follow 100 ms after the last change.
                    if (listening)
                        startTimer (rereadMs);
                },
                // No undo manager here: it would open a transaction for each
                // written value, splitting a drag into many undo steps. Each
                // user action opens one itself (beginUndoStep).
                nullptr);
            // Fills parameterValues through the callback above, so the starting positions below
            // have values to read.
            attachments[(size_t) k]->sendInitialUpdate();
        }
    }

    // The mode is read from the parameter because the panel has no parent yet and modeFromFrame
    // could not find its source.
    int storedMode = 0;
    if (auto* modeValue = parameters.getRawParameterValue (ParamId::curve (curveIndex, CurveSetting::mode)))
        storedMode = (int) modeValue->load();

    // Any other stored mode builds no points here; updateCurvePointsFromParams makes up for it on
    // the first timer call, since the count then differs from mode + 1.
    if (storedMode == 0 || storedMode == 1)
        rebuildPoints (storedMode + 1);

    mode = juce::jlimit (0, 1, storedMode);
    // Limiting touches only what is shown: with two points an x1 of 0.7 appears at 0.5 while the
    // parameter keeps 0.7.
    for (int k = 0; k < (mode == 0 ? 2 : 4); ++k)
        positions[(size_t) k] = mode == 0 ? parameterValues[(size_t) k]
                                          : quarterLimits (k).clipValue (parameterValues[(size_t) k]);

    // From here on a parameter change starts the reread timer.
    listening = true;
    startTimer (firstReadMs);
}

QelCurveEditorPanel::~QelCurveEditorPanel()
{
    stopTimer();
    cancelPendingUpdate();

    // Open gestures are closed while the attachments still exist, since they are needed to end
    // them.
    for (int i = 0; i < 2; ++i)
        if (dragOpen[(size_t) i])
            pointDragEnded (i);

    listening = false;
    for (int k = 3; k >= 0; --k)
        attachments[(size_t) k].reset();

    // The points go here, in the destructor body, because a point's own destructor may look up the
    // panel with a dynamic_cast, which needs the panel still to be whole.
    const juce::ScopedLock sl (pointsLock);
    while (! points.isEmpty())
        points.removeLast();
}

// k counts x1, y1, x2, y2, and each range spans half the side: k = 1 gives 0.5..1.0.
juce::Range<float> QelCurveEditorPanel::quarterLimits (int k) noexcept
{
    // x1 left half, y1 lower half; x2 right half, y2 upper half.
    static constexpr float lo[] = { 0.0f, 0.5f, 0.5f, 0.0f };
    return { lo[k], lo[k] + 0.5f };
}

void QelCurveEditorPanel::rebuildPoints (int count)
{
    const juce::ScopedLock sl (pointsLock);

    // Deleting a point in the middle of a drag ends its gesture through its destructor.
    while (! points.isEmpty())
        points.removeLast();

    // New points have no size until resized gives them their boxes.
    for (int i = 0; i < count; ++i)
    {
        auto* point = points.add (new CurvePointComp (i));
        point->constrainer.twoPointMode = count - 1;
        addAndMakeVisible (point);
    }
}

int QelCurveEditorPanel::modeFromFrame() const
{
    // Without a mode source among the parents the panel keeps its present mode.
    auto* frame = findParentComponentOfClass<QelCurveModeSource>();
    return frame != nullptr ? frame->chosenCurveMode() : mode;
}

//==============================================================================
void QelCurveEditorPanel::setMode (int newMode)
{
    if (newMode == mode)
        return;

    mode = newMode;
    // The size has not changed, so without this flag computeLayout would return early and the new
    // points would get old boxes.
    layoutDirty = true;
    rebuildPoints (mode == 1 ? 2 : 1);

    for (auto* point : points)
        point->constrainer.twoPointMode = mode;

    // This asks modeFromFrame again, so the frame must already report newMode; otherwise the panel
    // falls back to the frame's mode and rebuilds the points.
    updateCurvePointsFromParams();
    resized();
}

void QelCurveEditorPanel::updateCurvePointsFromParams()
{
    // The frame's choice comes first, since the number of points and the limits below depend on
    // it.
    mode = modeFromFrame();

    // The mode pair reports a change from outside asynchronously: when this
    // runs first, the points are rebuilt here so they match the mode.
    if (points.size() != mode + 1)
    {
        rebuildPoints (mode + 1);
        layoutDirty = true;
    }

    if (mode == 0)
    {
        positions[0] = parameterValues[0];
        positions[1] = parameterValues[1];
    }
    else
    {
        for (int k = 0; k < 4; ++k)
            positions[(size_t) k] = quarterLimits (k).clipValue (parameterValues[(size_t) k]);
    }

    const int S = side();
    for (auto* point : points)
    {
        point->constrainer.twoPointMode = mode;
        const int i = point->pointIndex;
        const int cx = (int) ((float) S * positions[(size_t) (2 * i)]);
        const int cy = (int) ((float) S * positions[(size_t) (2 * i + 1)]);
        // Points without a size are skipped; resized places them from pointBoxes.
        if (point->getWidth() > 0 || point->getHeight() > 0)
            point->setTopLeftPosition (cx - point->getWidth() / 2, cy - point->getHeight() / 2);
    }

    if (layoutDirty)
        resized();

    repaint();
}

//==============================================================================
void QelCurveEditorPanel::writeValue (int k, float value)
{
    // The caller must have opened a gesture on this attachment and must close it.
    if (auto& attachment = attachments[(size_t) k])
        attachment->setValueAsPartOfGesture (value);
    // Stored at once, so the comparisons in pointDragged see the new value.
    parameterValues[(size_t) k] = value;
}

void QelCurveEditorPanel::beginUndoStep()
{
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
}

void QelCurveEditorPanel::resetPoints()
{
    // Both sets lie on the diagonal from lower left to upper right, so the curve becomes a
    // straight line. With one point only the first two values are written.
    const std::array<float, 4> targets = mode == 0 ? std::array<float, 4> { 0.5f, 0.5f, positions[2], positions[3] }
                                                   : std::array<float, 4> { 0.25f, 0.75f, 0.75f, 0.25f };
    const int count = mode == 0 ? 2 : 4;

    // One gesture and one undo step for the whole reset.
    beginUndoStep();
    for (int k = 0; k < count; ++k)
        if (attachments[(size_t) k] != nullptr)
            attachments[(size_t) k]->beginGesture();
    for (int k = 0; k < count; ++k)
    {
        positions[(size_t) k] = targets[(size_t) k];
        writeValue (k, targets[(size_t) k]);
    }
    for (int k = 0; k < count; ++k)
        if (attachments[(size_t) k] != nullptr)
            attachments[(size_t) k]->endGesture();

    // The positions moved but the size did not, so the boxes are recomputed only with this flag.
    layoutDirty = true;
    resized();
    repaint();
}

void QelCurveEditorPanel::writeLimitedPositions()
{
    // Makes permanent the limits that are otherwise only applied to the display. One point may go
    // anywhere, so there is nothing to limit.
    if (mode != 1)
        return;

    std::array<bool, 4> outside {};
    bool any = false;
    for (int k = 0; k < 4; ++k)
    {
        const float v = parameterValues[(size_t) k];
        // An x1 of 0.7 clips to 0.5 and is marked; a y1 of 0.6 stays as it is and its parameter is
        // not touched.
        outside[(size_t) k] = quarterLimits (k).clipValue (v) != v;
        any = any || outside[(size_t) k];
    }
    // Leaving before beginUndoStep avoids a new undo transaction when nothing changes.
    if (! any)
        return;

    beginUndoStep();
    for (int k = 0; k < 4; ++k)
        if (outside[(size_t) k] && attachments[(size_t) k] != nullptr)
            attachments[(size_t) k]->beginGesture();
    for (int k = 0; k < 4; ++k)
        if (outside[(size_t) k])
            writeValue (k, quarterLimits (k).clipValue (parameterValues[(size_t) k]));
    for (int k = 0; k < 4; ++k)
        if (outside[(size_t) k] && attachments[(size_t) k] != nullptr)
            attachments[(size_t) k]->endGesture();
}

void QelCurveEditorPanel::pointDragStarted (int pointIndex)
{
    // A second start for the same point is ignored, so a gesture is not begun twice.
    if (! juce::isPositiveAndBelow (pointIndex, 2) || dragOpen[(size_t) pointIndex])
        return;

    dragOpen[(size_t) pointIndex] = true;
    beginUndoStep();
    for (int k = 2 * pointIndex; k < 2 * pointIndex + 2; ++k)
        if (attachments[(size_t) k] != nullptr)
            attachments[(size_t) k]->beginGesture();
}

void QelCurveEditorPanel::pointDragged (CurvePointComp& point)
{
    const int i = point.pointIndex;
    const int S = side();
    if (! juce::isPositiveAndBelow (i, 2) || ! dragOpen[(size_t) i] || S <= 0)
        return;

    float x, y;
    if (point.constrainer.lastWasSnapped)
    {
        // Node 5 gives 5 / 16 = 0.3125. Sixteenths are exact in a float, so the comparisons below
        // are reliable.
        x = (float) point.constrainer.lastNodeX / (float) gridNodes;
        y = (float) point.constrainer.lastNodeY / (float) gridNodes;
    }
    else
    {
        // Too small to snap: the centre as it stands.
        const auto centre = point.getBounds().toFloat().getCentre();
        x = juce::jlimit (0.0f, 1.0f, centre.x / (float) S);
        y = juce::jlimit (0.0f, 1.0f, centre.y / (float) S);
    }

    positions[(size_t) (2 * i)] = x;
    positions[(size_t) (2 * i + 1)] = y;

    // Moves that stay on the same node write nothing, and a purely horizontal move leaves y alone.
    if (parameterValues[(size_t) (2 * i)] != x)
        writeValue (2 * i, x);
    if (parameterValues[(size_t) (2 * i + 1)] != y)
        writeValue (2 * i + 1, y);

    repaint();
}

void QelCurveEditorPanel::pointDragEnded (int pointIndex)
{
    // mouseUp and both destructors can lead here; the flag lets only the first call end the
    // gesture, which keeps begin and end paired.
    if (! juce::isPositiveAndBelow (pointIndex, 2) || ! dragOpen[(size_t) pointIndex])
        return;

    dragOpen[(size_t) pointIndex] = false;
    for (int k = 2 * pointIndex; k < 2 * pointIndex + 2; ++k)
        if (attachments[(size_t) k] != nullptr)
            attachments[(size_t) k]->endGesture();
}

//==============================================================================
void QelCurveEditorPanel::timerCallback()
{
    // Makes the timer fire once per start; the next change starts it again.
    stopTimer();
    updateCurvePointsFromParams();
}

void QelCurveEditorPanel::updateColours()
{
    // The gradients are built from the section colour in computeLayout, so a colour change needs a
    // full layout at the same size.
    layoutDirty = true;
    resized();
    repaint();
}

void QelCurveEditorPanel::handleAsyncUpdate()
{
    updateColours();
}

void QelCurveEditorPanel::computeLayout()
{
    // Called before the test, so the cached size is brought up to date even when layoutDirty
    // already forces the work.
    const bool sizeChanged = updateCachedBounds();
    if (! sizeChanged && ! layoutDirty)
        return;
    layoutDirty = false;

    const float S = (float) side();
    const float cell = S / (float) gridNodes;

    gridPath.clear();
    for (int i = 1; i <= gridNodes; ++i)
    {
        const float p = 1.0f + (float) i * cell;
        gridPath.addLineSegment ({ 1.0f, p, S - 1.0f, p }, 1.0f);
        gridPath.addLineSegment ({ p, 1.0f, p, S - 1.0f }, 1.0f);
    }

    crossPath.clear();
    crossPath.startNewSubPath (1.0f, S / 2.0f);
    crossPath.lineTo (S - 1.0f, S / 2.0f);
    crossPath.startNewSubPath (S / 2.0f, 1.0f);
    crossPath.lineTo (S / 2.0f, S - 1.0f);

    // The curve runs from the lower left to the upper right corner, one pixel inside the edge.
    curveStart = { 1.0f, S - 1.0f };
    curveEnd = { S - 1.0f, 1.0f };

    // A box is 9% of the side: for S = 200 it is 18, and a position of 0.25 puts its edge at 50 -
    // 9 = 41.
    const float b = 0.09f * S;
    for (int i = 0; i < 2; ++i)
        pointBoxes[(size_t) i] = { positions[(size_t) (2 * i)] * S - b / 2.0f,
                                   positions[(size_t) (2 * i + 1)] * S - b / 2.0f, b, b };

    const auto c = panelColours[6];
    // Both gradients run along the curve's diagonal. This one is strongest at the middle, the
    // other at 0.25 and 0.75, fading where its two halves meet.
    gradientOnePoint = juce::ColourGradient (c.darker (0.6f).withAlpha ((juce::uint8) 0x14), 0.0f, S,
                                             c.darker (0.6f).withAlpha ((juce::uint8) 0x14), S, 0.0f, false);
    gradientOnePoint.addColour (0.25, c.brighter (0.5f).withAlpha ((juce::uint8) 0x7f));
    gradientOnePoint.addColour (0.5, c.brighter (0.7f).withAlpha ((juce::uint8) 0xff));
    gradientOnePoint.addColour (0.75, c.brighter (0.5f).withAlpha ((juce::uint8) 0x7f));

    gradientTwoPoint = juce::ColourGradient (c.darker (0.5f).withAlpha ((juce::uint8) 0x19), 0.0f, S,
                                             c.darker (0.5f).withAlpha ((juce::uint8) 0x19), S, 0.0f, false);
    gradientTwoPoint.addColour (0.25, c.brighter (0.7f).withAlpha ((juce::uint8) 0xff));
    gradientTwoPoint.addColour (0.5, c.withAlpha ((juce::uint8) 0x19));
    gradientTwoPoint.addColour (0.75, c.brighter (0.7f).withAlpha ((juce::uint8) 0xff));
}

void QelCurveEditorPanel::resized()
{
    computeLayout();

    for (auto* point : points)
    {
        // Looked up by the point's own index, which is also its place in positions.
        const auto& box = pointBoxes[(size_t) point->pointIndex];
        point->setBounds (roundHalfEven (box.getX()), roundHalfEven (box.getY()),
                          roundHalfEven (box.getWidth()), roundHalfEven (box.getHeight()));
    }
}

void QelCurveEditorPanel::paint (juce::Graphics& g)
{
    const float S = (float) side();

    g.setColour (juce::Colour (0x27ffffff));
    g.strokePath (gridPath, juce::PathStrokeType (0.2f));

    g.setColour (juce::Colour (0x65ffffff));
    g.strokePath (crossPath, juce::PathStrokeType (0.35f));

    // Only shows the points: the parameters change through user actions.
    curvePath.clear();
    g.setColour (panelColours[6].brighter (0.3f).withAlpha ((juce::uint8) 0x59));

    if (mode == 0)
    {
        // Taken from positions and not from pointBoxes, so the curve follows a drag without a new
        // layout.
        const juce::Point<float> c (positions[0] * S, positions[1] * S);
        g.drawLine ({ curveStart, c }, 1.0f);
        g.drawLine ({ curveEnd, c }, 1.0f);
        curvePath.startNewSubPath (curveStart);
        // The point is a control point: it pulls the curve, which in general does not pass through
        // it.
        curvePath.quadraticTo (c, curveEnd);
    }
    else
    {
        // m is fixed at the centre, where the two halves join, so a two-point curve passes through
        // the middle wherever its points are.
        const juce::Point<float> c1 (positions[0] * S, positions[1] * S), m (S / 2.0f, S / 2.0f),
                                 c2 (positions[2] * S, positions[3] * S);
        g.drawLine ({ curveStart, c1 }, 1.0f);
        g.drawLine ({ m, c1 }, 1.0f);
        g.drawLine ({ m, c2 }, 1.0f);
        g.drawLine ({ curveEnd, c2 }, 1.0f);
        curvePath.startNewSubPath (curveStart);
        curvePath.quadraticTo (c1, m);
        curvePath.startNewSubPath (m);
        curvePath.quadraticTo (c2, curveEnd);
    }

    g.setGradientFill (mode == 0 ? gradientOnePoint : gradientTwoPoint);
    g.strokePath (curvePath, juce::PathStrokeType (2.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x3a));
    g.drawRect (getLocalBounds().toFloat(), 1.0f);
}
