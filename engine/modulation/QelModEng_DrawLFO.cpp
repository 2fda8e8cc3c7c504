#include "engine/modulation/QelModEng_DrawLFO.h"

#include "engine/modulation/SyncRate.h"

#include <cmath>

QelModEng_DrawLFO::QelModEng_DrawLFO (int unit)
    : QelModEng_Base (unit)
{
    const juce::String prefix = "mod" + juce::String (unitIndex + 1);

    for (int n = 1; n <= maxSteps; ++n)
        parameterIds.add (prefix + "_dlfo_stp" + juce::String (n));

    for (auto* suffix : { "_dlfo_size", "_dlfo_interp", "_dlfo_rate", "_dlfo_sync", "_dlfo_phase" })
        parameterIds.add (prefix + suffix);

    for (auto& level : stepLevels)
        level.store (0.5f);

    indexParameterIds();
    buildWaveTables();
    startTimer (displayIntervalMs);
}

QelModEng_DrawLFO::~QelModEng_DrawLFO()
{
    stopTimer();
}

// All three tables start at 0 and stay there until a level, the count or the
// mode arrives (tablesDirty is not set here).
void QelModEng_DrawLFO::buildWaveTables()
{
    const std::array<std::pair<int, float>, 3> layouts { { { 129, 127.0f }, { 257, 255.0f }, { 129, 127.0f } } };

    for (size_t m = 0; m < cycleTables.size(); ++m)
    {
        auto& table = cycleTables[m];
        table.interpolate = true;
        table.values.fill (0.0f);
        table.count = layouts[m].first;
        table.scaler = layouts[m].second;
    }

    for (auto& level : stepLevels)
        level.store (0.5f);

    linearValues.fill (0.0f);
    splineValues.fill (0.0f);
    stepValues.fill (0.0f);
}

void QelModEng_DrawLFO::prepareEngine (const EngineSpec& newSpec)
{
    QelModEng_Base::prepareEngine (newSpec);
    ramp.prepare (newSpec.sampleRate, preparedBlockSize);
    resetPhase();
}

void QelModEng_DrawLFO::setBpm (float bpm)
{
    QelModEng_Base::setBpm (bpm);
    ramp.setTempo (bpm);
}

void QelModEng_DrawLFO::resetPhase()
{
    ramp.phase = 0.0f;
}

void QelModEng_DrawLFO::setEngineParameter (const juce::String& parameterId, float value)
{
    const int position = findParameterPosition (parameterId);

    if (position < 0)
        return;

    if (position < maxSteps)
    {
        stepLevels[(size_t) position].store (1.0f - juce::jlimit (0.0f, 1.0f, finiteOr (value, 0.5f)));
        tablesDirty.store (true);
        return;
    }

    switch (position)
    {
        case maxSteps:
        {
            const float v = juce::jlimit (0.0f, 3.0f, finiteOr (value, 2.0f));
            stepCount.store (juce::jlimit (4, maxSteps, (int) (2.0f * powf (2.0f, v + 1.0f))));
            tablesDirty.store (true);
            break;
        }

        case maxSteps + 1:
            interpModeParameter.store (juce::jlimit (0, 2, (int) juce::jlimit (0.0f, 2.0f, finiteOr (value, 0.0f))));
            tablesDirty.store (true);
            break;

        case maxSteps + 2: rateValue.store (finiteOr (value, 0.5f)); rateConfigured.store (true); break;
        case maxSteps + 3: syncParameter.store (value > 0.0f); rateConfigured.store (true); break;
        case maxSteps + 4: phaseParameter.store (finiteOr (value, 0.0f)); break;
        default: break;
    }
}

void QelModEng_DrawLFO::applyParameters() noexcept
{
    ramp.syncOn = syncParameter.load();

    if (rateConfigured.load())
    {
        const float v = rateValue.load();
        ramp.setRate (rateMemo.get (v, ramp.syncOn, ramp.bpm, [&]
        {
            return ramp.syncOn ? syncRateToHz (v, ramp.bpm) : freeRunningRateHz (v);
        }));
    }

    ramp.setPhaseOffset (limitPhaseOffset (phaseParameter.load()));
}

