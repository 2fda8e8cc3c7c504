#include "engine/modulation/QelModEng_LFO.h"

#include <cmath>

QelModEng_LFO::QelModEng_LFO (int unit)
    : QelModEng_Base (unit)
{
    addParameterIds (parameterIds, 0, numPositions, tableIndexAt);
    addRamp (ramp);
}

void QelModEng_LFO::restartCycle() noexcept
{
    lastPhase = 1.0f;   // the next block starts a new random cycle
}

void QelModEng_LFO::setEngineParameterAt (int position, float value)
{
    switch (position)
    {
        case wavePosition:  waveParameter.store (std::isfinite (value) ? juce::jlimit (0, randomWave, (int) juce::jlimit (-1.0f, 8.0f, value)) : 0); break;
        case ratePosition:  rate.value.store (finiteOr (value, 0.5f)); rate.configured.store (true); break;
        case syncPosition:  rate.sync.store (value > 0.0f); rate.configured.store (true); break;
        case phasePosition: rate.phaseOffset.store (finiteOr (value, 0.0f)); break;
        default: break;
    }
}

// At the start of every block: the wave, then the rate and phase offset.
void QelModEng_LFO::applyParameters() noexcept
{
    wave = waveParameter.load();
    rate.applyTo (ramp);
}

void QelModEng_LFO::renderPiece (float* output, ModUnitDisplay& display, bool resync, int n, float ppq)
{
    applyParameters();

    if (resync)
        syncPhaseToPpq (ppq);

    float shown = 0.0f;
    bool limited = false;     // the output is already within the limits
    PhaseRampRun skipped;     // a held random level needs no phases but the display's
    bool phasesSkipped = false;

    if (wave < randomWave)
    {
        const bool unitPhases = renderPhaseRamp (ramp, ramp.buffer, n);
        const float* phases = ramp.samples();
        shown = phases[n - 1];
        const auto& table = waveTables[(size_t) juce::jlimit (0, 6, wave)];

        if (unitPhases)
        {
            table.readUnitPhasesLimited (phases, output, n);
            limited = true;
        }
        else
        {
            table.readBlock (phases, output, n);
        }
    }
    else
    {
        skipped = skipPhaseRamp (ramp, n);
        phasesSkipped = true;
        limited = true;   // held levels come from juce::Random::nextFloat: 0 <= level < 1
        const float p = ramp.phase;

        if (lastPhase <= p)
        {
            std::fill (output, output + n, heldLevel);
        }
        else
        {
            // A new cycle began in this block: the new level holds from the
            // sample where that cycle began.
            reseedRandomly();
            const float newLevel = random.nextFloat();
            std::fill (output, output + n, newLevel);

            const int count = cycleStartSample (p, ramp.increment(), n);
            std::fill (output, output + count, heldLevel);
            heldLevel = newLevel;
        }

        lastPhase = p;
    }

    if (! limited)
        sanitiseOutput (output, n);

    if (takeDisplayRequest())
        publish (display, phasesSkipped ? skipped.phaseAt (n - 1) : shown);
}

// renderPiece without the samples: the same phase, random draws and display.
void QelModEng_LFO::skipPiece (ModUnitDisplay& display, bool resync, int n, float ppq)
{
    applyParameters();

    if (resync)
        syncPhaseToPpq (ppq);

    const auto skipped = skipPhaseRamp (ramp, n);

    if (wave >= randomWave)
    {
        const float p = ramp.phase;

        if (lastPhase > p)
        {
            reseedRandomly();
            heldLevel = random.nextFloat();
        }

        lastPhase = p;
    }

    if (takeDisplayRequest())
        publish (display, skipped.phaseAt (n - 1));
}

void QelModEng_LFO::publish (ModUnitDisplay& display, float shownPhase) noexcept
{
    display.phase.store (std::isfinite (shownPhase) ? (double) shownPhase : 0.0);
    display.level.store ((double) heldLevel);
    finishPublication (display);
}
