#include "engine/modulation/PhaseRamp.h"

#include <cmath>

namespace
{
// fmodf (x, 1) without a library call per sample: for 0 <= x < 2^23 the
// whole part truncated off x leaves the same value exactly (the fraction of
// a float is always representable); anything else goes to fmodf.
inline float fractionOf (float x) noexcept
{
    if (x >= 0.0f && x < 8388608.0f)
        return x - (float) (int) x;
    return std::fmod (x, 1.0f);
}

// fmodf (p + inc, 1) for the running phase. The phase runs through one long
// chain of dependent operations, so the common cases are kept short: below 1
// the sum is its own fraction, and from 1 to 2 the sum minus 1 is exact.
inline float advancedPhase (float p, float inc) noexcept
{
    const float y = p + inc;
    if (y >= 0.0f && y < 1.0f)
        return y;
    if (y >= 1.0f && y < 2.0f)
        return y - 1.0f;
    return fractionOf (y);
}
} // namespace

void PhaseRamp::prepare (double newSampleRate, int maximumBlockSize)
{
    float rate = (float) newSampleRate;

    if (! (rate >= 1000.0f))
        rate = 1000.0f;

    rate = juce::jmin (rate, 1.0e7f);

    sampleRate = rate;
    inverseSampleRate = 1.0f / sampleRate;

    const int size = juce::jmax (0, maximumBlockSize);
    storage.free();
    buffer = juce::dsp::AudioBlock<float> (storage, 1, (size_t) size, 16);
    buffer.clear();
    scratch.assign ((size_t) size, 0.0f);

    samplesPerBeat = sampleRate * 60.0f / bpm;
    phase = 0.0f;
}

void PhaseRamp::setTempo (float newBpm) noexcept
{
    if (! std::isfinite (newBpm))
        return;

    bpm = juce::jmax (newBpm, 10.0f);
    samplesPerBeat = sampleRate * 60.0f / bpm;
}

void PhaseRamp::setRate (float hz) noexcept
{
    if (! (hz >= 0.0f) || ! std::isfinite (hz))
        hz = 0.0f;

    if (hz != rateHz.getTargetValue())
        rateHz.setTargetValue (hz);
}

void PhaseRamp::setPhaseOffset (float value) noexcept
{
    if (std::isnan (value))
        value = 0.0f;

    if (value != phaseOffset)
        phaseOffset = value < 0.0f ? 0.0f : juce::jmin (value, 0.9999f);
}

void PhaseRamp::syncToPosition (float ppq) noexcept
{
    const float x = rateHz.getTargetValue() * inverseSampleRate * samplesPerBeat * ppq;

    if (! std::isfinite (x))
        return;

    phase = x - floorf (x);

    // x - floor (x) of a large x may round up to 1.
    if (! (phase < 1.0f) || phase < 0.0f)
        phase = 0.0f;
}

void renderPhaseRamp (PhaseRamp& ramp, juce::dsp::AudioBlock<float>& block, int n)
{
    n = juce::jlimit (0, (int) block.getNumSamples(), n);

    if (! std::isfinite (ramp.phase) || ramp.phase < 0.0f)
        ramp.phase = 0.0f;

    const auto numChannels = block.getNumChannels();

    if (ramp.rateHz.isSmoothing())
    {
        // A ramping rate: the phases go through scratch, one smoother step per
        // sample, and the running phase is not stored back.
        const int count = juce::jmin (n, (int) ramp.scratch.size());
        float p = ramp.phase;

        for (int i = 0; i < count; ++i)
        {
            const float inc = ramp.rateHz.getNextValue() * ramp.inverseSampleRate;
            ramp.scratch[(size_t) i] = ramp.phaseOffset != 0.0f ? fractionOf (ramp.phaseOffset + p) : p;
            p = advancedPhase (p, std::isfinite (inc) ? inc : 0.0f);
        }

        for (size_t ch = 0; ch < numChannels; ++ch)
            std::copy (ramp.scratch.begin(), ramp.scratch.begin() + count, block.getChannelPointer (ch));

        return;
    }

    float inc = ramp.increment();

    if (! std::isfinite (inc) || inc < 0.0f)
        inc = 0.0f;

    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        float* out = block.getChannelPointer (ch);
        float p = ramp.phase;

        if (ramp.phaseOffset != 0.0f)
        {
            for (int i = 0; i < n; ++i)
            {
                out[i] = fractionOf (ramp.phaseOffset + p);
                p = advancedPhase (p, inc);
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                out[i] = p;
                p = advancedPhase (p, inc);
            }
        }
    }

    ramp.phase = fmodf (inc * (float) n + ramp.phase, 1.0f);

    if (! std::isfinite (ramp.phase))
        ramp.phase = 0.0f;
}

float FloatCurveTable::read (float phase) const noexcept
{
    if (count < 2)
        return count == 1 ? values[0] : 0.0f;

    const int last = count - 1;

    if (! (phase > 0.0f))
        phase = 0.0f;
    else if (phase > 1.0f)
        phase = 1.0f;

    float x = phase * scaler;

    if (! (x >= 0.0f))
        x = 0.0f;

    int index = (int) juce::jmin (x, (float) last);
    index = juce::jlimit (0, last, index);

    if (! interpolate || index >= last)
        return values[(size_t) index];

    return values[(size_t) index] + (values[(size_t) index + 1] - values[(size_t) index]) * (x - (float) index);
}

void copyFloatArray (FloatCurveTable& table, const float* source, int count) noexcept
{
    if (source == nullptr || count <= 0)
        return;

    count = juce::jmin (count, FloatCurveTable::capacity - 1);

    if (source != table.values.data())
        std::copy (source, source + count, table.values.begin());

    table.values[(size_t) count] = table.values[0];
    table.count = count + 1;
}
