#include "engine/modulation/QelModEng_StepLFO.h"

#include <cmath>

const std::array<QelModEng_StepLFO::RateRow, 50> QelModEng_StepLFO::rateRows {{
    // speed rows 0..24
    { 32.0f, 1.0f }, { 16.0f, 1.5f }, { 32.0f, dottedFactor },
    { 16.0f, 1.0f }, { 8.0f, 1.5f }, { 16.0f, dottedFactor },
    { 8.0f, 1.0f }, { 4.0f, 1.5f }, { 8.0f, dottedFactor },
    { 4.0f, 1.0f }, { 2.0f, 1.5f }, { 4.0f, dottedFactor },
    { 2.0f, 1.0f }, { 1.0f, 1.5f }, { 2.0f, dottedFactor },
    { 1.0f, 1.0f }, { 0.5f, 1.5f }, { 1.0f, dottedFactor },
    { 0.5f, 1.0f }, { 0.25f, 1.5f }, { 0.5f, dottedFactor },
    { 0.25f, 1.0f }, { 0.125f, 1.0f }, { 0.0625f, 1.0f },
    { 0.03125f, 1.0f },   // speed row 24, also mode-1 rate row 0 (unused)
    // mode-1 rate rows 1..25
    { 64.0f, 1.0f }, { 32.0f, 1.5f }, { 64.0f, dottedFactor },
    { 32.0f, 1.0f }, { 16.0f, 1.5f }, { 32.0f, dottedFactor },
    { 16.0f, 1.0f }, { 8.0f, 1.5f }, { 16.0f, dottedFactor },
    { 8.0f, 1.0f }, { 4.0f, 1.5f }, { 8.0f, dottedFactor },
    { 4.0f, 1.0f }, { 2.0f, 1.5f }, { 4.0f, dottedFactor },
    { 2.0f, 1.0f }, { 1.0f, 1.5f }, { 2.0f, dottedFactor },
    { 1.0f, 1.0f }, { 0.5f, 1.5f }, { 1.0f, dottedFactor },
    { 0.5f, 1.0f }, { 0.25f, 1.5f }, { 0.5f, dottedFactor },
    { 0.25f, 1.0f },
}};

const QelModEng_StepLFO::RateRow& QelModEng_StepLFO::speedRow (int index) noexcept
{
    return rateRows[(size_t) juce::jlimit (0, 24, index)];
}

const QelModEng_StepLFO::RateRow& QelModEng_StepLFO::modeOneRateRow (int index) noexcept
{
    return rateRows[(size_t) (24 + juce::jlimit (0, 25, index))];
}

float QelModEng_StepLFO::rowRateHz (const RateRow& row, float bpm) noexcept
{
    return (1.0f / ((60.0f / bpm * 4.0f) / row.stepsPerBar)) * row.factor;
}

float QelModEng_StepLFO::modeTwoFactor (float v) noexcept
{
    if (v > 0.5f)
        return (v - 0.5f + v - 0.5f) * 19.0f + 1.0f;

    if (v < 0.5f)
        return (v + v) * 0.9f + 0.1f;

    return 1.0f;
}

QelModEng_StepLFO::QelModEng_StepLFO (int unit)
    : QelModEng_Base (unit)
{
    addParameterIds (parameterIds, 0, stepsFirst, tableIndexAt);
    addParameterIds (stepParameterIds, stepsFirst, numPositions, tableIndexAt);

    swingMap.interpolate = true;
    swingMap.count = 129;
    swingMap.scaler = 127.0f;
    swingKnown.fill (~(uint64_t) 0);   // zeros until the first block builds the map

    // The step clock follows the host position, the shape clock runs free.
    stepClock.syncOn = true;
    shapeClock.syncOn = false;
    addRamp (stepClock);
    addRamp (shapeClock);
    recomputeSpeedRate();
}

void QelModEng_StepLFO::prepareEngine (const EngineSpec& newSpec)
{
    QelModEng_Base::prepareEngine (newSpec);
    recomputeSpeedRate();
}

void QelModEng_StepLFO::setBpm (float bpm)
{
    QelModEng_Base::setBpm (bpm);
    recomputeSpeedRate();
}

// The clocks take their phases from the host position at every block: a
// restart (the transport starting) begins the step window again instead.
void QelModEng_StepLFO::resetPhase()
{
    cycleCount = 0;
    lastStep = -1;
    previousStepClockPhase = -1.0f;
}

int QelModEng_StepLFO::findParameterPosition (const juce::String& parameterId) const noexcept
{
    if (const int position = parameterIds.indexOf (parameterId); position >= 0)
        return position;

    const int slot = stepParameterIds.indexOf (parameterId);
    return slot < 0 ? -1 : stepsFirst + slot;
}

