/*
 * Turns a curve's settings into a table that bends a phase. The setter stores shaped values in
 * atomics and then raises tableDirty; buildCurveTable clears that flag, derives the Bezier
 * segments and forgets the known points. Later lookups compute the points they need from those
 * segments, so a changed setting has no effect before the next build.
 */
#include "engine/ClockCurve.h"
#include "engine/ParameterIds.h"

#include <cmath>

ClockCurve::ClockCurve (int curveNumber)
    : number (curveNumber)
{
    for (int position = 0; position < numPositions; ++position)
        parameterIds.add (ParamId::curve (curveNumber, (ParamIndex::CurveSetting) position));

    // Until the first build every entry is the 0 the table starts with.
    knownPoints.setAll();
}

float ClockCurve::shapeControlValue (float v) noexcept
{
    if (! std::isfinite (v))
        v = 0.5f;

    // The cube flattens the middle of the range: 0.75 gives t = 0.5 and a result of 0.5625.
    const float t = 2.0f * v - 1.0f;
    const float shaped = (t * t * t + 1.0f) / 2.0f;

    if (shaped < 0.05f) return 0.05f;
    if (shaped > 0.95f) return 0.95f;
    return shaped;
}

void ClockCurve::setCurveParameterAt (int position, float value)
{
    if (position < 0 || position >= numPositions)
        return;

    using ParamIndex::CurveSetting;

    switch ((CurveSetting) position)
    {
        // The fraction is dropped, so 1.9 is mode 1. Limiting before the cast keeps huge values
        // convertible; -1 and 2 remain as modes the build ignores.
        case CurveSetting::mode: mode.store (std::isfinite (value) ? (int) juce::jlimit (-1.0f, 2.0f, std::trunc (value)) : 0); break;
        case CurveSetting::x1:   x1.store (shapeControlValue (value)); break;
        case CurveSetting::y1:   y1.store (shapeControlValue (value)); break;
        case CurveSetting::x2:   x2.store (shapeControlValue (value)); break;
        case CurveSetting::y2:   y2.store (shapeControlValue (value)); break;
    }

    // Raised after the store, so a build that sees the flag also sees the value.
    tableDirty.store (true, std::memory_order_release);
}

namespace
{
    double limitControl (double w) noexcept
    {
        if (w < 0.05)
            return 0.05;
        return w < 0.95 ? w : 0.95;
    }
}

ClockCurve::Segment::Segment (double controlX, double controlHeight) noexcept
{
    a = limitControl (controlX);
    if (a == 0.5)
        a = 0.5 + 0.00001;   // keeps k away from zero
    c = 2.0 * limitControl (controlHeight);
    k = 1.0 - 2.0 * a;
}

double ClockCurve::Segment::operator() (double x) const noexcept
{
    // The root of k*t*t + 2*a*t = x that runs from 0 to 1.
    const double t = (std::sqrt (k * x + a * a) - a) / k;
    return t * t * (1.0 - c) + c * t;
}

void ClockCurve::buildCurveTable()
{
    // Cleared before the settings are read: a change arriving during the build raises it again for
    // the next one.
    if (! tableDirty.exchange (false, std::memory_order_acq_rel))
        return;

    const int curveMode = mode.load();

    if (curveMode == 0)
    {
        firstSegment = Segment ((double) x1.load(), 1.0 - (double) y1.load());
    }
    else if (curveMode == 1)
    {
        firstSegment = Segment (2.0 * (double) x1.load(), 2.0 * (1.0 - (double) y1.load()));
        // Stretches the upper half to the unit square: an x2 of 0.75 becomes 0.5.
        secondSegment = Segment (2.0 * ((double) x2.load() - 0.5), 2.0 * ((1.0 - (double) y2.load()) - 0.5));
    }
    else
    {
        return;
    }

    builtMode = curveMode;
    knownPoints.forgetAll();
}

void ClockCurve::computePoint (int index) const noexcept
{
    const double inv511 = 1.0 / 511.0;
    const double inv255 = 1.0 / 255.0;

    // The guard entry repeats the first point.
    const int i = index < numPoints ? index : 0;
    double value;

    if (builtMode == 0)
    {
        const double x = (double) i * inv511;
        value = 0.3 * x + 0.7 * firstSegment (x);
    }
    else if (i < 256)
    {
        value = 0.3 * ((double) i * inv511) + 0.7 * (0.5 * firstSegment ((double) i * inv255));
    }
    else
    {
        // Points 255 and 256 both bend to 0.5, where the halves meet; the 0.3 linear share still
        // rises between them.
        value = 0.3 * ((double) i * inv511) + 0.7 * (0.5 + 0.5 * secondSegment ((double) (i - 256) * inv255));
    }

    curveTable.table[(size_t) index] = value;
    knownPoints.add (index);
}

double ClockCurve::lookupMissing (double phase, int first, int last) const noexcept
{
    // Must precede the lookup, which reads the entries without checking them.
    knownPoints.fillMissing (first, last, [this] (int i) noexcept { computePoint (i); });
    return curveTable.lookup (phase);
}

const PhaseWarpTable& ClockCurve::getCurveTable() const noexcept
{
    knownPoints.fillMissing (0, curveTable.size() - 1, [this] (int i) noexcept { computePoint (i); });
    return curveTable;
}
