#pragma once

#include <juce_core/juce_core.h>
#include <bit>
#include <cmath>
#include <cstdint>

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

    // A NaN or infinity becomes 0, any other value stays as it is to the bit.
    // Read off the exponent bits, so loops over it need no branch and run on
    // vector lanes.
    inline float zeroIfNonFinite (float v) noexcept
    {
        return (std::bit_cast<std::uint32_t> (v) & 0x7f800000u) == 0x7f800000u ? 0.0f : v;
    }

    // Every NaN or infinity in the run becomes 0.
    inline void zeroNonFinite (float* values, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            values[i] = zeroIfNonFinite (values[i]);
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
