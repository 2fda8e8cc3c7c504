#include "engine/QelTrivexv2_SEQEngineBase.h"
#include "engine/ClockCurve.h"
#include "engine/ValueGuards.h"

#include <cmath>

const std::array<RowSpeed, QelTrivexv2_SEQEngineBase::numSpeeds> QelTrivexv2_SEQEngineBase::speedTable {{
    { 0.5, 1.0, "1/32" }, { 1.0, 1.5, "1/16T" }, { 0.5, 0.666667, "1/32D" },
    { 1.0, 1.0, "1/16" }, { 2.0, 1.5, "1/8T" }, { 1.0, 0.666667, "1/16D" },
    { 2.0, 1.0, "1/8" }, { 4.0, 1.5, "1/4T" }, { 2.0, 0.666667, "1/8D" },
    { 4.0, 1.0, "1/4" }, { 8.0, 1.5, "1/2T" }, { 4.0, 0.666667, "1/4D" },
    { 8.0, 1.0, "1/2" }, { 16.0, 1.5, "1/1T" }, { 8.0, 0.666667, "1/2D" },
    { 16.0, 1.0, "1/1" }, { 32.0, 1.5, "2/1T" }, { 16.0, 0.666667, "1/1D" },
    { 32.0, 1.0, "2/1" }, { 64.0, 1.5, "4/1T" }, { 32.0, 0.666667, "2/1D" },
    { 64.0, 1.0, "4/1" }, { 128.0, 1.0, "8/1" }, { 256.0, 1.0, "16/1" },
}};

namespace
{
    // Fractional part in 0 .. 1 for any finite x (a negative x wraps upward);
    // a non-finite x gives 0.
    inline double wrapPhase (double x) noexcept
    {
        // Below 2^52 the truncated whole part of a positive x is its floor,
        // without a library call.
        if (x >= 0.0 && x < 4503599627370496.0)
            return x - (double) (juce::int64) x;

        if (! std::isfinite (x))
            return 0.0;

        const double r = x - std::floor (x);
        return r >= 1.0 ? 0.0 : r;
    }

    // The clock step of a (bent) phase: 0..15.
    // floor (p x 15.999999) held to 0..15, without a call to floor for every
    // sample: below 1 (or NaN) it is 0, from 15 on 15, between the truncation.
    inline int stepOfPhase (double p) noexcept
    {
        const double x = p * 15.999999;
        if (! (x >= 1.0))
            return 0;
        return x < 15.0 ? (int) x : 15;
    }

    // Per-sample phase increments for which the first step change is found
    // by halving instead of a sample-by-sample scan. Above the lower bound the
    // bent phases of neighbouring samples differ by far more than their
    // rounding, so along a stretch without a wrap they never decrease (the
    // clock curves and the swing map rise); below the upper bound a block
    // wraps only a few times.
    constexpr double minimumSearchIncrement = 1.0e-9;
    constexpr double maximumSearchIncrement = 1.0e-2;

    // The first sample whose step differs from `fromStep`, or -1: `rampAt (i)`
    // gives the unwrapped, rising ramp of sample i. Each stretch with one
    // whole part is one pass through the rising bent phase, so its steps never
    // decrease: when its first and last samples are both at `fromStep`, every
    // sample in between is too, and otherwise halving finds the change.
    template <typename RampAt, typename StepOf>
    int firstStepChange (RampAt rampAt, int numSamples, int fromStep, StepOf stepOf) noexcept
    {
        auto wholePart = [] (double r) noexcept { return r < 4503599627370496.0 ? (juce::int64) r : (juce::int64) -1; };

        int first = 0;

        while (first < numSamples)
        {
            if (stepOf (rampAt (first)) != fromStep)
                return first;

            // The end of this stretch: the last sample with the same whole part.
            const auto whole = wholePart (rampAt (first));
            int last = numSamples - 1;

            if (wholePart (rampAt (last)) != whole)
            {
                int below = first;   // same whole part
                int above = last;    // a larger one
                while (above - below > 1)
                {
                    const int middle = below + (above - below) / 2;
                    (wholePart (rampAt (middle)) == whole ? below : above) = middle;
                }
                last = below;
            }

            if (stepOf (rampAt (last)) != fromStep)
            {
                int same = first, differs = last;
                while (differs - same > 1)
                {
                    const int middle = same + (differs - same) / 2;
                    (stepOf (rampAt (middle)) == fromStep ? same : differs) = middle;
                }
                return differs;
            }

            first = last + 1;
        }

        return -1;
    }
}