void QelModEng_DrawLFO::syncPhaseToPpq (float ppq)
{
    if (ramp.syncOn && std::isfinite (ppq))
        ramp.syncToPosition (ppq);
}

void QelModEng_DrawLFO::buildLinearValues (const float* levels, int count, std::array<float, 128>& values) noexcept
{
    const int n = juce::jlimit (2, maxSteps, count);
    std::array<float, maxSteps> x {};
    const float spacing = 1.0f / (float) (n - 1);

    for (int k = 0; k < n; ++k)
        x[(size_t) k] = (float) k * spacing;

    for (int j = 0; j < 128; ++j)
    {
        const int k = j == 127 ? n - 2 : (j * (n - 1)) / 127;
        const float y0 = levels[k], y1 = levels[k + 1];
        values[(size_t) j] = (((float) j * 0.007874016f - x[(size_t) k]) * (y1 - y0)) / (x[(size_t) k + 1] - x[(size_t) k]) + y0;
    }
}

// Monotone cubic Hermite interpolation (Fritsch and Carlson) through the
// levels at evenly spaced knots, sampled at 256 points.
void QelModEng_DrawLFO::buildSplineValues (const float* levels, int count, std::array<float, 256>& values) noexcept
{
    SplineBasis basis;
    buildSplineBasis (count, basis);
    buildSplineValues (levels, count, basis, values);
}

namespace
{
// The knots 0 .. 1 of n levels.
std::array<float, QelModEng_DrawLFO::maxSteps> splineKnots (int n) noexcept
{
    std::array<float, QelModEng_DrawLFO::maxSteps> x {};
    const float spacing = 1.0f / (float) (n - 1);

    for (int k = 0; k < n; ++k)
        x[(size_t) k] = (float) k * spacing;

    return x;
}
} // namespace

void QelModEng_DrawLFO::buildSplineBasis (int count, SplineBasis& basis) noexcept
{
    const int n = juce::jlimit (2, maxSteps, count);
    const auto x = splineKnots (n);
    int k = 0;

    for (int j = 0; j < 256; ++j)
    {
        // The segment is the last knot up to n - 2 at or before t (else 0). The
        // knots and t only grow, so it is found walking on from the last one.
        const float t = (float) j * 0.003921569f;

        while (k < n - 2 && x[(size_t) k + 1] <= t)
            ++k;

        const float h = x[(size_t) k + 1] - x[(size_t) k];
        const float v = (t - x[(size_t) k]) / h;
        const float v2 = v * v;
        const float v3 = powf (v, 3.0f);

        basis.segment[(size_t) j] = k;
        basis.levelWeight[(size_t) j] = 2.0f * v3 - 3.0f * v2 + 1.0f;
        basis.tangentWeight[(size_t) j] = (v3 - 2.0f * v2 + v) * h;
        basis.nextLevelWeight[(size_t) j] = 3.0f * v2 - 2.0f * v3;
        basis.nextTangentWeight[(size_t) j] = (v3 - v2) * h;
    }

    basis.count = n;
}

