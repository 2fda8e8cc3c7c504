#include "engine/PhaseWarpTable.h"

#include <algorithm>
#include <cmath>

PhaseWarpTable::PhaseWarpTable (int numPoints, double indexScale, bool interpolateEntries)
    : interpolate (interpolateEntries),
      table ((size_t) std::max (numPoints, 1) + 1, 0.0),
      scale (indexScale)
{
}

void copyDoubleArray (PhaseWarpTable& t, const double* values, int count)
{
    if (values == nullptr || count <= 0)
        return;

    if (values == t.table.data())
    {
        // The table's own entries: only the guard entry is appended.
        t.table.resize ((size_t) count + 1);
        t.table[(size_t) count] = t.table[0];
        return;
    }

    if ((int) t.table.size() != count + 1)
        t.table.resize ((size_t) count + 1);   // never the case for the engine's own tables

    std::copy (values, values + count, t.table.begin());
    t.table[(size_t) count] = values[0];
}

void copyDoubleArray (PhaseWarpTable& t, const std::vector<double>& values)
{
    copyDoubleArray (t, values.data(), (int) values.size());
}

void curveTableLookup (const PhaseWarpTable& t, double* buffer, int first, int count) noexcept
{
    if (buffer == nullptr || count <= 0 || first < 0)
        return;

    for (int i = first; i < first + count; ++i)
        buffer[i] = t.lookup (buffer[i]);
}

SwingWarp::SwingWarp()
{
    // Until the first build every entry is the 0 the table starts with.
    known.setAll();
}

void buildSwingWarpTable (SwingWarp& w)
{
    double s = w.swingFactor.load (std::memory_order_relaxed);

    if (s == w.builtFactor)
        return;

    w.builtFactor = s;

    // The factor is 0.6 .. 1.5 from the parameter; anything else is held
    // inside the pair so the divisions below stay finite.
    if (! (s > 0.01))
        s = 0.01;
    else if (s > 1.99)
        s = 1.99;

    const int steps = w.stepsPerCycle > 1 ? w.stepsPerCycle : 16;
    w.builtSwing = s;
    w.builtSteps = steps;
    w.builtPairs = steps / 2;
    w.builtStart = w.pairStart;
    w.builtMiddle = w.pairMiddle;
    w.builtEnd = w.pairEnd;
    w.known.forgetAll();
}

void SwingWarp::computePoint (int index) const noexcept
{
    // The guard entry repeats the first point.
    const int i = index < numPoints ? index : 0;
    const double s = builtSwing;
    const double b0 = builtStart, b1 = builtMiddle, b2 = builtEnd;

    const double x = (double) i * (1.0 / 127.0) * (double) builtPairs;
    // Position inside the pair: fmodf (x, 1) of the single-precision x,
    // which for 0 <= x < 2^23 is x less its truncated whole part, exactly.
    const float single = (float) x;
    const double f = (double) (single - (float) (int) single);
    const double t = 2.0 * f;                                    // in steps, 0 .. 2
    double v;

    if (t >= s)
        v = (t - s) * (b2 - b1) / (b2 - s) + b1;
    else
        v = (t - b0) * (b1 - b0) / (s - b0) + b0;

    table.table[(size_t) index] = (2.0 * (x - f) + v) / (double) builtSteps;
    known.add (index);
}

double SwingWarp::lookupMissing (double phase, int first, int last) const noexcept
{
    known.fillMissing (first, last, [this] (int i) noexcept { computePoint (i); });
    return table.lookup (phase);
}

const PhaseWarpTable& SwingWarp::getTable() const noexcept
{
    known.fillMissing (0, table.size() - 1, [this] (int i) noexcept { computePoint (i); });
    return table;
}

double SwingWarp::amountFromParameter (float v) noexcept
{
    const float s = v * 0.5f * 0.6f + 0.2f;
    return (double) s;
}

double SwingWarp::factorFromAmount (double s) noexcept
{
    return s == 0.5 ? 1.0 : s * 1.5 + 0.3;
}