QelTrivexv2_SEQEngineBase::QelTrivexv2_SEQEngineBase()
    : random (1)
{
    random.setSeedRandomly();

    for (int n = 1; n <= numSteps; ++n)
    {
        auto& pingPong = pingPongTables[(size_t) n - 1];
        for (int i = 0; i < n; ++i)
            pingPong.push_back (i);
        for (int i = n - 2; i >= 1; --i)
            pingPong.push_back (i);

        auto& hold = pingPongHoldTables[(size_t) n - 1];
        for (int i = 0; i < n; ++i)
            hold.push_back (i);
        for (int i = n - 1; i >= 0; --i)
            hold.push_back (i);
    }
}

QelTrivexv2_SEQEngineBase::~QelTrivexv2_SEQEngineBase() = default;

//==============================================================================
void QelTrivexv2_SEQEngineBase::setBpm (float newBpm)
{
    if (! std::isfinite (newBpm) || newBpm <= 0.0f)
        return;

    bpm = (double) newBpm;
    computeRate (settings.speed.get());
}

void QelTrivexv2_SEQEngineBase::prepareRow (double newSampleRate, int maximumBlockSize)
{
    if (std::isfinite (newSampleRate) && newSampleRate > 0.0)
        sampleRate = newSampleRate;

    // The clock reads its ramp through stretches: no buffer per block size.
    juce::ignoreUnused (maximumBlockSize);
    bpm = 120.0;
    computeRate (settings.speed.get());
}

void QelTrivexv2_SEQEngineBase::resetRow()
{
    clockStep = -1;
    passCount = 0;
    loopHold = false;
    keyStepArmed = true;
    keyStepCounter = 0;
}

void QelTrivexv2_SEQEngineBase::syncToPpq (double ppq)
{
    if (! std::isfinite (ppq))
        return;

    if (loopHold)
    {
        if (std::fmod (ppq, 1.0) < 0.1)
            loopHold = false;
        return;
    }

    phase = wrapPhase (phaseIncrement.get() * samplesPerBeat.get() * ppq);
}

void QelTrivexv2_SEQEngineBase::setStepAt (int, float) {}

//==============================================================================
void QelTrivexv2_SEQEngineBase::computeRate (int speedIndex) noexcept
{
    const auto& entry = speedTable[(size_t) juce::jlimit (0, numSpeeds - 1, speedIndex)];
    const double tempo = bpm.get();
    const double rate = sampleRate.get();
    const double bar = 60.0 / tempo * 4.0;

    phaseIncrement = (1.0 / (bar * entry.length)) * entry.factor / rate * 0.999999;
    samplesPerBeat = rate * 60.0 / tempo;
    stepLength = entry.length / entry.factor;
}

void QelTrivexv2_SEQEngineBase::setRowSetting (int position, float value) noexcept
{
    switch (position)
    {
        case onOffPosition:     settings.on = value > 0.0f; break;
        case directionPosition: settings.direction = qelguard::truncClamp (value, 0, numDirections - 1); break;
        case speedPosition:
        {
            const int speed = qelguard::truncClamp (value, 0, numSpeeds - 1);
            settings.speed = speed;
            computeRate (speed);
            break;
        }
        case startPosition:     settings.start = qelguard::truncClamp (value, 0, numSteps - 1); break;
        case sizePosition:      settings.size = qelguard::truncClamp (value, 0, numSteps - 1); break;
        default: break;
    }
}

void QelTrivexv2_SEQEngineBase::setSwingParameter (float value) noexcept
{
    if (! std::isfinite (value))
        value = 1.0f;

    const double s = SwingWarp::amountFromParameter (juce::jlimit (0.0f, 2.0f, value));
    swingAmount = s;
    swingWarp.swingFactor.store (SwingWarp::factorFromAmount (s), std::memory_order_relaxed);
}

void QelTrivexv2_SEQEngineBase::setClockCurveParameter (float value) noexcept
{
    // 0 none, 1..8 a curve; the parameter's 9 (and anything above) means none.
    clockCurveIndex = qelguard::truncClamp (value, 0, 1 << 20);
}

void QelTrivexv2_SEQEngineBase::setDisplayStep (int step) noexcept
{
    currentStep.store (step, std::memory_order_relaxed);
}

void QelTrivexv2_SEQEngineBase::fillStepWrap() noexcept
{
    for (int i = 0; i < 64; ++i)
        stepWrap[(size_t) i] = i % 16;
}

//==============================================================================
juce::Value QelTrivexv2_SEQEngineBase::getStepPositionValue()
{
    return juce::Value (currentStepValue);
}

void QelTrivexv2_SEQEngineBase::publishStepPosition()
{
    currentStepValue = currentStep.load (std::memory_order_relaxed);
}

void QelTrivexv2_SEQEngineBase::setRandomSeed (juce::int64 seed)
{
    random.setSeed (seed);
    randomSeedFixed = true;
    reseedDue = false;
}

const std::vector<int>& QelTrivexv2_SEQEngineBase::getPingPongTable (int window) const noexcept
{
    return pingPongTables[(size_t) juce::jlimit (1, numSteps, window) - 1];
}

