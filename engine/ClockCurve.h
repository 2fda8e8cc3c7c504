#pragma once

#include <array>
#include <atomic>
#include <juce_core/juce_core.h>

#include "engine/ParameterIds.h"
#include "engine/PhaseWarpTable.h"

// One clock curve: a monotonic map of the row phase 0..1 that makes steps
// crowd in one part of the cycle and spread in another. The engine owns eight
// (numbers 0..7, parameters ParamIndex::curve (0..7, ...)).
class ClockCurve
{
public:
    static constexpr int numPoints = 512;

    explicit ClockCurve (int number);

    // Takes the parameters in when one changed since the last build;
    // otherwise returns at once. The points are computed on demand from what
    // it took in (see lookup): a change clears 513 flags instead of computing
    // 512 points, most of which no block reads before the next change.
    // Runs on the audio thread (the row that uses the curve, once per block)
    // and once after construction. Never allocates.
    void buildCurveTable();

    // A parameter's position in parameterIds is its ParamIndex::CurveSetting:
    // the list is built in that order.
    static constexpr int numPositions = (int) ParamIndex::CurveSetting::y2 + 1;

    // Any thread, lock- and allocation-free: a change by position in
    // parameterIds; other positions are ignored.
    void setCurveParameterAt (int position, float value);

    // Bends one phase through the curve: PhaseWarpTable::lookup of the table
    // (interpolated, 513 entries, scale 511.0), where a point not yet known
    // since the last build is computed first, by the expression a full build
    // uses. The thread that builds (the rows' audio thread).
    double lookup (double phase) const noexcept
    {
        return curveTable.lookupOr (phase,
                                    [this] (int first, int last) noexcept { return knownPoints.has (first, last); },
                                    [this, phase] (int first, int last) noexcept { return lookupMissing (phase, first, last); });
    }

    // The whole table, every point computed (tests). Same thread as lookup.
    const PhaseWarpTable& getCurveTable() const noexcept;

    // The cubic shaping of a control parameter: ((2v - 1)^3 + 1) / 2 limited
    // to 0.05 .. 0.95, in single precision.
    static float shapeControlValue (float v) noexcept;

    const int number;
    std::atomic<int> mode { 0 };           // 0 = one control point, 1 = two
    std::atomic<bool> tableDirty { true };
    std::atomic<float> x1 { 0.5f }, y1 { 0.5f }, x2 { 0.5f }, y2 { 0.5f };
    juce::StringArray parameterIds;        // mode, x1, y1, x2, y2

private:
    // One quadratic Bezier segment from (0, 0) to (1, 1) with the control
    // point (a, h): solve x(t) for t, then evaluate y(t).
    struct Segment
    {
        double a = 0.5, c = 1.0, k = 0.0;

        Segment() = default;
        Segment (double controlX, double controlHeight) noexcept;
        double operator() (double x) const noexcept;
    };

    void computePoint (int index) const noexcept;
    // Out of line: keeps the inline reading small.
    [[gnu::noinline]] double lookupMissing (double phase, int first, int last) const noexcept;

    // What the last build took in: the mode (0 or 1) and its segments (mode 0
    // uses only the first). A mode outside 0..1 keeps the table as it was.
    int builtMode = 0;
    Segment firstSegment, secondSegment;

    // An entry is valid once knownPoints has it.
    mutable PhaseWarpTable curveTable { numPoints, 511.0, true };
    mutable KnownEntries<numPoints + 1> knownPoints;
};

static_assert (ClockCurve::numPositions
                   == ParamIndex::curve (1, ParamIndex::CurveSetting::mode) - ParamIndex::curve (0, ParamIndex::CurveSetting::mode),
               "a curve's list holds every setting of its curve");
