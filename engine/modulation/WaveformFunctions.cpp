/*
 * Samples one-cycle shapes into tables and reads them back by linear interpolation, four phases at
 * a time where SSE2 is present. A table is filled once by initialise, which also lays out
 * neighbouring points as pairs and notes whether plain interpolation is exact at phase 0. The
 * block readers use that note to choose between the quick paired path and readBlock, which handles
 * phases of every kind. The shared table sets are built on first request and then only read.
 */
#include "engine/modulation/WaveformFunctions.h"

#include <cmath>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
 #define QEL_WAVE_SSE2 1
#endif

namespace qelmod
{
namespace
{
float sinShape (float x)
{
    // A raised cosine with a second harmonic: 0 at x = 0, 0.46 - 0.04 = 0.42 at 0.25 and 1 at 0.5.
    // The limits below catch rounding at both extremes.
    const float y = cosf (6.2831855f * x) * -0.5f + 0.46f + cosf (12.566371f * x) * 0.04f;

    if (y < 0.0f)
        return 0.0f;

    if (y > 1.0f)
        return 1.0f;

    return y;
}

// Not limited: rounding may leave it a hair outside 0..1.
float sinRevShape (float x)
{
    // Half a cycle ahead of sinShape, so it starts at 1 and reaches 0 at 0.5. The cosines repeat,
    // so u needs no wrapping.
    const float u = x + 0.5f;
    return 0.46f - cosf (6.2831855f * u) * 0.5f + cosf (12.566371f * u) * 0.04f;
}

float triShape (float x)
{
    const float t = x + x;
    return t <= 1.0f ? t : 2.0f - t;
}

float triRevShape (float x)
{
    float u = x + 0.5f;

    // Wraps the shifted phase: x = 0.5 gives u = 1, then 0, the low point, while x = 0 stays at u
    // = 0.5, the peak.
    if (! (u < 1.0f))
        u -= 1.0f;

    const float t = u + u;
    return t <= 1.0f ? t : 2.0f - t;
}

float upShape (float x)       { return x; }
float upC1Shape (float x)     { return powf (x, 4.0f); }
float upC2Shape (float x)     { return powf (x, 0.25f); }
float downShape (float x)     { return 1.0f - x; }
// A negative x is returned as it is, since powf of a negative base with a fractional exponent
// gives NaN.
float downC1Shape (float x)   { return x < 0.0f ? x : 1.0f - powf (x, 0.25f); }
float downC2Shape (float x)   { return 1.0f - powf (x, 4.0f); }
// At exactly 0.5 this shape is still 0 and rectDownShape still 1, so the two add up to 1 at every
// phase.
float rectUpShape (float x)   { return x > 0.5f ? 1.0f : 0.0f; }
float rectDownShape (float x) { return x <= 0.5f ? 1.0f : 0.0f; }
float biasShape (float)       { return 1.0f; }
float silentShape (float)     { return 0.0f; }
} // namespace

// An unknown index gets a shape of zeros, never a null pointer, so initialise can call the result
// unchecked.
WaveFunction getWavetableFunc (int index)
{
    switch (index)
    {
        case Sin:      return sinShape;
        case SinRev:   return sinRevShape;
        case Tri:      return triShape;
        case TriRev:   return triRevShape;
        case Up:       return upShape;
        case UpC1:     return upC1Shape;
        case UpC2:     return upC2Shape;
        case Down:     return downShape;
        case DownC1:   return downC1Shape;
        case DownC2:   return downC2Shape;
        case RectUp:   return rectUpShape;
        case RectDown: return rectDownShape;
        case Bias:     return biasShape;
        default:       return silentShape;
    }
}

void WaveTable::initialise (WaveFunction function)
{
    // Dividing by numPoints - 1 puts the first point at x = 0 and the last at exactly x = 1.
    for (int i = 0; i < numPoints; ++i)
        data[(size_t) i] = function ((float) i / (float) (numPoints - 1));

    // The guard point repeats the last one, so that the last point also has a right-hand neighbour
    // when the pairs are built.
    data[numPoints] = data[numPoints - 1];

    bool finite = true;

    for (int i = 0; i < numPoints; ++i)
    {
        pairs[(size_t) (2 * i)] = data[(size_t) i];
        pairs[(size_t) (2 * i + 1)] = data[(size_t) i + 1];
        finite = finite && std::isfinite (data[(size_t) i]);
    }

    // At phase 0 the readers compute v0 + 0 x (v1 - v0). That gives v0 to the bit unless v0 is -0,
    // where the sum can become +0, or a point is not finite, where 0 x infinity is NaN. Such
    // tables must go through readBlock.
    interpolatesAtZero = finite && ! (data[0] == 0.0f && std::signbit (data[0]));
}

void WaveTable::readBlock (const float* phases, float* out, int n) const noexcept
{
    int i = 0;

#if QEL_WAVE_SSE2
    // The same operations as read, lane by lane: phases outside 0 < phase < 1
    // (NaN included) are read at 0 and then replaced by the end point that
    // read returns for them.
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 scale = _mm_set1_ps ((float) (numPoints - 1));
    const __m128 first = _mm_set1_ps (data[0]);
    const __m128 last = _mm_set1_ps (data[numPoints - 1]);
    const float* d = data.data();
    alignas (16) int lanes[4];

    for (; i + 4 <= n; i += 4)
    {
        const __m128 phase = _mm_loadu_ps (phases + i);
        const __m128 inside = _mm_and_ps (_mm_cmpgt_ps (phase, zero), _mm_cmplt_ps (phase, one));
        // The mask zeroes outside phases before the conversion to int, so each lane's index is
        // inside the table.
        const __m128 scaled = _mm_mul_ps (_mm_and_ps (inside, phase), scale);
        const __m128i whole = _mm_cvttps_epi32 (scaled);
        const __m128 delta = _mm_sub_ps (scaled, _mm_cvtepi32_ps (whole));
        // SSE2 has no gather instruction, so the indices go through aligned memory and the points
        // are fetched one by one.
        _mm_store_si128 (reinterpret_cast<__m128i*> (lanes), whole);

        const __m128 v0 = _mm_setr_ps (d[lanes[0]], d[lanes[1]], d[lanes[2]], d[lanes[3]]);
        const __m128 v1 = _mm_setr_ps (d[lanes[0] + 1], d[lanes[1] + 1], d[lanes[2] + 1], d[lanes[3] + 1]);
        const __m128 inner = _mm_add_ps (v0, _mm_mul_ps (delta, _mm_sub_ps (v1, v0)));

        // A NaN fails both comparisons and so ends up with the first point, like phases at or
        // below 0.
        const __m128 atEnd = _mm_cmpge_ps (phase, one);
        const __m128 edge = _mm_or_ps (_mm_and_ps (atEnd, last), _mm_andnot_ps (atEnd, first));
        _mm_storeu_ps (out + i, _mm_or_ps (_mm_and_ps (inside, inner), _mm_andnot_ps (inside, edge)));
    }
#endif

    for (; i < n; ++i)
        out[i] = read (phases[i]);
}

// Quick reader for phases from 0 to just below 1, on tables with interpolatesAtZero set. The
// template flags leave the scaling and limiting out of the loop where they are not wanted.
template <bool scaled, bool limited>
void WaveTable::readUnit (const float* phases, float* out, int n, float scale) const noexcept
{
    int i = 0;

#if QEL_WAVE_SSE2
    const __m128 tableScale = _mm_set1_ps ((float) (numPoints - 1));
    const __m128 factor = _mm_set1_ps (scale);
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 belowOne = _mm_set1_ps (0x1.fffffep-1f);
    const float* p = pairs.data();
    alignas (16) int lanes[4];
    // Held phases are never negative, so no real index equals -1 and the first four samples always
    // fetch their points.
    __m128i heldIndex = _mm_set1_epi32 (-1);   // no index yet
    __m128 heldV0 = zero, heldDifference = zero;

    for (; i + 4 <= n; i += 4)
    {
        // Held in 0 .. the float below 1, which leaves those phases as they are
        // (-0 becomes 0, read the same) and keeps any other value inside the table.
        const __m128 phase = _mm_min_ps (_mm_max_ps (_mm_loadu_ps (phases + i), zero), belowOne);
        const __m128 x = _mm_mul_ps (phase, tableScale);
        const __m128i whole = _mm_cvttps_epi32 (x);
        const __m128 delta = _mm_sub_ps (x, _mm_cvtepi32_ps (whole));
        __m128 v;

        if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (whole, heldIndex)) == 0xffff)
        {
            // All four between the same two points as the last lanes: a slow
            // phase stays there for many samples, and needs no gathering.
            v = _mm_add_ps (heldV0, _mm_mul_ps (delta, heldDifference));
        }
        else
        {
            // Doubled because each point takes two floats in pairs: index 5 reads pairs[10] and
            // pairs[11], which are data[5] and data[6].
            _mm_store_si128 (reinterpret_cast<__m128i*> (lanes), _mm_slli_epi32 (whole, 1));

            // [v0 v1] of lanes 0 and 1, then of lanes 2 and 3.
            const auto* p0 = reinterpret_cast<const __m64*> (p + lanes[0]);
            const auto* p1 = reinterpret_cast<const __m64*> (p + lanes[1]);
            const auto* p2 = reinterpret_cast<const __m64*> (p + lanes[2]);
            const auto* p3 = reinterpret_cast<const __m64*> (p + lanes[3]);
            const __m128 low = _mm_loadh_pi (_mm_loadl_pi (zero, p0), p1);
            const __m128 high = _mm_loadh_pi (_mm_loadl_pi (zero, p2), p3);
            // low holds v0 v1 v0 v1 for lanes 0 and 1, high the same for lanes 2 and 3; the even
            // places collect the left points, the odd ones the right points.
            const __m128 v0 = _mm_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0));
            const __m128 v1 = _mm_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1));
            const __m128 difference = _mm_sub_ps (v1, v0);
            v = _mm_add_ps (v0, _mm_mul_ps (delta, difference));

            // The last lane's points for the next four.
            heldIndex = _mm_shuffle_epi32 (whole, _MM_SHUFFLE (3, 3, 3, 3));
            heldV0 = _mm_shuffle_ps (v0, v0, _MM_SHUFFLE (3, 3, 3, 3));
            heldDifference = _mm_shuffle_ps (difference, difference, _MM_SHUFFLE (3, 3, 3, 3));
        }

        if constexpr (scaled)
            v = _mm_mul_ps (factor, v);

        // The comparison mask turns NaN, negative values and -0 into +0, matching the scalar line
        // in the loop for the remaining samples.
        if constexpr (limited)
            v = _mm_and_ps (_mm_cmpgt_ps (v, zero), _mm_min_ps (v, one));

        _mm_storeu_ps (out + i, v);
    }
