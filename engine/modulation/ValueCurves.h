#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// The shared value-conversion curves. Each is a stateless function object, safe
// to call from any thread. The constants are single-precision on purpose: the
// panels and the engines must agree to the last bit.
namespace qelutils
{
// (20^x - 1) / 19: 0 at 0, 1 at 1
inline constexpr auto expCurve20 = [] (const float& x) -> float
{
    return (expf (2.9957323f * x) - 1.0f) / 19.0f;
};

// 1 - (20^(1-x) - 1) / 19
inline constexpr auto expCurve20Mirrored = [] (const float& x) -> float
{
    return 1.0f + (expf (2.9957323f * (1.0f - x)) - 1.0f) / -19.0f;
};

// lo at 0, hi at 1, logarithmic in between
inline constexpr auto logInterpolate = [] (const float& x, float lo, float hi) -> float
{
    return expf ((logf (hi) - logf (lo)) * x + logf (lo));
};

// 0.1 * 200^x: 0.1 at 0, 20 at 1
inline constexpr auto expRange0p1To20 = [] (const float& x) -> float
{
    return expf (5.2983174f * x - 2.3025851f);
};

// (2x - 1)^3
inline constexpr auto bipolarCube = [] (const float& x) -> float
{
    const float t = (x - 0.5f) + (x - 0.5f);
    return t * t * t;
};

// expCurve20 in decibels, -60 at or below silence
inline constexpr auto expCurve20Decibels = [] (const float& x) -> float
{
    const float y = (expf (2.9957323f * x) - 1.0f) / 19.0f;
    return y <= 0.0f ? -60.0f : 20.0f * log10f (y);
};

// (100/3)^(x-1): 0.03 at 0, 1 at 1
inline constexpr auto expRange0p03To1 = [] (const float& x) -> float
{
    return expf (3.5065579f * x - 3.5065579f);
};

// Bit-pattern square root estimate: exact for 1 and the even powers of 2.
inline constexpr auto fastSqrt = [] (const float& x) -> float
{
    int32_t bits = 0;
    std::memcpy (&bits, &x, sizeof (bits));
    bits = (bits >> 1) + 0x1fc00000;
    float result = 0.0f;
    std::memcpy (&result, &bits, sizeof (result));
    return result;
};

// First three terms of the series of tan x.
inline constexpr auto tanSeries = [] (const float& x) -> float
{
    const float x3 = x * x * x;
    return x + 0.333333f * x3 + 0.133333f * x3 * x * x;
};

// Triangle fold then square, in place: 0 at 0 and 1, 1 at 0.5.
inline constexpr auto foldSquare = [] (float& x) -> void
{
    float t = x + x;

    if (t > 1.0f)
        t = 2.0f - t;

    x = t * t;
};

// (1 - 2|x - 0.5|)^2, in place; equal to foldSquare.
inline constexpr auto centreFoldSquare = [] (float& x) -> void
{
    const float t = 1.0f - 2.0f * std::fabs (x - 0.5f);
    x = t * t;
};
} // namespace qelutils
