#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <memory>

// Keeps a dragged curve point's centre on a node of the 16 x 16 grid of its
// surface; in two-point mode point 0 stays in the lower-left quarter and
// point 1 in the upper-right one (the centre node belongs to both).
class SnapConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                      bool isStretchingBottom, bool isStretchingRight) override;

    int pointIndex = 0;
    int twoPointMode = 0;

    // The node the last snapped bounds sit on; false while the point is too
    // small to snap (then its position passed unchanged).
    bool lastWasSnapped = false;
    int lastNodeX = 0, lastNodeY = 0;
};

class QelCurveEditorPanel;

// One draggable control point of a curve surface.
class CurvePointComp : public juce::Component
{
public:
    explicit CurvePointComp (int index);
    ~CurvePointComp() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    const int pointIndex;
    SnapConstrainer constrainer;

private:
    QelCurveEditorPanel* getSurface() const;

    juce::ComponentDragger dragger;
    juce::Rectangle<float> outerArea, innerArea;
    juce::Rectangle<int> shapedFor;
    juce::Path outerEllipse, innerEllipse;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurvePointComp)
};

// The editing surface of one clock curve: a square with a 16 x 16 grid and
// one or two control points shaping a curve from the bottom-left to the
// top-right corner. It shows "curveN_x1/_y1/_x2/_y2" and follows the frame's
// mode buttons ("curveN_mode").
//
// The parameters change only through the user: a drag (one gesture, grid
// node / 16 on each axis), Reset, and a switch to two points, which limits
// positions lying outside their quarters once. Values from outside are shown
// (limited to the quarters in two-point mode) and never written back.
class QelCurveEditorPanel : public QelTrivexv2_GuiCommon
{
public:
    QelCurveEditorPanel (juce::AudioProcessorValueTreeState& parameters, int curveIndex);
    ~QelCurveEditorPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void updateColours() override;
    void computeLayout() override;
    void handleAsyncUpdate() override;

    // 0 one point, 1 two points; rebuilds the points. Same mode: nothing.
    void setMode (int newMode);
    // Re-reads the mode and the four values and re-places the points.
    void updateCurvePointsFromParams();

    // User actions that write the parameters.
    void resetPoints();               // exact 0.5, 0.5 or 0.25, 0.75, 0.75, 0.25
    void writeLimitedPositions();     // two-point mode: values outside their quarter
    void pointDragStarted (int pointIndex);
    void pointDragged (CurvePointComp& point);
    void pointDragEnded (int pointIndex);

    static constexpr int firstReadMs = 200;
    static constexpr int rereadMs = 100;

    int mode = 0;
    bool layoutDirty = false;
    const int curveIndex;
    std::array<float, 4> positions { 0.5f, 0.5f, 0.5f, 0.5f };   // x1, y1, x2, y2 as shown

    int getNumPoints() const noexcept                { return points.size(); }
    CurvePointComp* getPoint (int index) const       { return points[index]; }

    // The limits of value k (x1, y1, x2, y2) in two-point mode.
    static juce::Range<float> quarterLimits (int k) noexcept;

private:
    int side() const noexcept { return getWidth(); }
    int modeFromFrame() const;
    void rebuildPoints (int count);
    void writeValue (int k, float value);
    void beginUndoStep();

    juce::OwnedArray<CurvePointComp> points;
    std::array<juce::Rectangle<float>, 2> pointBoxes;
    juce::Path gridPath, crossPath, curvePath;
    juce::Point<float> curveStart, curveEnd;
    juce::ColourGradient gradientOnePoint, gradientTwoPoint;
    juce::CriticalSection pointsLock;

    // What the four parameters hold, as the attachments report it.
    std::array<float, 4> parameterValues { 0.5f, 0.5f, 0.5f, 0.5f };
    std::array<std::unique_ptr<juce::ParameterAttachment>, 4> attachments;
    juce::UndoManager* undoManager = nullptr;
    bool listening = false;
    std::array<bool, 2> dragOpen { false, false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelCurveEditorPanel)
};
