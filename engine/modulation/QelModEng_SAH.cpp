#include "engine/modulation/QelModEng_SAH.h"

#include "engine/modulation/SyncRate.h"

#include <cmath>

QelModEng_SAH::QelModEng_SAH (int unit)
    : QelModEng_Base (unit)
{
    addParameterIds (parameterIds, 0, numPositions, tableIndexAt);
    addRamp (sourceClock);
    addRamp (destinationClock);
}

// The one-pole low-pass over n samples of the constant input x from the state s;
// returns the new state. Once the state stops changing, every further sample
// repeats the same step: the rest is filled with its output.
float QelModEng_SAH::smoothPiece (float* output, int n, float x, float s) const noexcept
{
    const float g = filterCoefficient;
    int i = 0;

    const auto step = [&] { output[i++] = onePoleStep (x, s, g); };

    while (i + 4 <= n)
    {
        step();
        step();
        step();
        const float before = s;
        step();

        // Equal to the bit (NaN never is): a fixed point, reached here or earlier.
        if (s == before && std::signbit (s) == std::signbit (before))
        {
            std::fill (output + i, output + n, output[i - 1]);
            return s;
        }
    }

    while (i < n)
        step();

    return s;
}

float QelModEng_SAH::smoothingCutoffHz (float value) noexcept
{
    return (1.0f - powf (value, 0.2f)) * 29.7f + 0.3f;
}

float QelModEng_SAH::smoothingCoefficient (float cutoffHz, float fs) noexcept
{
    const float inverse = 1.0f / fs;
    const float g = tanf (cutoffHz * 6.2831855f * inverse * 0.5f) * (fs + fs) * inverse * 0.5f;
    const float coefficient = g / (1.0f + g);
    return std::isfinite (coefficient) ? juce::jlimit (0.0f, 1.0f, coefficient) : 0.0f;
}

void QelModEng_SAH::prepareEngine (const EngineSpec& newSpec)
{
    QelModEng_Base::prepareEngine (newSpec);

    filterSampleRate = sourceClock.sampleRate;   // max (rate, 1000), like the clocks
    filterCoefficient = smoothingCoefficient (filterCutoff.load(), filterSampleRate);
    coefficientCutoff = filterCutoff.load();
    coefficientSampleRate = filterSampleRate;
}

// The source starts a new cycle (a new random value) in the next block; the
// previous destination phase keeps its value.
void QelModEng_SAH::restartCycle() noexcept
{
    previousSourcePhase = 1.0f;
}

void QelModEng_SAH::setEngineParameterAt (int position, float value)
{
    const float v = finiteOr (value, 0.0f);

    switch (position)
    {
        case sourceWavePosition:      waveParameter.store (juce::jlimit (0, randomWave, (int) juce::jlimit (-1.0f, 8.0f, v))); break;
        case sourceRatePosition:      sourceRateValue.store (finiteOr (value, 0.5f)); sourceRateConfigured.store (true); break;
        case sourceSyncPosition:      sourceSync.store (v > 0.0f); sourceRateConfigured.store (true); break;
        case sourcePhasePosition:     sourcePhaseParameter.store (v); break;
        case destinationRatePosition: destinationRateValue.store (finiteOr (value, 0.5f)); destinationRateConfigured.store (true); break;
        case destinationSyncPosition: destinationSync.store (v > 0.0f); destinationRateConfigured.store (true); break;

        case destinationSmoothPosition:
        {
            const float amount = juce::jlimit (0.0f, 1.0f, v);
            filterCutoff.store (smoothingCutoffHz (amount));
            smoothingOn.store (amount > 0.0f);
            break;
        }

        default:
            break;
    }
}