const std::vector<int>& QelTrivexv2_SEQEngineBase::getPingPongHoldTable (int window) const noexcept
{
    return pingPongHoldTables[(size_t) juce::jlimit (1, numSteps, window) - 1];
}

//==============================================================================
int QelTrivexv2_SEQEngineBase::nextStepIndex (int clockStepIn, int direction, int start, int window,
                                              int passes, const int* wrap)
{
    const int w = juce::jlimit (1, numSteps, window);
    const int first = juce::jlimit (0, numSteps - 1, start);
    const int dir = juce::jlimit (0, numDirections - 1, direction);

    int period = w;
    if (dir == pingPongDirection) period = juce::jmax (2 * w - 2, 1);
    else if (dir == pingPongHoldDirection) period = 2 * w;

    const juce::int64 rawTick = (juce::int64) juce::jmax (0, passes) * 16 + juce::jmax (0, clockStepIn);
    const int tick = (int) (rawTick % period);

    // Every step reseeds (tests fix the seed instead) - when something draws.
    if (! randomSeedFixed)
        reseedDue = true;

    int position = first;

    switch (dir)
    {
        case forwardDirection:      position = first + tick; break;
        case backwardDirection:     position = first + w - 1 - tick; break;
        case pingPongDirection:     position = first + pingPongTables[(size_t) w - 1][(size_t) tick]; break;
        case pingPongHoldDirection: position = first + pingPongHoldTables[(size_t) w - 1][(size_t) tick]; break;
        case randomDirection:       position = first + drawRandom().nextInt (w); break;
        default:                    position = randomWalkStep (tick, first, w, &walkPosition); break;
    }

    position = juce::jlimit (0, 63, position);
    return wrap != nullptr ? juce::jlimit (0, numSteps - 1, wrap[position]) : position % 16;
}

int QelTrivexv2_SEQEngineBase::randomWalkStep (int, int start, int window, int* position)
{
    const int d = drawRandom().nextInt (2) == 1 ? 1 : -1;
    const int w = juce::jmax (1, window);

    if (position == nullptr)
        return ((start % 16) + 16) % 16;

    if (*position == -1)
    {
        *position = 0;
        return ((start % 16) + 16) % 16;
    }

    const int p = *position + d;

    if (p < 0)
    {
        if (w >= 2) { *position = 1; return (start + 1) % 16; }
        *position = 0;
        return start % 16;
    }

    if (p < w)
    {
        *position = p;
        return (start + p) % 16;
    }

    if (w >= 2) { *position = w - 2; return (start + w - 2) % 16; }
    *position = 0;
    return start % 16;
}

//==============================================================================
QelTrivexv2_SEQEngineBase::ClockResult
QelTrivexv2_SEQEngineBase::runBlockClock (const RowBlock& block, int curveIndex, bool holdAtLastStep)
{
    const int numSamples = block.numSamples;

    if (numSamples <= 0)
        return {};

    const double increment = clockIncrement();
    const bool restarts = block.loopRestart >= 0;
    const auto steps = bentStepsForBlock (block.clockCurves, curveIndex);

    // Near the loop's end the step holds: no change is looked for.
    const auto change = advanceClock (steps, increment, numSamples, ! restarts && ! block.loopEnd);

    int changeSample = -1;
    bool changed = false;

    if (restarts)
    {
        changed = restartClockAt (block.loopRestart, numSamples, increment);

        if (changed)
            changeSample = juce::jmin (block.loopRestart, numSamples - 1);
    }
    else
    {
        changed = takeStepChange (change, holdAtLastStep);

        if (changed)
            changeSample = change.sample;
    }

    return applyKeyTrigger (block.trigger, changed, changeSample, numSamples);
}

double QelTrivexv2_SEQEngineBase::clockIncrement() const noexcept
{
    const double increment = phaseIncrement.get();
    return std::isfinite (increment) && increment >= 0.0 ? increment : 0.0;
}

QelTrivexv2_SEQEngineBase::BentSteps
QelTrivexv2_SEQEngineBase::bentStepsForBlock (ClockCurve* const* clockCurves, int curveIndex)
{
    ClockCurve* curve = nullptr;
    if (clockCurves != nullptr && curveIndex >= 1 && curveIndex <= numClockCurves)
        curve = clockCurves[curveIndex - 1];

    // The maps compute the few points the block's readings need on demand.
    if (curve != nullptr)
        curve->buildCurveTable();

    const bool swingOn = swingAmount.get() != 0.5;
    if (swingOn)
        buildSwingWarpTable (swingWarp);

    return { curve, swingOn ? &swingWarp : nullptr };
}

int QelTrivexv2_SEQEngineBase::BentSteps::stepAt (double ramp) const noexcept
{
    double bent = wrapPhase (ramp);

    if (curve != nullptr)
        bent = curve->lookup (bent);

    if (swing != nullptr)
        bent = swing->lookup (bent);

    return stepOfPhase (bent);
}