#endif

    for (; i < n; ++i)
    {
        float v = read (phases[i]);

        if constexpr (scaled)
            v = scale * v;

        if constexpr (limited)
            v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;

        out[i] = v;
    }
}

// Multiplying by 1 would change nothing, so that scale takes a path without it.
void WaveTable::readUnitPhases (const float* phases, float* out, int n, float scale) const noexcept
{
    if (scale == 1.0f)
    {
        if (interpolatesAtZero)
            readUnit<false, false> (phases, out, n, scale);
        else
            readBlock (phases, out, n);

        return;
    }

    if (interpolatesAtZero)
    {
        readUnit<true, false> (phases, out, n, scale);
    }
    else
    {
        readBlock (phases, out, n);

        for (int i = 0; i < n; ++i)
            out[i] = scale * out[i];
    }
}

// Scaling comes before limiting: a table value of 0.8 at scale 1.5 becomes 1.2 and is written as
// 1.
void WaveTable::readUnitPhasesLimited (const float* phases, float* out, int n, float scale) const noexcept
{
    if (interpolatesAtZero)
    {
        if (scale == 1.0f)
            readUnit<false, true> (phases, out, n, scale);
        else
            readUnit<true, true> (phases, out, n, scale);

        return;
    }

    readBlock (phases, out, n);

    for (int i = 0; i < n; ++i)
    {
        const float v = scale == 1.0f ? out[i] : scale * out[i];
        out[i] = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    }
}
namespace
{
// Tables keep the order of the shape list, so a position in that list is also the index of its
// table.
template <size_t n>
std::array<WaveTable, n> tablesOf (const std::array<int, n>& shapes)
{
    std::array<WaveTable, n> tables;
    for (size_t i = 0; i < n; ++i)
        tables[i].initialise (getWavetableFunc (shapes[i]));
    return tables;
}
} // namespace

const std::array<WaveTable, lfoWaveShapes.size()>& lfoWaveTables()
{
    // A function-local static is built once, even when threads race to the first call, and the
    // reference stays valid afterwards. That first call does all the sampling, so it is best made
    // outside audio rendering.
    static const auto tables = tablesOf (lfoWaveShapes);
    return tables;
}

const std::array<WaveTable, stepLfoWaveShapes.size()>& stepLfoWaveTables()
{
    // QelModEng_StepLFO binds this to a reference to 13 tables, so changing the length of the
    // shape list means changing that member's type too. It does so on construction, ahead of its
    // rendering.
    static const auto tables = tablesOf (stepLfoWaveShapes);
    return tables;
}
} // namespace qelmod
