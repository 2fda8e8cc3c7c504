#include "engine/modulation/QelModEng_LFO.h"

#include "engine/modulation/SyncRate.h"

#include <cmath>

QelModEng_LFO::QelModEng_LFO (int unit)
    : QelModEng_Base (unit)
{
    const juce::String prefix = "mod" + juce::String (unitIndex + 1);

    for (auto* suffix : { "_lfo_wave", "_lfo_rate", "_lfo_sync", "_lfo_phase" })
        parameterIds.add (prefix + suffix);

    buildWaveTables();
    startTimer (displayIntervalMs);
}

QelModEng_LFO::~QelModEng_LFO()
{
    stopTimer();
}

void QelModEng_LFO::buildWaveTables()
{
    for (size_t i = 0; i < waveTables.size(); ++i)
        waveTables[i].initialise (qelmod::getWavetableFunc (qelmod::lfoWaveShapes[i]));
}

void QelModEng_LFO::prepareEngine (const EngineSpec& newSpec)
{
    QelModEng_Base::prepareEngine (newSpec);
    ramp.prepare (newSpec.sampleRate, preparedBlockSize);
    resetPhase();
}

void QelModEng_LFO::setBpm (float bpm)
{
    QelModEng_Base::setBpm (bpm);
    ramp.setTempo (bpm);
}

void QelModEng_LFO::resetPhase()
{
    ramp.phase = 0.0f;
    lastPhase = 1.0f;   // the next block starts a new random cycle
}

void QelModEng_LFO::setEngineParameter (const juce::String& parameterId, float value)
{
    switch (findParameterPosition (parameterId))
    {
        case 0: waveParameter.store (std::isfinite (value) ? juce::jlimit (0, randomWave, (int) juce::jlimit (-1.0f, 8.0f, value)) : 0); break;
        case 1: rateValue.store (finiteOr (value, 0.5f)); rateConfigured.store (true); break;
        case 2: syncParameter.store (value > 0.0f); rateConfigured.store (true); break;
        case 3: phaseParameter.store (finiteOr (value, 0.0f)); break;
        default: break;
    }
}

// The rate in Hz is worked out at every block from the stored rate value, the
// sync switch and the current tempo, so a synced rate follows a tempo change
// at once.
void QelModEng_LFO::applyParameters() noexcept
{
    wave = waveParameter.load();
    ramp.syncOn = syncParameter.load();

    if (rateConfigured.load())
    {
        const float v = rateValue.load();
        ramp.setRate (ramp.syncOn ? syncRateToHz (v, ramp.bpm) : freeRunningRateHz (v));
    }

    ramp.setPhaseOffset (limitPhaseOffset (phaseParameter.load()));
}

void QelModEng_LFO::syncPhaseToPpq (float ppq)
{
    if (ramp.syncOn && std::isfinite (ppq))
        ramp.syncToPosition (ppq);
}

void QelModEng_LFO::renderChunk (float* output, ModUnitDisplay& display, bool resync, int n, float ppq)
{
    applyParameters();

    if (resync)
        syncPhaseToPpq (ppq);

    renderPhaseRamp (ramp, ramp.buffer, n);
    const float* phases = ramp.samples();
    const float shown = phases[n - 1];

    if (wave < randomWave)
    {
        const auto& table = waveTables[(size_t) juce::jlimit (0, 6, wave)];

        for (int i = 0; i < n; ++i)
            output[i] = table.read (phases[i]);
    }
    else
    {
        const float p = ramp.phase;

        if (lastPhase <= p)
        {
            std::fill (output, output + n, heldLevel);
        }
        else
        {
            // A new cycle began in this block: the new level holds from the k-th
            // sample, k = the samples the phase needs to reach p from 0.
            reseedRandomly();
            const float newLevel = random.nextFloat();
            std::fill (output, output + n, newLevel);

            const float inc = ramp.increment();
            const float k = inc > 0.0f ? fmodf (p, 1.0f) / inc : 0.0f;
            int count = 0;

            if (k >= (float) (n - 1))
                count = n - 1;
            else if (k > 0.0f)
                count = (int) k;

            std::fill (output, output + count, heldLevel);
            heldLevel = newLevel;
        }

        lastPhase = p;
    }

    sanitiseOutput (output, n);

    if (takeDisplayRequest())
    {
        display.phase.store (std::isfinite (shown) ? (double) shown : 0.0);
        display.level.store ((double) heldLevel);
        finishPublication (display);
    }
}
