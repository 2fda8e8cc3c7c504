#include "engine/modulation/QelModEng_DrawLFO.h"

#include <cmath>

QelModEng_DrawLFO::QelModEng_DrawLFO (int unit)
    : QelModEng_Base (unit)
{
    addParameterIds (parameterIds, 0, numPositions, tableIndexAt);
    addRamp (ramp);
    startWithEmptyTables();
}

// All three tables start at 0 and stay there until a level, the count or the
// mode arrives (tablesDirty is not set here).
void QelModEng_DrawLFO::startWithEmptyTables() noexcept
{
    const std::array<std::pair<int, float>, 3> layouts { { { 129, 127.0f }, { 257, 255.0f }, { 129, 127.0f } } };

    for (size_t m = 0; m < cycleTables.size(); ++m)
    {
        auto& table = cycleTables[m];
        table.interpolate = true;
        table.values.fill (0.0f);
        table.count = layouts[m].first;
        table.scaler = layouts[m].second;

        auto& source = sources[m];
        source.known.fill (~(uint64_t) 0);
        source.missing = 0;
    }

    for (auto& level : stepLevels)
        level.store (0.5f);
}

void QelModEng_DrawLFO::setEngineParameterAt (int position, float value)
{
    if (position < 0)
        return;

    if (position < sizePosition)
    {
        stepLevels[(size_t) (position - levelsFirst)].store (1.0f - juce::jlimit (0.0f, 1.0f, finiteOr (value, 0.5f)));
        tablesDirty.store (true);
        return;
    }

    switch (position)
    {
        case sizePosition:
        {
            const float v = juce::jlimit (0.0f, 3.0f, finiteOr (value, 2.0f));
            stepCount.store (juce::jlimit (4, maxSteps, (int) (2.0f * powf (2.0f, v + 1.0f))));
            tablesDirty.store (true);
            break;
        }

        case interpPosition:
            interpModeParameter.store (juce::jlimit (0, 2, (int) juce::jlimit (0.0f, 2.0f, finiteOr (value, 0.0f))));
            tablesDirty.store (true);
            break;

        case ratePosition:  rate.value.store (finiteOr (value, 0.5f)); rate.configured.store (true); break;
        case syncPosition:  rate.sync.store (value > 0.0f); rate.configured.store (true); break;
        case phasePosition: rate.phaseOffset.store (finiteOr (value, 0.0f)); break;
        default: break;
    }
}

namespace
{
// Entries of a mode's table, the guard after them not counted.
constexpr std::array<int, 3> tableEntries { 128, 256, 128 };

// The levels a count may name (2..32).
int usableCount (int count) noexcept
{
    return juce::jlimit (2, QelModEng_DrawLFO::maxSteps, count);
}
} // namespace

// Straight lines between the levels at evenly spaced knots, sampled at 128 points.
float QelModEng_DrawLFO::linearEntry (const float* levels, int n, int j) noexcept
{
    const float spacing = 1.0f / (float) (n - 1);
    const int k = j == 127 ? n - 2 : (j * (n - 1)) / 127;
    const float x0 = (float) k * spacing, x1 = (float) (k + 1) * spacing;
    const float y0 = levels[k], y1 = levels[k + 1];
    return (((float) j * 0.007874016f - x0) * (y1 - y0)) / (x1 - x0) + y0;
}

float QelModEng_DrawLFO::stepEntry (const float* levels, int n, int j) noexcept
{
    return levels[j == 127 ? n - 1 : (j * n) / 127];
}

void QelModEng_DrawLFO::buildLinearValues (const float* levels, int count, std::array<float, 128>& values) noexcept
{
    const int n = usableCount (count);

    for (int j = 0; j < 128; ++j)
        values[(size_t) j] = linearEntry (levels, n, j);
}

// Monotone cubic Hermite interpolation (Fritsch and Carlson) through the
// levels at evenly spaced knots, sampled at 256 points.
void QelModEng_DrawLFO::buildSplineValues (const float* levels, int count, std::array<float, 256>& values) noexcept
{
    const int n = usableCount (count);
    std::array<float, maxSteps> tangents {};
    splineTangents (levels, n, tangents.data());

    for (int j = 0; j < 256; ++j)
        values[(size_t) j] = splineEntry (splinePoint (n, j), levels, tangents.data());
}

void QelModEng_DrawLFO::buildStepValues (const float* levels, int count, std::array<float, 128>& values) noexcept
{
    const int n = usableCount (count);

    for (int j = 0; j < 128; ++j)
        values[(size_t) j] = stepEntry (levels, n, j);
}

