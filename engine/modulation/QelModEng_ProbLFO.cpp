#include "engine/modulation/QelModEng_ProbLFO.h"

#include "engine/modulation/SyncRate.h"

#include <cmath>

QelModEng_ProbLFO::QelModEng_ProbLFO (int unit)
    : QelModEng_Base (unit)
{
    addParameterIds (parameterIds, 0, numPositions, tableIndexAt);

    for (auto& w : weightValues)
        w.store (0.5f);

    weights.fill (50);

    addRamp (ramp);
}

// The next block starts a new cycle with a new wave.
void QelModEng_ProbLFO::restartCycle() noexcept
{
    lastPhase = 1.0f;
    wave = -1;
}

void QelModEng_ProbLFO::setEngineParameterAt (int position, float value)
{
    if (position < 0)
        return;

    const float v = finiteOr (value, 0.0f);

    if (position < rateRangeOnPosition)
    {
        weightValues[(size_t) (position - weightsFirst)].store (juce::jlimit (0.0f, 1.0f, v));
        weightsDirty.store (true);
        return;
    }

    switch (position)
    {
        case rateRangeOnPosition:   randomRateOn.store (v > 0.0f); rateDirty.store (true); break;
        case rateRangeMinPosition:  rateMin.store (v); rateDirty.store (true); break;
        case rateRangeMaxPosition:  rateMax.store (v); rateDirty.store (true); break;
        case phaseRangeOnPosition:  randomPhaseOn.store (v > 0.0f); phaseDirty.store (true); break;
        case phaseRangeMinPosition: phaseMin.store (v); break;   // takes effect at the next cycle start
        case phaseRangeMaxPosition: phaseMax.store (v); break;
        case ratePosition:          rateValue.store (finiteOr (value, 0.5f)); fixedRateChanged.store (true); break;
        case syncPosition:          syncParameter.store (v > 0.0f); fixedRateChanged.store (true); break;
        case phasePosition:         phaseValue.store (v); phaseValueChanged.store (true); break;
        default: break;
    }
}

// Hz from the rate value that last set the rate: a tempo division when synced
// (worked out at every block, so it follows the tempo at once), a straight line
// 0.01..20 Hz for a random rate, the free-running curve for the fixed rate.
void QelModEng_ProbLFO::refreshRate() noexcept
{
    if (! rateSourceKnown)
        return;

    float hz;

    if (ramp.syncOn)
        hz = syncRateToHz (rateSource, ramp.bpm);
    else if (rateSourceIsRandom)
        hz = rateSource * 19.99f + 0.01f;
    else
        hz = freeRunningRateHz (rateSource);

    ramp.setRate (hz);
}

void QelModEng_ProbLFO::applyRate() noexcept
{
    if (randomRateOn.load())
    {
        const float lo = rateMin.load(), hi = rateMax.load();
        rateSource = juce::jlimit (0.0f, 1.0f, lo + (hi - lo) * random.nextFloat());
        rateSourceIsRandom = true;
    }
    else
    {
        rateSource = rateValue.load();
        rateSourceIsRandom = false;
    }

    rateSourceKnown = true;
    refreshRate();
}

float QelModEng_ProbLFO::pickPhase() noexcept
{
    const float lo = phaseMin.load(), hi = phaseMax.load();
    return juce::jlimit (0.0f, 1.0f, lo + (hi - lo) * random.nextFloat());
}

void QelModEng_ProbLFO::startNewCycle() noexcept
{
    reseedRandomly();

    if (takeFlag (weightsDirty))
        for (size_t k = 0; k < weights.size(); ++k)
            weights[k] = (int) (weightValues[k].load() * 100.0f);

    int total = 0;

    for (auto w : weights)
        total += w;

    if (total <= 0)
    {
        wave = random.nextInt (numWaves);
    }
    else
    {
        const int r = random.nextInt (total);
        int runningSum = 0;
        wave = numWaves - 1;

        for (int k = 0; k < numWaves; ++k)
        {
            runningSum += weights[(size_t) k];

            if (runningSum > r)
            {
                wave = k;
                break;
            }
        }
    }

    ++cycleCount;
    ++waveChoiceCounts[(size_t) wave];

    heldLevel = random.nextFloat();

    if (randomRateOn.load())
        applyRate();

    const float p = randomPhaseOn.load() ? pickPhase() : phaseValue.load();
    ramp.setPhaseOffset (p);
}