void QelModEng_DrawLFO::buildSplineValues (const float* levels, int count, const SplineBasis& basis,
                                           std::array<float, 256>& values) noexcept
{
    const int n = juce::jlimit (2, maxSteps, count);
    const auto x = splineKnots (n);
    std::array<float, maxSteps> y {}, d {}, m {}, a {}, b {}, s {}, tau {};

    for (int k = 0; k < n; ++k)
        y[(size_t) k] = levels[k];

    for (int k = 0; k < n - 1; ++k)
        d[(size_t) k] = (y[(size_t) k + 1] - y[(size_t) k]) / (x[(size_t) k + 1] - x[(size_t) k]);

    m[0] = d[0];
    m[(size_t) n - 1] = d[(size_t) n - 2];

    for (int k = 1; k < n - 1; ++k)
        m[(size_t) k] = (d[(size_t) k - 1] + d[(size_t) k]) * 0.5f;

    for (int k = 1; k < n - 1; ++k)
    {
        const float dk = d[(size_t) k], dPrev = d[(size_t) k - 1];

        if ((dk > 0.0f && dPrev < 0.0f) || (dk < 0.0f && dPrev > 0.0f))
            m[(size_t) k] = 0.0f;
    }

    for (int k = 0; k < n - 1; ++k)
    {
        if (d[(size_t) k] == 0.0f)
        {
            m[(size_t) k] = 0.0f;
            m[(size_t) k + 1] = 0.0f;
        }
    }

    // All ratios first, from the tangents as they stand; then the limiting in
    // increasing k. A flat segment (d = 0) gives no finite s and is skipped.
    for (int k = 0; k < n - 1; ++k)
    {
        const float dk = d[(size_t) k];

        if (dk == 0.0f)
            continue;

        a[(size_t) k] = m[(size_t) k] / dk;
        b[(size_t) k] = m[(size_t) k + 1] / dk;
        s[(size_t) k] = a[(size_t) k] * a[(size_t) k] + b[(size_t) k] * b[(size_t) k];
        tau[(size_t) k] = s[(size_t) k] > 0.0f ? 3.0f / sqrtf (s[(size_t) k]) : 0.0f;
    }

    for (int k = 0; k < n - 1; ++k)
    {
        if (d[(size_t) k] != 0.0f && s[(size_t) k] > 9.0f)
        {
            m[(size_t) k] = tau[(size_t) k] * a[(size_t) k] * d[(size_t) k];
            m[(size_t) k + 1] = tau[(size_t) k] * b[(size_t) k] * d[(size_t) k];
        }
    }

    for (size_t j = 0; j < 256; ++j)
    {
        const auto k = (size_t) basis.segment[j];
        values[j] = basis.levelWeight[j] * y[k] + basis.tangentWeight[j] * m[k]
                  + basis.nextLevelWeight[j] * y[k + 1] + basis.nextTangentWeight[j] * m[k + 1];
    }
}

void QelModEng_DrawLFO::buildStepValues (const float* levels, int count, std::array<float, 128>& values) noexcept
{
    const int n = juce::jlimit (2, maxSteps, count);

    for (int j = 0; j < 128; ++j)
    {
        const int k = j == 127 ? n - 1 : (j * n) / 127;
        values[(size_t) j] = levels[k];
    }
}

void QelModEng_DrawLFO::rebuildTable (int mode) noexcept
{
    std::array<float, maxSteps> levels {};

    for (size_t k = 0; k < levels.size(); ++k)
        levels[k] = stepLevels[k].load();

    const int count = stepCount.load();

    switch (mode)
    {
        case interpLinear:
            buildLinearValues (levels.data(), count, linearValues);
            copyFloatArray (cycleTables[0], linearValues.data(), (int) linearValues.size());
            break;

        case interpSpline:
            if (splineBasis.count != juce::jlimit (2, maxSteps, count))
                buildSplineBasis (count, splineBasis);

            buildSplineValues (levels.data(), count, splineBasis, splineValues);
            copyFloatArray (cycleTables[1], splineValues.data(), (int) splineValues.size());
            break;

        case interpNone:
            buildStepValues (levels.data(), count, stepValues);
            copyFloatArray (cycleTables[2], stepValues.data(), (int) stepValues.size());
            break;

        default:
            break;
    }
}

void QelModEng_DrawLFO::renderChunk (float* output, ModUnitDisplay& display, bool resync, int n, float ppq)
{
    applyParameters();

    if (resync)
        syncPhaseToPpq (ppq);

    // Only the table of the mode that plays is rebuilt; a later change of mode
    // marks the tables dirty again, so the new mode's table is fresh before it plays.
    if (takeFlag (tablesDirty))
    {
        interpMode = interpModeParameter.load();
        rebuildTable (interpMode);
    }

    renderPhaseRamp (ramp, ramp.buffer, n);
    const float* phases = ramp.samples();
    const float shown = phases[n - 1];
    const auto& table = cycleTables[(size_t) juce::jlimit (0, 2, interpMode)];

    table.readBlockLimited (phases, output, n);

    if (takeDisplayRequest())
    {
        display.phase.store (std::isfinite (shown) ? (double) shown : 0.0);
        display.level.store ((double) juce::jlimit (0.0f, 1.0f, output[n - 1]));
        finishPublication (display);
    }
}