QelModEng_DrawLFO::SplinePoint QelModEng_DrawLFO::splinePoint (int n, int j) noexcept
{
    // The knots 0 .. 1 of n levels are k x spacing. The segment is the last
    // knot up to n - 2 at or before t: the knots grow, so the whole part of
    // t (n - 1) is at most a knot away from it, and the knots themselves decide.
    const float spacing = 1.0f / (float) (n - 1);
    const float t = (float) j * 0.003921569f;
    int k = juce::jlimit (0, n - 2, (int) (t * (float) (n - 1)));

    while (k > 0 && (float) k * spacing > t)
        --k;

    while (k < n - 2 && (float) (k + 1) * spacing <= t)
        ++k;

    const float x0 = (float) k * spacing, x1 = (float) (k + 1) * spacing;
    const float h = x1 - x0;
    const float v = (t - x0) / h;
    const float v2 = v * v;
    const float v3 = powf (v, 3.0f);

    SplinePoint point;
    point.segment = k;
    point.levelWeight = 2.0f * v3 - 3.0f * v2 + 1.0f;
    point.tangentWeight = (v3 - 2.0f * v2 + v) * h;
    point.nextLevelWeight = 3.0f * v2 - 2.0f * v3;
    point.nextTangentWeight = (v3 - v2) * h;
    return point;
}

void QelModEng_DrawLFO::splineTangents (const float* levels, int n, float* m) noexcept
{
    const float spacing = 1.0f / (float) (n - 1);
    std::array<float, maxSteps> x {}, d {}, a {}, b {}, s {}, tau {};

    for (int k = 0; k < n; ++k)
        x[(size_t) k] = (float) k * spacing;

    for (int k = 0; k < n - 1; ++k)
        d[(size_t) k] = (levels[k + 1] - levels[k]) / (x[(size_t) k + 1] - x[(size_t) k]);

    m[0] = d[0];
    m[n - 1] = d[(size_t) n - 2];

    for (int k = 1; k < n - 1; ++k)
        m[k] = (d[(size_t) k - 1] + d[(size_t) k]) * 0.5f;

    for (int k = 1; k < n - 1; ++k)
    {
        const float dk = d[(size_t) k], dPrev = d[(size_t) k - 1];

        if ((dk > 0.0f && dPrev < 0.0f) || (dk < 0.0f && dPrev > 0.0f))
            m[k] = 0.0f;
    }

    for (int k = 0; k < n - 1; ++k)
    {
        if (d[(size_t) k] == 0.0f)
        {
            m[k] = 0.0f;
            m[k + 1] = 0.0f;
        }
    }

    // All ratios first, from the tangents as they stand; then the limiting in
    // increasing k. A flat segment (d = 0) gives no finite s and is skipped.
    for (int k = 0; k < n - 1; ++k)
    {
        const float dk = d[(size_t) k];

        if (dk == 0.0f)
            continue;

        a[(size_t) k] = m[k] / dk;
        b[(size_t) k] = m[k + 1] / dk;
        s[(size_t) k] = a[(size_t) k] * a[(size_t) k] + b[(size_t) k] * b[(size_t) k];
        tau[(size_t) k] = s[(size_t) k] > 0.0f ? 3.0f / sqrtf (s[(size_t) k]) : 0.0f;
    }

    for (int k = 0; k < n - 1; ++k)
    {
        if (d[(size_t) k] != 0.0f && s[(size_t) k] > 9.0f)
        {
            m[k] = tau[(size_t) k] * a[(size_t) k] * d[(size_t) k];
            m[k + 1] = tau[(size_t) k] * b[(size_t) k] * d[(size_t) k];
        }
    }
}

float QelModEng_DrawLFO::splineEntry (const SplinePoint& point, const float* y, const float* m) noexcept
{
    const auto k = (size_t) point.segment;
    return point.levelWeight * y[k] + point.tangentWeight * m[k]
         + point.nextLevelWeight * y[k + 1] + point.nextTangentWeight * m[k + 1];
}

const QelModEng_DrawLFO::SplinePoint& QelModEng_DrawLFO::splinePointFor (int j) noexcept
{
    auto& word = splinePointKnown[(size_t) j >> 6];
    const uint64_t bit = (uint64_t) 1 << (j & 63);

    if ((word & bit) == 0)
    {
        splinePoints[(size_t) j] = splinePoint (splinePointCount, j);
        word |= bit;
    }

    return splinePoints[(size_t) j];
}

// Takes the levels and the count for the mode's table and forgets its entries:
// they are worked out from these as reads need them.
void QelModEng_DrawLFO::rebuildTable (int mode) noexcept
{
    auto& source = sources[(size_t) mode];

    for (size_t k = 0; k < source.levels.size(); ++k)
        source.levels[k] = stepLevels[k].load();

    source.count = usableCount (stepCount.load());

    if (mode == interpSpline)
    {
        splineTangents (source.levels.data(), source.count, source.tangents.data());

        if (splinePointCount != source.count)
        {
            splinePointKnown.fill (0);
            splinePointCount = source.count;
        }
    }

    source.known.fill (0);
    source.missing = tableEntries[(size_t) mode] + 1;
    source.blocksIncomplete = 0;
}