// Parameters stored since the last block, in the order they take effect.
void QelModEng_ProbLFO::applyStoredParameters (bool resync, float ppq) noexcept
{
    ramp.syncOn = syncParameter.load();

    if (takeFlag (fixedRateChanged))
    {
        rateSource = rateValue.load();
        rateSourceIsRandom = false;
        rateSourceKnown = true;
    }

    if (takeFlag (phaseValueChanged))
        ramp.setPhaseOffset (phaseValue.load());

    refreshRate();

    if (resync)
        syncPhaseToPpq (ppq);

    if (takeFlag (rateDirty))
        applyRate();

    if (takeFlag (phaseDirty))
        ramp.setPhaseOffset (randomPhaseOn.load() ? pickPhase() : phaseValue.load());
}

// The current wave over the block's phases. Returns whether the output is
// already within the limits: a held level always is (juce::Random::nextFloat
// gives 0 <= level < 1).
bool QelModEng_ProbLFO::writeWave (float* output, const float* phases, bool unitPhases, int n) const noexcept
{
    if (wave == randomWave)
    {
        std::fill (output, output + n, heldLevel);
        return true;
    }

    const auto& table = waveTables[(size_t) juce::jlimit (0, 6, wave)];

    if (unitPhases)
    {
        table.readUnitPhasesLimited (phases, output, n);
        return true;
    }

    table.readBlock (phases, output, n);
    return false;
}

// A new cycle began inside the block (the phase p it ended on is below where
// it was): the tail from where the phase fell below 0.1 plays the new wave
// from its phase offset. limited says whether the rest of the output is
// within the limits.
void QelModEng_ProbLFO::startCycleInBlock (float* output, const float* phases, int n, float p, bool limited) noexcept
{
    startNewCycle();

    const float inc = ramp.increment();
    const int s = cycleStartSample (p, inc, n);
    int start = s;

    while (start >= 0 && phases[start] < 0.1f)
        --start;

    start = juce::jmax (start, 0);
    const int count = n - start;

    if (wave == randomWave)
    {
        for (int c = 0; c < count; ++c)
            output[juce::jmin (s + c, n - 1)] = heldLevel;
    }
    else
    {
        const auto& table = waveTables[(size_t) juce::jlimit (0, 6, wave)];
        const float offset = ramp.phaseOffset;

        // start + c never passes n - 1; phaseFraction is fmodf (x, 1) to the bit.
        for (int c = 0; c < count; ++c)
            output[start + c] = table.read (phaseFraction ((float) c * inc + offset));
    }

    if (limited)
        sanitiseOutput (output + start, count);   // the tail is written over
}

void QelModEng_ProbLFO::publishLevel (ModUnitDisplay& display, float lastOutput) noexcept
{
    const float y = juce::jlimit (0.0f, 0.99999f, lastOutput);
    display.level.store ((double) (y + random.nextFloat() * 0.00001f));
    finishPublication (display);
}

void QelModEng_ProbLFO::renderPiece (float* output, ModUnitDisplay& display, bool resync, int n, float ppq)
{
    applyStoredParameters (resync, ppq);

    const bool unitPhases = renderPhaseRamp (ramp, ramp.buffer, n);
    const float* phases = ramp.samples();

    if (wave < 0)
        startNewCycle();

    const bool limited = writeWave (output, phases, unitPhases, n);
    const float p = ramp.phase;
    bool publish = false;

    if (lastPhase <= p)
    {
        publish = takeDisplayRequest();
    }
    else
    {
        startCycleInBlock (output, phases, n, p, limited);
        displayDue.store (false);
        publish = true;
    }

    lastPhase = p;

    if (! limited)
        sanitiseOutput (output, n);

    if (publish)
        publishLevel (display, output[n - 1]);
}