void QelModEng_StepLFO::setEngineParameterAt (int position, float value)
{
    const float v = finiteOr (value, 0.0f);
    auto truncated = [v] (int highest) { return juce::jlimit (0, highest, (int) juce::jlimit (-1.0f, (float) highest + 1.0f, v)); };

    switch (position)
    {
        case speedPosition:    speedIndex.store (truncated (24)); return;
        case startPosition:    windowStart.store (truncated (15)); return;
        case sizePosition:     windowSize.store (truncated (15)); return;
        case rateModePosition: rateMode.store (truncated (1)); return;
        case swingPosition:    swing.store (juce::jlimit (0.0f, 1.0f, v) * 0.5f + 0.5f); return;
        default: break;
    }

    if (position < stepsFirst || position >= numPositions)
        return;

    const int slot = position - stepsFirst;
    auto& step = steps[(size_t) (slot % numSteps)];

    switch ((StepField) (slot / numSteps))
    {
        case StepField::wave:        step.wave.store (truncated (12)); break;
        case StepField::value:       step.value.store (juce::jlimit (0.0f, 1.0f, v)); break;
        case StepField::modeOneRate: step.modeOneRateIndex.store (truncated (25)); break;
        case StepField::modeTwoRate: step.modeTwoFactor.store (modeTwoFactor (juce::jlimit (0.0f, 1.0f, std::isfinite (value) ? value : 0.5f))); break;
        case StepField::on:          step.on.store ((int) juce::jlimit (-2.0f, 2.0f, v) != 0); break;
    }
}

// The step rate from the speed row and the tempo. Worked out at every block,
// so a speed or tempo change takes effect at once.
void QelModEng_StepLFO::recomputeSpeedRate() noexcept
{
    float r = rowRateHz (speedRow (speedIndex.load()), stepClock.bpm);

    if (! std::isfinite (r))
        r = 1.0e-7f;

    shapeClock.setRate ((float) ((double) r * shapeRateFactor));
    stepRate = shapeClock.rateHz.getTargetValue();
    stepClock.setRate (r * 0.0625f);
}

// The shape rate of a step: mode 1 its own musical division at the current
// tempo (the step rate for index 0), mode 2 a multiple of the step rate.
float QelModEng_StepLFO::shapeRateFor (int step) const noexcept
{
    const auto& parameters = steps[(size_t) juce::jlimit (0, numSteps - 1, step)];
    float r;

    if (rateMode.load() == 0)
    {
        const int index = parameters.modeOneRateIndex.load();
        r = 0.0f;

        if (index > 0)
        {
            r = rowRateHz (modeOneRateRow (index), shapeClock.bpm);

            if (! std::isfinite (r))
                r = 1.0f;
        }
    }
    else
    {
        r = parameters.modeTwoFactor.load() * stepRate;
    }

    return r == 0.0f ? stepRate : r;
}

// One entry of the swing map of a factor: the phase of a pair of steps warped
// so the first step lasts factor / 2 of the pair.
float QelModEng_StepLFO::swingEntry (float factor, int i) noexcept
{
    const float x = (float) i * 0.007874016f * 8.0f;
    const float f = phaseFraction (x);
    const float t = 2.0f * f;
    const float w = t >= factor ? 1.0f + (t - factor) * (2.0f - 1.0f) / (2.0f - factor)
                                : 0.0f + (t - 0.0f) * (1.0f - 0.0f) / (factor - 0.0f);
    return ((x - f) + (x - f) + w) / 16.0f;
}

// A block reads the map at one phase: the entries are worked out when read.
void QelModEng_StepLFO::rebuildSwingMap (float factor) noexcept
{
    swingMapFactor = factor;
    swingKnown.fill (0);
}

// The entries first .. last (0 .. 128) not known yet; the guard after the
// 128 entries is a copy of the first.
void QelModEng_StepLFO::workOutSwingEntries (int first, int last) noexcept
{
    first = juce::jmax (first, 0);
    last = juce::jmin (last, 128);

    for (int i = first; i <= last; ++i)
    {
        auto& word = swingKnown[(size_t) i >> 6];
        const uint64_t bit = (uint64_t) 1 << (i & 63);

        if ((word & bit) == 0)
        {
            swingMap.values[(size_t) i] = swingEntry (swingMapFactor, i == 128 ? 0 : i);
            word |= bit;
        }
    }
}

const FloatCurveTable& QelModEng_StepLFO::getSwingMap() noexcept
{
    workOutSwingEntries (0, 128);
    return swingMap;
}

// The shape of a step scaled by its value, or 0 for a step switched off.
// Returns true when the levels are already within the output limits.
bool QelModEng_StepLFO::writeLevels (float* output, const float* phases, bool unitPhases, int n, int wave, bool on,
                                     float value) const noexcept
{
    if (! on)
    {
        std::fill (output, output + n, 0.0f);
        return true;
    }

    const auto& table = waveTables[(size_t) juce::jlimit (0, 12, wave)];

    if (unitPhases)
    {
        table.readUnitPhasesLimited (phases, output, n, value);
        return true;
    }

    table.readBlock (phases, output, n);

    for (int i = 0; i < n; ++i)
        output[i] = value * output[i];

    return false;
}