// Only two things are read from the bent phases: the bent phase of the last
// sample, and the first sample whose step differs from the step at the start,
// which matters only when the step at the end differs too. So the phases are
// bent only for the last sample and, when needed, for the few samples the
// search for that first change looks at.
QelTrivexv2_SEQEngineBase::StepChange
QelTrivexv2_SEQEngineBase::advanceClock (const BentSteps& steps, double increment, int numSamples, bool findChange)
{
    if (! std::isfinite (phase) || phase < 0.0 || phase >= 1.0)
        phase = wrapPhase (phase);

    // The ramp's sums are read through their stretches where the search can
    // use them (no sum per sample at all); otherwise they are added one by one.
    const double startRamp = phase;
    const bool searchable = increment >= minimumSearchIncrement && increment <= maximumSearchIncrement
                            && rampValues.prepare (startRamp, increment, numSamples);
    double p = startRamp;

    if (searchable)
    {
        p = rampValues.at (numSamples);
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
            p += increment;
    }

    const int lastStep = steps.stepAt (p);
    phase = wrapPhase (p);

    if (! findChange || lastStep == clockStep)
        return {};

    return firstChangeInBlock (steps, startRamp, increment, numSamples, searchable);
}

QelTrivexv2_SEQEngineBase::StepChange
QelTrivexv2_SEQEngineBase::firstChangeInBlock (const BentSteps& steps, double startRamp, double increment,
                                               int numSamples, bool searchable) const
{
    const int stepAtStart = clockStep;
    const auto stepAt = [&steps] (double ramp) noexcept { return steps.stepAt (ramp); };
    StepChange change;

    if (searchable)
    {
        const auto& ramp = rampValues;
        change.sample = firstStepChange ([&ramp] (int i) noexcept { return ramp.at (i + 1); }, numSamples, stepAtStart, stepAt);

        if (change.sample >= 0)
            change.step = stepAt (rampValues.at (change.sample + 1));

        return change;
    }

    // Too slow for the bent phases to be told apart from rounding, or too
    // fast for the search to pay: every sample in turn.
    double q = startRamp;

    for (int i = 0; i < numSamples; ++i)
    {
        q += increment;

        if (const int s = stepAt (q); s != stepAtStart)
            return { i, s };
    }

    return change;
}

bool QelTrivexv2_SEQEngineBase::takeStepChange (const StepChange& change, bool holdAtLastStep) noexcept
{
    if (change.sample < 0)
        return false;

    if (change.step < clockStep)
        ++passCount;

    if (holdAtLastStep && settings.speed.get() == 3 && change.step == 15)
        loopHold = true;

    clockStep = change.step;
    return true;
}

// The phase at the restart sample, worked back from the block's end, gives
// the clock step. A step sounds there unless the phase lies 0.7 to 0.9 of the
// way through it.
bool QelTrivexv2_SEQEngineBase::restartClockAt (int restartSample, int numSamples, double increment) noexcept
{
    const int r = juce::jmin (restartSample, numSamples - 1);
    double q = phase - (double) (numSamples - 1 - r) * increment;
    if (! (q > 0.0))
        q = 0.0;
    q = std::fmod (q, 1.0);

    const double x = 16.0 * q;
    double d = std::fmod (x, 1.0);
    if (d > 0.9)
        d = 1.0 - d;

    clockStep = x <= 15.0 ? juce::jlimit (0, 15, (int) std::floor (x)) : 0;
    passCount = 0;

    return d < 0.7;
}

// The step mode steps through the row once per key press; the toggle and gate
// modes let a clock step sound only while the gate is open.
QelTrivexv2_SEQEngineBase::ClockResult
QelTrivexv2_SEQEngineBase::applyKeyTrigger (const KeyTriggerState& trigger, bool changed, int changeSample,
                                            int numSamples) noexcept
{
    ClockResult result;
    result.changeSample = changeSample;
    result.clockStep = clockStep;

    switch (trigger.mode)
    {
        case KeyTriggerState::stepMode:
            if (! keyStepArmed)
            {
                if (! trigger.gate)
                    keyStepArmed = true;
                result.advances = false;
            }
            else if (trigger.gate)
            {
                result.clockStep = keyStepCounter;
                result.changeSample = juce::jlimit (0, numSamples - 1, trigger.sample);
                keyStepArmed = false;
                keyStepCounter = (keyStepCounter + 1) % 16;
                result.advances = true;
            }
            else
            {
                result.advances = false;
            }
            break;

        case KeyTriggerState::toggleMode:
        case KeyTriggerState::gateMode:
            result.advances = trigger.gate && changed;
            break;

        default:
            result.advances = changed;
            break;
    }

    return result;
}