// Rates in Hz from the stored values, the sync switches and the current tempo,
// at every block: a synced rate follows a tempo change at once.
void QelModEng_SAH::applyParameters() noexcept
{
    wave = waveParameter.load();

    sourceClock.syncOn = sourceSync.load();
    destinationClock.syncOn = destinationSync.load();

    if (sourceRateConfigured.load())
    {
        const float v = sourceRateValue.load();
        sourceClock.setRate (sourceRateMemo.get (v, sourceClock.syncOn, sourceClock.bpm, [&]
        {
            return sourceClock.syncOn ? syncRateToHz (v, sourceClock.bpm) : expf (7.6009026f * v - 4.6051702f);
        }));
    }

    if (destinationRateConfigured.load())
    {
        const float v = destinationRateValue.load();
        destinationClock.setRate (destinationRateMemo.get (v, destinationClock.syncOn, destinationClock.bpm, [&]
        {
            return destinationClock.syncOn ? syncRateToHz (v, destinationClock.bpm) : expf (5.521461f * v - 2.3025851f);
        }));
    }

    sourceClock.setPhaseOffset (limitPhaseOffset (sourcePhaseParameter.load()));

    const float cutoff = filterCutoff.load();

    if (cutoff != coefficientCutoff || filterSampleRate != coefficientSampleRate)
    {
        filterCoefficient = smoothingCoefficient (cutoff, filterSampleRate);
        coefficientCutoff = cutoff;
        coefficientSampleRate = filterSampleRate;
    }
}

void QelModEng_SAH::renderPiece (float* output, ModUnitDisplay& display, bool resync, int n, float ppq)
{
    applyParameters();

    if (resync)
        syncPhaseToPpq (ppq);

    // Of the source only the phase where the destination wraps and the last one
    // (for the display) are used, and of the destination only where it ends:
    // the clocks advance without rendering, and those phases are worked out alone.
    const auto source = skipPhaseRamp (sourceClock, n);

    if (wave >= randomWave)
    {
        const float p = sourceClock.phase;

        if (previousSourcePhase > p)
        {
            reseedRandomly();
            heldRandomValue = random.nextFloat();
        }

        previousSourcePhase = p;
    }

    skipPhaseRamp (destinationClock, n);

    // The output holds one value up to the destination's wrap and the new one
    // from there: two constant pieces, then the optional low-pass and the limits.
    const float before = juce::jmax (heldValue, 0.0f);
    int first = n;

    const float q = destinationClock.phase;

    if (previousDestinationPhase > q)
    {
        // The destination wrapped: the new value holds from the sample where
        // its new cycle began, counted from the block start.
        first = cycleStartSample (q, destinationClock.increment(), n);

        heldValue = wave == randomWave ? heldRandomValue
                                       : waveTables[(size_t) juce::jlimit (0, 6, wave)].read (source.phaseAt (first));
    }

    previousDestinationPhase = q;

    if (smoothingOn.load() && glideHandOverAllowed)
    {
        // The caller glides: the held values are its input.
        std::fill (output, output + first, before);
        std::fill (output + first, output + n, heldValue);
        glideHandedOver = true;
        handedGlide = { filterCoefficient, filterState };
        glideDisplayPhase = takeDisplayRequest() ? source.phaseAt (n - 1) : std::optional<float>();
        return;
    }

    if (smoothingOn.load())
    {
        float s = filterState;
        s = smoothPiece (output, first, before, s);
        s = smoothPiece (output + first, n - first, heldValue, s);

        filterState = settledFilterState (s);
        sanitiseOutput (output, n);
    }
    else
    {
        std::fill (output, output + first, limitedToUnit (before));
        std::fill (output + first, output + n, limitedToUnit (heldValue));
    }

    if (takeDisplayRequest())
        publish (display, source.phaseAt (n - 1), output[n - 1]);
}

void QelModEng_SAH::finishGlide (ModUnitDisplay& display, float state, float lastOutput) noexcept
{
    filterState = settledFilterState (state);

    if (glideDisplayPhase.has_value())
        publish (display, *glideDisplayPhase, lastOutput);

    glideDisplayPhase.reset();
}

void QelModEng_SAH::publish (ModUnitDisplay& display, float lastPhase, float lastOutput) noexcept
{
    const float r = random.nextFloat();
    display.level.store ((double) heldRandomValue);
    display.phase.store (std::isfinite (lastPhase) ? (double) lastPhase : 0.0);
    const float c = lastOutput < 0.0f ? 0.0f : juce::jmin (lastOutput, 0.9999f);
    display.holdOutput.store (c + r * 0.0001f);
    display.holdOutputValid.store (true);
    finishPublication (display);
}