int QelModEng_StepLFO::stepOfPhase (float phase) const noexcept
{
    return juce::jlimit (0, numSteps - 1, (int) floorf (phase * 15.9999f));
}

// The swing factor of the swing value, and the map built for it when it changed.
void QelModEng_StepLFO::applySwing (float swingAmount) noexcept
{
    swingFactor = swingAmount == 0.5f ? 1.0f : swingAmount * 1.5f + 0.3f;

    if (swingFactor != cachedSwingFactor)
    {
        cachedSwingFactor = swingFactor;
        rebuildSwingMap (swingFactor);
    }
}

// Of the step clock's phases only the last one is used (swung when the swing
// is on): the clock advances n samples without rendering and that one phase
// is worked out alone.
float QelModEng_StepLFO::advanceStepClock (int n, float swingAmount) noexcept
{
    const auto stepRun = skipPhaseRamp (stepClock, n);

    if (stepClock.phase < previousStepClockPhase)
        ++cycleCount;

    previousStepClockPhase = stepClock.phase;

    float last = stepRun.phaseAt (n - 1);

    if (swingAmount > 0.5f)
    {
        const int index = swingMap.indexOf (last);
        workOutSwingEntries (index, index + 1);
        last = swingMap.read (last);
    }

    return last;
}

// Walks back from the block's last sample (at step clock phase last, in step
// s) to where the step began. The walk stops at the block start: a step that
// began before this block begins at sample 0 here, and a per-sample increment
// lost in the phase's rounding cannot keep it going.
int QelModEng_StepLFO::firstSampleOfStep (int s, float last, int n) const noexcept
{
    const float inc = stepClock.increment();
    float p = last;
    int j = n;

    do
    {
        p -= inc;

        if (p < 0.0f)
            p += 1.0f;

        --j;
    }
    while (j > 0 && stepOfPhase (p) == s);

    return juce::jmax (j, 0);
}

// The step the window plays for clock step s.
int QelModEng_StepLFO::windowStep (int s, int windowLength, int start) const noexcept
{
    const auto windowPosition = (int) ((cycleCount * numSteps + s) % windowLength) + start;
    return windowStepTable[(size_t) juce::jlimit (0, 63, windowPosition)];
}

// The levels of the block: the old step up to the new step's first sample
// (all of the block when no step begins in it), then the new step's shape
// from phase 0. Returns true when they are already within the output limits.
bool QelModEng_StepLFO::renderLevels (float* output, int n, const StepLevels& blockStart, bool newStep,
                                      int firstSample, int c) noexcept
{
    shapeClock.setRate (shapeRateFor (c));

    if (! newStep)
    {
        const bool unitPhases = renderPhaseRamp (shapeClock, shapeClock.buffer, n);
        return writeLevels (output, shapeClock.samples(), unitPhases, n, blockStart.wave, blockStart.on, blockStart.value);
    }

    const bool unitPhases = renderPhaseRamp (shapeClock, shapeClock.buffer, firstSample);
    const bool limited = writeLevels (output, shapeClock.samples(), unitPhases, firstSample,
                                      blockStart.wave, blockStart.on, blockStart.value);

    const auto& step = steps[(size_t) c];
    const int wave = step.wave.load();
    const bool on = step.on.load();
    const float value = step.value.load();

    shapeClock.setRate (shapeRateFor (c));
    shapeClock.phase = 0.0f;
    const int rest = n - firstSample;
    const bool restUnitPhases = renderPhaseRamp (shapeClock, shapeClock.buffer, rest);
    return writeLevels (output + firstSample, shapeClock.samples(), restUnitPhases, rest, wave, on, value)
           && limited;
}

void QelModEng_StepLFO::renderPiece (float* output, ModUnitDisplay& display, bool resync, int n, float ppq)
{
    // Idle while the transport stops: nothing written, nothing published.
    if (! resync)
        return;

    recomputeSpeedRate();
    syncPhaseToPpq (ppq);

    const int windowLength = windowSize.load() + 1;
    const int start = windowStart.load();
    const auto& blockStartStep = steps[(size_t) juce::jmax (currentStep, 0)];
    const StepLevels blockStart { blockStartStep.wave.load(), blockStartStep.on.load(), blockStartStep.value.load() };

    const float swingAmount = swing.load();
    applySwing (swingAmount);

    const float last = advanceStepClock (n, swingAmount);
    const int s = stepOfPhase (last);
    const bool newStep = s != lastStep;
    int firstSample = 0;
    int c = currentStep;

    if (newStep)
    {
        lastStep = s;
        firstSample = firstSampleOfStep (s, last, n);
        c = windowStep (s, windowLength, start);
        currentStep = c;
    }

    if (! renderLevels (output, n, blockStart, newStep, firstSample, c))
        sanitiseOutput (output, n);

    if (newStep)
    {
        display.step.store (c);
        finishPublication (display);
    }
}