// Works out the entries first .. last of the mode's table that are not known
// yet (the guard, after the last entry, is a copy of the first).
void QelModEng_DrawLFO::workOutEntries (int mode, int first, int last) noexcept
{
    auto& source = sources[(size_t) mode];
    const int entries = tableEntries[(size_t) mode];
    first = juce::jmax (first, 0);
    last = juce::jmin (last, entries);

    for (int w = first >> 6; w <= last >> 6; ++w)
    {
        // The range's bits in this word, and those of them not known yet.
        const int low = juce::jmax (first - 64 * w, 0), high = juce::jmin (last - 64 * w, 63);
        const uint64_t range = (~(uint64_t) 0 >> (63 - high)) & (~(uint64_t) 0 << low);
        uint64_t unknown = range & ~source.known[(size_t) w];

        if (unknown == 0)
            continue;

        source.known[(size_t) w] |= unknown;
        auto& values = cycleTables[(size_t) mode].values;
        const float* levels = source.levels.data();

        for (; unknown != 0; unknown &= unknown - 1)
        {
            const int j = 64 * w + __builtin_ctzll (unknown);
            const int at = j == entries ? 0 : j;

            switch (mode)
            {
                case interpLinear: values[(size_t) j] = linearEntry (levels, source.count, at); break;
                case interpSpline: values[(size_t) j] = splineEntry (splinePointFor (at), levels, source.tangents.data()); break;
                default:           values[(size_t) j] = stepEntry (levels, source.count, at); break;
            }

            --source.missing;
        }
    }
}

const FloatCurveTable& QelModEng_DrawLFO::getCycleTable (int mode) noexcept
{
    mode = juce::jlimit (0, 2, mode);

    if (sources[(size_t) mode].missing > 0)
        workOutEntries (mode, 0, tableEntries[(size_t) mode]);

    return cycleTables[(size_t) mode];
}

void QelModEng_DrawLFO::beginPiece (bool resync, float ppq) noexcept
{
    rate.applyTo (ramp);

    if (resync)
        syncPhaseToPpq (ppq);

    // Only the table of the mode that plays is rebuilt; a later change of mode
    // marks the tables dirty again, so the new mode's table is fresh before it plays.
    if (takeFlag (tablesDirty))
    {
        interpMode = interpModeParameter.load();
        rebuildTable (interpMode);
    }
}

void QelModEng_DrawLFO::readTable (const float* phases, float* output, int n) noexcept
{
    const int mode = juce::jlimit (0, 2, interpMode);

    // A table with entries still unknown asks for those a read takes (mostly
    // those of the block before, known already). Asking costs a little in every
    // block: a table left incomplete for a while (no change came) is completed.
    auto& source = sources[(size_t) mode];
    const auto& table = cycleTables[(size_t) mode];

    if (source.missing > 0 && ++source.blocksIncomplete >= blocksBeforeCompleting)
        workOutEntries (mode, 0, tableEntries[(size_t) mode]);

    if (source.missing == 0)
    {
        table.readBlockLimited (phases, output, n);
    }
    else
    {
        table.readBlockLimitedPreparing (phases, output, n, [this, mode, &source] (int first, int last) noexcept
        {
            if (first >> 6 == last >> 6)
            {
                const uint64_t range = (~(uint64_t) 0 >> (63 - (last & 63))) & (~(uint64_t) 0 << (first & 63));

                if ((range & ~source.known[(size_t) first >> 6]) == 0)
                    return;
            }

            workOutEntries (mode, first, last);
        });
    }
}

void QelModEng_DrawLFO::renderPiece (float* output, ModUnitDisplay& display, bool resync, int n, float ppq)
{
    beginPiece (resync, ppq);
    renderPhaseRamp (ramp, ramp.buffer, n);
    const float* phases = ramp.samples();
    const float shown = phases[n - 1];
    readTable (phases, output, n);

    if (takeDisplayRequest())
    {
        display.phase.store (std::isfinite (shown) ? (double) shown : 0.0);
        display.level.store ((double) juce::jlimit (0.0f, 1.0f, output[n - 1]));
        finishPublication (display);
    }
}

// renderPiece without the samples: the table entries are worked out when a
// read needs them, and every entry's value is fixed by the drawn levels, so
// reading only the displayed sample leaves the table as reading all would.
void QelModEng_DrawLFO::skipPiece (ModUnitDisplay& display, bool resync, int n, float ppq)
{
    beginPiece (resync, ppq);
    const auto skipped = skipPhaseRamp (ramp, n);

    if (takeDisplayRequest())
    {
        const float shown = skipped.phaseAt (n - 1);
        float level = 0.0f;
        readTable (&shown, &level, 1);
        display.phase.store (std::isfinite (shown) ? (double) shown : 0.0);
        display.level.store ((double) juce::jlimit (0.0f, 1.0f, level));
        finishPublication (display);
    }
    else
    {
        // The count of blocks read since a change goes on.
        const int mode = juce::jlimit (0, 2, interpMode);
        auto& source = sources[(size_t) mode];

        if (source.missing > 0 && ++source.blocksIncomplete >= blocksBeforeCompleting)
            workOutEntries (mode, 0, tableEntries[(size_t) mode]);
    }
}
