/*
 * Turns a normalised value into a rate in Hz, either by picking a row of the division table and
 * timing it at the given tempo, or along an exponential curve that ignores tempo.
 */
#include "engine/modulation/SyncRate.h"

#include <cmath>

// Rows run from the slowest rate to the fastest, so a rising value never lowers the rate;
// reordering them changes what stored values select.
const std::array<TempoDivision, 27> tempoDivisions {{
    { "16/1", 16.0f, 1.0f },
    { "8/1", 8.0f, 1.0f },
    { "4/1", 4.0f, 1.0f },
    { "2/1D", 2.0f, dottedDivisionFactor },
    { "4/1T", 4.0f, 1.5f },
    { "2/1", 2.0f, 1.0f },
    { "1/1D", 1.0f, dottedDivisionFactor },
    { "2/1T", 2.0f, 1.5f },
    { "1/1", 1.0f, 1.0f },
    { "1/2D", 0.5f, dottedDivisionFactor },
    { "1/1T", 1.0f, 1.5f },
    { "1/2", 0.5f, 1.0f },
    { "1/4D", 0.25f, dottedDivisionFactor },
    { "1/2T", 0.5f, 1.5f },
    { "1/4", 0.25f, 1.0f },
    { "1/8D", 0.125f, dottedDivisionFactor },
    { "1/4T", 0.25f, 1.5f },
    { "1/8", 0.125f, 1.0f },
    { "1/16D", 0.0625f, dottedDivisionFactor },
    { "1/8T", 0.125f, 1.5f },
    { "1/16", 0.0625f, 1.0f },
    { "1/32D", 0.03125f, dottedDivisionFactor },
    { "1/16T", 0.0625f, 1.5f },
    { "1/32", 0.03125f, 1.0f },
    { "1/64D", 0.015625f, dottedDivisionFactor },
    { "1/32T", 0.03125f, 1.5f },
    { "1/64", 0.015625f, 1.0f },
}};

float syncRateToHz (float value, float bpm) noexcept
{
    if (! std::isfinite (value) || ! std::isfinite (bpm) || bpm <= 0.0f)
        return 0.0f;

    // A factor just under 27 keeps 1.0 on the last row. At 120 bpm, 0.5 gives 13.49995, so row 13,
    // "1/2T": bar 2 s, period 1 s, then x 1.5 = 1.5 Hz.
    const float scaled = value * 26.9999f;

    // Truncation toward zero: values a hair below 0 still select "16/1", but
    // -1 / 26.9999 and below give 0 Hz even where the product rounds to just
    // above -1.
    if (scaled <= -1.0f || value <= -1.0f / 26.9999f || scaled >= 27.0f)
        return 0.0f;

    const int index = (int) scaled;

    if (index < 0 || index > 26)
        return 0.0f;

    const auto& division = tempoDivisions[(size_t) index];
    const float bar = 60.0f / bpm * 4.0f;
    const float period = division.lengthInBars * bar;
    const float hz = (1.0f / period) * division.factor;
    return std::isfinite (hz) ? hz : 0.0f;
}

float freeRunningRateHz (float value) noexcept
{
    // Values outside 0..1 are not clamped: 2 gives about 40000 Hz.
    if (std::isnan (value))
        return 0.0f;

    return expf (value * 7.6009026f - 4.6051702f);
}
