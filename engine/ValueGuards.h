#pragma once

#include <juce_core/juce_core.h>
#include <cmath>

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
