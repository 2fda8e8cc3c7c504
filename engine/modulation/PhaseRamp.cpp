#include "engine/modulation/PhaseRamp.h"

#include <cmath>
#include <cstring>
#include <limits>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
 #define QEL_RAMP_SSE2 1
#endif

namespace
{
// A phase held to 0..1 for a table read; NaN reads as 0.
inline float heldToUnit (float phase) noexcept
{
    return phase > 0.0f ? (phase > 1.0f ? 1.0f : phase) : 0.0f;
}

// fmodf (p + inc, 1) for the running phase. The common cases are kept short:
// below 1 the sum is its own fraction, and from 1 to 2 the sum minus 1 is exact.
inline float advancedPhase (float p, float inc) noexcept
{
    const float y = p + inc;
    if (y >= 0.0f && y < 1.0f)
        return y;
    if (y >= 1.0f && y < 2.0f)
        return y - 1.0f;
    return phaseFraction (y);
}

// The phase with the offset added, for p in 0..1 and an offset in 0..1: the
// sum lies in 0..2, where phaseFraction takes off 0 or 1.
inline float offsetPhase (float p, float offset) noexcept
{
    const float x = offset + p;
    return x < 1.0f ? x : x - 1.0f;
}

constexpr int longestExactRun = 1 << 22;

// 2^k as a double, for -1022 <= k <= 1023.
inline double powerOfTwo (int k) noexcept
{
    const uint64_t bits = (uint64_t) (k + 1023) << 52;
    double result = 0.0;
    std::memcpy (&result, &bits, sizeof (result));
    return result;
}

// The running phase is a chain p, p + inc, ... with a rounding after every
// addition, so it cannot be computed in parallel by formula in general. But
// while the sums stay in the binade of p (2^(e-1) <= p < 2^e, where the floats
// are the multiples of ulp = 2^(e-24)), every sum p + inc is rounded to the
// nearest multiple of ulp, and as p itself is one, p + inc always rounds to
// p + R with the same R (inc rounded to a multiple of ulp) - unless inc lies
// exactly half-way, where the tie goes to the even neighbour and R alternates.
// So from p the chain runs p + j R for j = 1 .. the returned count exactly, no
// rounding anywhere (j R and p + j R are multiples of ulp below 2^e). Returns 0
// where nothing is known (p or inc too small to stay clear of denormals, a tie,
// or the next sum already leaves the binade). Needs 0 <= p < 1 and
// 0 <= inc < 1; the top of the binade is then at most 1, so no run wraps.
inline int exactRunLength (float p, float inc, float& step) noexcept
{
    if (inc == 0.0f)
    {
        step = 0.0f;
        return std::signbit (p) ? 0 : longestExactRun;   // -0 + 0 is +0
    }

    if (! (p >= 0x1p-60f) || ! (inc >= std::numeric_limits<float>::min()))
        return 0;

    // p is a normal float: with its biased exponent b and significand bits f,
    // p = (2^23 + f) ulp with ulp = 2^(b-150), and the binade ends at 2^24 ulp.
    uint32_t bits = 0;
    std::memcpy (&bits, &p, sizeof (bits));
    const int b = (int) (bits >> 23);
    const int64_t room = (int64_t) 8388608 - (int64_t) (bits & 0x7fffffu);   // multiples of ulp up to the top

    const double units = (double) inc * powerOfTwo (150 - b);   // inc / ulp, exact

    if (units >= (double) room)
        return 0;   // the first sum already reaches the top

    const auto whole = (int64_t) units;
    const double rest = units - (double) whole;

    if (rest == 0.5)
        return 0;

    const int64_t stepUnits = rest > 0.5 ? whole + 1 : whole;

    if (stepUnits == 0)
    {
        step = 0.0f;   // inc below half an ulp: p + inc rounds back to p
        return longestExactRun;
    }

    const int64_t steps = (room - 1) / stepUnits;

    if (steps < 1)
        return 0;

    step = (float) stepUnits * (float) powerOfTwo (b - 150);   // exact: below 2^23 ulp
    return steps >= longestExactRun ? longestExactRun : (int) steps;
}

// Writes p + k step for k = 0 .. length - 1 (each exact, see exactRunLength),
// with the offset added when withOffset.
template <bool withOffset>
inline void writeExactRun (float* out, int length, float p, float step, float offset) noexcept
{
    int k = 0;

#if QEL_RAMP_SSE2
    const __m128 base = _mm_set1_ps (p);
    const __m128 stride = _mm_set1_ps (step);
    const __m128 shift = _mm_set1_ps (offset);
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 four = _mm_set1_ps (4.0f);
    __m128 counts = _mm_setr_ps (0.0f, 1.0f, 2.0f, 3.0f);   // whole numbers, exact as floats

    for (; k + 4 <= length; k += 4)
    {
        __m128 phase = _mm_add_ps (base, _mm_mul_ps (counts, stride));

        if constexpr (withOffset)
        {
            // offsetPhase: x < 1 keeps x (x - 0 is x for x > 0), else x - 1.
            const __m128 x = _mm_add_ps (shift, phase);
            phase = _mm_sub_ps (x, _mm_andnot_ps (_mm_cmplt_ps (x, one), one));
        }

        _mm_storeu_ps (out + k, phase);
        counts = _mm_add_ps (counts, four);
    }
#endif

    for (; k < length; ++k)
    {
        const float phase = p + (float) k * step;
        out[k] = withOffset ? offsetPhase (phase, offset) : phase;
    }
}

// p(0) .. p(n-1) of the chain from p into out, the offset added when
// withOffset; returns p(n). 0 <= p < 1, 0 <= inc < 1 and 0 < offset < 1.
template <bool withOffset>
inline float fillPhaseChain (float p, float inc, float offset, float* out, int n) noexcept
{
    int i = 0;

    while (i < n)
    {
        float step = 0.0f;
        const int run = exactRunLength (p, inc, step);

        if (run > 0)
        {
            const int length = juce::jmin (n - i, run + 1);
            writeExactRun<withOffset> (out + i, length, p, step, offset);
            i += length;
            p = length <= run ? p + (float) length * step
                               : advancedPhase (p + (float) run * step, inc);
        }
        else
        {
            out[i++] = withOffset ? offsetPhase (p, offset) : p;
            p = advancedPhase (p, inc);
        }
    }

    return p;
}

// p(k) of the chain from p, with the same conditions.
inline float phaseChainAt (float p, float inc, int k) noexcept
{
    int i = 0;

    while (i < k)
    {
        float step = 0.0f;
        const int run = exactRunLength (p, inc, step);

        if (run >= k - i)
            return p + (float) (k - i) * step;

        if (run > 0)
        {
            p = p + (float) run * step;
            i += run;
        }

        p = advancedPhase (p, inc);
        ++i;
    }

    return p;
}

// The conditions of the exact runs, and of offsetPhase.
inline bool isPlainRamp (float p, float inc, float offset) noexcept
{
    return p < 1.0f && inc < 1.0f && (offset == 0.0f || (offset > 0.0f && offset < 1.0f));
}

// A running phase that is not finite or below 0 restarts at 0.
inline void normalisePhase (PhaseRamp& ramp) noexcept
{
    if (! std::isfinite (ramp.phase) || ramp.phase < 0.0f)
        ramp.phase = 0.0f;
}

// Per-sample increment of the target rate; not finite or below 0 gives 0.
inline float usableIncrement (const PhaseRamp& ramp) noexcept
{
    const float inc = ramp.increment();
    return (! std::isfinite (inc) || inc < 0.0f) ? 0.0f : inc;
}

// A ramping rate: the phases go through scratch, one smoother step per sample,
// and the running phase is not stored back. Returns the phases written.
int renderRampingPhases (PhaseRamp& ramp, int n) noexcept
{
    const int count = juce::jmin (n, (int) ramp.scratch.size());
    float p = ramp.phase;

    for (int i = 0; i < count; ++i)
    {
        const float inc = ramp.rateHz.getNextValue() * ramp.inverseSampleRate;
        ramp.scratch[(size_t) i] = ramp.phaseOffset != 0.0f ? phaseFraction (ramp.phaseOffset + p) : p;
        p = advancedPhase (p, std::isfinite (inc) ? inc : 0.0f);
    }

    return count;
}

// The phase after n samples.
inline void finishRamp (PhaseRamp& ramp, float inc, int n) noexcept
{
    ramp.phase = phaseFraction (inc * (float) n + ramp.phase);

    if (! std::isfinite (ramp.phase))
        ramp.phase = 0.0f;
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

bool renderPhaseRamp (PhaseRamp& ramp, juce::dsp::AudioBlock<float>& block, int n)
{
    n = juce::jlimit (0, (int) block.getNumSamples(), n);
    normalisePhase (ramp);

    const auto numChannels = block.getNumChannels();

    if (ramp.rateHz.isSmoothing())
    {
        const int count = renderRampingPhases (ramp, n);

        for (size_t ch = 0; ch < numChannels; ++ch)
            std::copy (ramp.scratch.begin(), ramp.scratch.begin() + count, block.getChannelPointer (ch));

        return false;
    }

    const float inc = usableIncrement (ramp);
    const float offset = ramp.phaseOffset;
    const bool plain = isPlainRamp (ramp.phase, inc, offset);

    if (numChannels > 0)
    {
        float* out = block.getChannelPointer (0);

        if (plain)
        {
            if (offset != 0.0f)
                fillPhaseChain<true> (ramp.phase, inc, offset, out, n);
            else
                fillPhaseChain<false> (ramp.phase, inc, offset, out, n);
        }
        else
        {
            float p = ramp.phase;

            for (int i = 0; i < n; ++i)
            {
                out[i] = offset != 0.0f ? phaseFraction (offset + p) : p;
                p = advancedPhase (p, inc);
            }
        }

        // Every channel holds the same phases.
        for (size_t ch = 1; ch < numChannels; ++ch)
            std::copy (out, out + n, block.getChannelPointer (ch));
    }

    finishRamp (ramp, inc, n);
    return plain;
}

PhaseRampRun skipPhaseRamp (PhaseRamp& ramp, int n) noexcept
{
    n = juce::jlimit (0, ramp.capacity(), n);
    normalisePhase (ramp);

    PhaseRampRun run;
    run.start = ramp.phase;
    run.offset = ramp.phaseOffset;
    run.count = n;

    if (ramp.rateHz.isSmoothing())
    {
        run.count = renderRampingPhases (ramp, n);
        run.stored = ramp.scratch.data();
        return run;
    }

    run.increment = usableIncrement (ramp);
    finishRamp (ramp, run.increment, n);
    return run;
}

float PhaseRampRun::phaseAt (int i) const noexcept
{
    i = juce::jlimit (0, juce::jmax (count - 1, 0), i);

    if (stored != nullptr)
        return count > 0 ? stored[i] : 0.0f;

    if (isPlainRamp (start, increment, offset))
    {
        const float p = phaseChainAt (start, increment, i);
        return offset != 0.0f ? offsetPhase (p, offset) : p;
    }

    float p = start;

    for (int k = 0; k < i; ++k)
        p = advancedPhase (p, increment);

    return offset != 0.0f ? phaseFraction (offset + p) : p;
}

void FloatCurveTable::readBlock (const float* phases, float* out, int n) const noexcept
{
    if (count < 2 || ! (scaler >= 0.0f) || ! std::isfinite (scaler))
    {
        for (int i = 0; i < n; ++i)
            out[i] = read (phases[i]);

        return;
    }

    // phase x scaler with the phase in 0..1 is finite and at least 0, so the
    // index of the table's own read always lies in 0..last.
    const int last = count - 1;
    const float lastIndex = (float) last;
    const float s = scaler;
    const float* v = values.data();
    int i = 0;

#if QEL_RAMP_SSE2
    // The same operations four at a time. NaN and phases at or below 0 read at
    // 0, phases above 1 at 1; min (x, last) picks last only where it is below x
    // (either where they are equal); the neighbour index is kept in the table
    // for the lanes at the last entry, which read that entry alone.
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 scale = _mm_set1_ps (s);
    const __m128 lastLane = _mm_set1_ps (lastIndex);
    const __m128i lastInt = _mm_set1_epi32 (last);
    alignas (16) int lanes[4];
    alignas (16) int nextLanes[4];

    for (; i + 4 <= n; i += 4)
    {
        __m128 phase = _mm_loadu_ps (phases + i);
        phase = _mm_and_ps (_mm_cmpgt_ps (phase, zero), phase);
        phase = _mm_min_ps (phase, one);
        const __m128 x = _mm_mul_ps (phase, scale);
        const __m128i whole = _mm_cvttps_epi32 (_mm_min_ps (x, lastLane));
        _mm_store_si128 (reinterpret_cast<__m128i*> (lanes), whole);

        const __m128 v0 = _mm_setr_ps (v[lanes[0]], v[lanes[1]], v[lanes[2]], v[lanes[3]]);

        if (! interpolate)
        {
            _mm_storeu_ps (out + i, v0);
            continue;
        }

        const __m128i atLast = _mm_cmpeq_epi32 (whole, lastInt);   // index >= last
        const __m128i following = _mm_sub_epi32 (_mm_add_epi32 (whole, _mm_set1_epi32 (1)),
                                                 _mm_and_si128 (atLast, _mm_set1_epi32 (1)));
        _mm_store_si128 (reinterpret_cast<__m128i*> (nextLanes), following);
        const __m128 v1 = _mm_setr_ps (v[nextLanes[0]], v[nextLanes[1]], v[nextLanes[2]], v[nextLanes[3]]);

        const __m128 inner = _mm_add_ps (v0, _mm_mul_ps (_mm_sub_ps (v1, v0), _mm_sub_ps (x, _mm_cvtepi32_ps (whole))));
        const __m128 useFirst = _mm_castsi128_ps (atLast);
        _mm_storeu_ps (out + i, _mm_or_ps (_mm_and_ps (useFirst, v0), _mm_andnot_ps (useFirst, inner)));
    }
#endif

    if (interpolate)
    {
        for (; i < n; ++i)
        {
            const float x = heldToUnit (phases[i]) * s;
            const int index = (int) juce::jmin (x, lastIndex);
            out[i] = index >= last ? v[index] : v[index] + (v[index + 1] - v[index]) * (x - (float) index);
        }
    }
    else
    {
        for (; i < n; ++i)
            out[i] = v[(int) juce::jmin (heldToUnit (phases[i]) * s, lastIndex)];
    }
}

void FloatCurveTable::readBlockLimited (const float* phases, float* out, int n) const noexcept
{
    readBlockLimitedPreparing (phases, out, n, [] (int, int) noexcept {});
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
