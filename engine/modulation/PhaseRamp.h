#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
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

// Fills every channel of block with n phases of the ramp (offset included) and
// advances the ramp's phase by n samples. n is limited to the block's length.
void renderPhaseRamp (PhaseRamp& ramp, juce::dsp::AudioBlock<float>& block, int n);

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
    float read (float phase) const noexcept;
};

// Publishes count source values into the table followed by a copy of the first
// one (so the table holds count + 1 entries). Sources longer than the table's
// storage are cut; an empty source leaves the table unchanged. No allocation.
void copyFloatArray (FloatCurveTable& table, const float* source, int count) noexcept;
