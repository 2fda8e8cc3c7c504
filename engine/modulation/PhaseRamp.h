#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <vector>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
#endif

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

// Where in a block of n samples the cycle the phase ended on began: the
// samples a phase rising by `increment` each sample needs from 0 to the end
// phase, cut toward zero and limited to 0 .. n - 1 (0 while it stands still).
inline int cycleStartSample (float endPhase, float increment, int n) noexcept
{
    const float k = increment > 0.0f ? phaseFraction (endPhase) / increment : 0.0f;

    if (k >= (float) (n - 1))
        return n - 1;

    return k > 0.0f ? (int) k : 0;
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

        float x = 0.0f;
        const int index = entryAt (phase, x);

        if (! interpolate || index >= count - 1)
            return values[(size_t) index];

        return values[(size_t) index] + (values[(size_t) index + 1] - values[(size_t) index]) * (x - (float) index);
    }

    // The entry read takes at the phase (it also takes the one after it when
    // interpolating below the last entry). Needs count >= 2.
    int indexOf (float phase) const noexcept
    {
        float x = 0.0f;
        return entryAt (phase, x);
    }

    // The entry a reading at the phase starts from, and its scaled position x.
    int entryAt (float phase, float& x) const noexcept
    {
        const int last = count - 1;

        if (! (phase > 0.0f))
            phase = 0.0f;
        else if (phase > 1.0f)
            phase = 1.0f;

        x = phase * scaler;

        if (! (x >= 0.0f))
            x = 0.0f;

        return juce::jlimit (0, last, (int) juce::jmin (x, (float) last));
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

    // readBlockLimited for a table whose entries are worked out on demand:
    // before entries are read, prepare (first, last) is called with a range
    // that holds them (first <= last, both within 0 .. count - 1), and must
    // make those entries ready. Reads that stay at entries read before do not
    // call it again.
    template <typename Prepare>
    void readBlockLimitedPreparing (const float* phases, float* out, int n, Prepare&& prepare) const noexcept;
};

template <typename Prepare>
void FloatCurveTable::readBlockLimitedPreparing (const float* phases, float* out, int n, Prepare&& prepare) const noexcept
{
    const auto limit = [] (float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; };
    const int last = count - 1;
    const float lastIndex = (float) last;
    int i = 0;

    if (count < 2 || ! (scaler >= 0.0f) || ! (scaler < lastIndex))
    {
        if (count > 0)
            prepare (0, last);

        readBlock (phases, out, n);

        for (; i < n; ++i)
            out[i] = limit (out[i]);

        return;
    }

#if defined (__SSE2__) || defined (_M_X64)
    // read's operations four at a time: NaN and phases at or below 0 read at 0,
    // phases above 1 at 1, and the phase times a scaler below the last index
    // stays below it, so the index is the whole part of the product and every
    // lane interpolates. Slow phases stay at one entry for many samples: four
    // lanes at the entry of the last lane before need no gathering.
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 scale = _mm_set1_ps (scaler);
    const float* v = values.data();
    alignas (16) int lanes[4];
    __m128i heldIndex = _mm_set1_epi32 (-1);   // no entry yet
    __m128 heldValue = zero, heldDifference = zero;

    for (; i + 4 <= n; i += 4)
    {
        __m128 phase = _mm_loadu_ps (phases + i);
        phase = _mm_min_ps (_mm_and_ps (_mm_cmpgt_ps (phase, zero), phase), one);
        const __m128 x = _mm_mul_ps (phase, scale);
        const __m128i whole = _mm_cvttps_epi32 (x);
        __m128 y, difference;

        if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (whole, heldIndex)) == 0xffff)
        {
            y = heldValue;
            difference = heldDifference;
        }
        else
        {
            _mm_store_si128 (reinterpret_cast<__m128i*> (lanes), whole);

            // The lanes rise but for a wrap: one range for them, else one each.
            const int low = juce::jmin (juce::jmin (lanes[0], lanes[1]), juce::jmin (lanes[2], lanes[3]));
            const int high = juce::jmax (juce::jmax (lanes[0], lanes[1]), juce::jmax (lanes[2], lanes[3]));

            if (high - low <= 8)
                prepare (low, high + 1);
            else
                for (const int lane : lanes)
                    prepare (lane, lane + 1);

            y = _mm_setr_ps (v[lanes[0]], v[lanes[1]], v[lanes[2]], v[lanes[3]]);
            difference = zero;

            if (interpolate)
            {
                const __m128 next = _mm_setr_ps (v[lanes[0] + 1], v[lanes[1] + 1], v[lanes[2] + 1], v[lanes[3] + 1]);
                difference = _mm_sub_ps (next, y);
            }

            heldIndex = _mm_shuffle_epi32 (whole, _MM_SHUFFLE (3, 3, 3, 3));
            heldValue = _mm_shuffle_ps (y, y, _MM_SHUFFLE (3, 3, 3, 3));
            heldDifference = _mm_shuffle_ps (difference, difference, _MM_SHUFFLE (3, 3, 3, 3));
        }

        if (interpolate)
            y = _mm_add_ps (y, _mm_mul_ps (difference, _mm_sub_ps (x, _mm_cvtepi32_ps (whole))));

        _mm_storeu_ps (out + i, _mm_and_ps (_mm_cmpgt_ps (y, zero), _mm_min_ps (y, one)));
    }
#endif

    for (; i < n; ++i)
    {
        const int index = indexOf (phases[i]);
        prepare (index, juce::jmin (index + 1, last));
        out[i] = limit (read (phases[i]));
    }
}

// Publishes count source values into the table followed by a copy of the first
// one (so the table holds count + 1 entries). Sources longer than the table's
// storage are cut; an empty source leaves the table unchanged. No allocation.
void copyFloatArray (FloatCurveTable& table, const float* source, int count) noexcept;
