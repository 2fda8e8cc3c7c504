#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <vector>

// The running phase of one modulation oscillator. Every modulation engine
// embeds one (the sample-and-hold and step-LFO engines two). Only the audio
// thread touches it once the engine is prepared; parameter changes reach it
// through the engine's own atomics at the start of a block.
struct PhaseRamp
{
    bool syncOn = false;                            // rate follows the host tempo
    std::vector<float> scratch;                     // sized to the maximum block size by prepare
    juce::LinearSmoothedValue<float> rateHz { 0.1f };// no ramp length: a new target applies at once
    float sampleRate = 48000.0f;
    float inverseSampleRate = 1.0f / 48000.0f;
    float samplesPerBeat = 24000.0f;                // sampleRate x 60 / bpm
    float bpm = 120.0f;
    float phase = 0.0f;                             // 0..1 at the start of the next block
    float phaseOffset = 0.0f;                       // 0..0.9999, added on output

    juce::HeapBlock<char> storage;                  // backs buffer (channel list and samples)
    juce::dsp::AudioBlock<float> buffer;            // one channel of maximum-block-size phases

    // Allocates buffer and scratch for blocks of up to maximumBlockSize samples
    // and takes the sample rate (limited to 1000 Hz .. 10 MHz; NaN gives 1000).
    // Resets the phase to 0. Not for the audio thread.
    void prepare (double newSampleRate, int maximumBlockSize);

    // bpm limited to 10 and above (NaN and infinity are ignored); recomputes samplesPerBeat.
    void setTempo (float newBpm) noexcept;

    // Sets the target rate when it differs; a rate that is not finite or below
    // 0 is taken as 0 (the phase stands still).
    void setRate (float hz) noexcept;

    // Per-sample phase increment of the current target rate.
    float increment() const noexcept { return rateHz.getTargetValue() * inverseSampleRate; }

    // Phase offset parameter: below 0 gives 0, above 0.9999 gives 0.9999.
    void setPhaseOffset (float value) noexcept;

    // The cycles elapsed since position 0 at the current rate: phase = frac of it.
    void syncToPosition (float ppq) noexcept;

    int capacity() const noexcept { return (int) buffer.getNumSamples(); }
    float* samples() noexcept { return buffer.getChannelPointer (0); }
};

// The rate in Hz last worked out from a rate value, the sync switch and the
// tempo, so that a block whose inputs did not change skips working it out again.
struct RateMemo
{
    template <typename Compute>
    float get (float value, bool sync, float tempo, Compute&& compute) noexcept
    {
        // NaN never equals itself and is worked out every time.
        if (! (known && value == lastValue && sync == lastSync && tempo == lastTempo))
        {
            lastValue = value;
            lastSync = sync;
            lastTempo = tempo;
            hz = compute();
            known = true;
        }

        return hz;
    }

    float lastValue = 0.0f, lastTempo = 0.0f, hz = 0.0f;
    bool lastSync = false, known = false;
};

// Fills every channel of block with n phases of the ramp (offset included) and
// advances the ramp's phase by n samples. n is limited to the block's length.
// Returns true when every phase written is known to lie in 0 <= phase < 1
// (-0 counting as 0): the usual case of a phase in 0..1, an offset in 0..1 and
// a rate below one cycle per sample.
bool renderPhaseRamp (PhaseRamp& ramp, juce::dsp::AudioBlock<float>& block, int n);

// Where one block of a ramp began, so that single phases of the block can be
// worked out afterwards without rendering all of them.
struct PhaseRampRun
{
    float start = 0.0f;               // the running phase at sample 0
    float increment = 0.0f;
    float offset = 0.0f;
    int count = 0;                    // samples in the block
    const float* stored = nullptr;    // the phases themselves while the rate ramps

    // The phase renderPhaseRamp writes at sample i (0 <= i < count), to the bit.
    float phaseAt (int i) const noexcept;
};

// Advances the ramp by n samples exactly as renderPhaseRamp (ramp, ramp.buffer, n)
// does, without writing the phases (a ramping rate still goes through scratch).
// For engines that need only a few of a block's phases.
PhaseRampRun skipPhaseRamp (PhaseRamp& ramp, int n) noexcept;

// fmodf (x, 1) to the bit, without a library call for 0 <= x < 2^23: there the
// whole part truncated off x leaves the same value exactly (the fraction of a
// float is always representable); anything else goes to fmodf.
inline float phaseFraction (float x) noexcept
{
    if (x >= 0.0f && x < 8388608.0f)
        return x - (float) (int) x;

    return std::fmod (x, 1.0f);
}

// A lookup table of one cycle with float entries: count values at the phases
// 0 .. 1 followed by a guard entry equal to the first, read at scaler x phase.
// Fixed storage, so a table can be rebuilt on the audio thread.
struct FloatCurveTable
{
    static constexpr int capacity = 257;

    bool interpolate = true;
    std::array<float, capacity> values {};
    int count = 0;          // entries in use, guard included
    float scaler = 127.0f;

    // Reads at scaler x phase; the phase is limited to 0..1 and NaN reads as 0.
    float read (float phase) const noexcept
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

    // read for every phase of a block: out[i] = read (phases[i]). The table's
    // settings are taken once, and with a finite scaler of 0 and above the
    // tests that only a NaN or negative product could fail are left out.
    void readBlock (const float* phases, float* out, int n) const noexcept;

    // readBlock followed by the engines' output limits (NaN and values up to 0
    // give 0, values above 1 give 1). With a scaler below the last index (the
    // cycle tables' layout) no phase reaches the last entry, and the checks
    // for it are left out.
    void readBlockLimited (const float* phases, float* out, int n) const noexcept;
};

// Publishes count source values into the table followed by a copy of the first
// one (so the table holds count + 1 entries). Sources longer than the table's
// storage are cut; an empty source leaves the table unchanged. No allocation.
void copyFloatArray (FloatCurveTable& table, const float* source, int count) noexcept;
