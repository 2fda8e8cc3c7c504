#pragma once

#include <juce_core/juce_core.h>
#include <cmath>
#include <cstdint>
#include <cstring>

// Guards for values that arrive from parameters, hosts or restored state: a
// NaN or an absurd number must never become an index or a MIDI byte.
namespace qelguard
{
    inline float finiteOr (float v, float fallback) noexcept
    {
        return std::isfinite (v) ? v : fallback;
    }

    inline float unitValue (float v, float fallback) noexcept
    {
        return juce::jlimit (0.0f, 1.0f, finiteOr (v, fallback));
    }

    // Every NaN or infinity in the run becomes 0. Read off the exponent bits,
    // so the loop needs no branch and runs on vector lanes.
    inline void zeroNonFinite (float* values, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, values + i, sizeof (bits));
            const std::uint32_t keep = (bits & 0x7f800000u) == 0x7f800000u ? 0u : 0xffffffffu;
            bits &= keep;
            std::memcpy (values + i, &bits, sizeof (bits));
        }
    }

    // v truncated toward zero and held to lo..hi; a non-finite v gives lo.
    inline int truncClamp (float v, int lo, int hi) noexcept
    {
        if (! std::isfinite (v))
            return lo;
        const float t = std::trunc (v);
        if (t <= (float) lo) return lo;
        if (t >= (float) hi) return hi;
        return (int) t;
    }
}
