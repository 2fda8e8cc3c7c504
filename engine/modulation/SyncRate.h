#pragma once

#include <array>

// The 27 tempo divisions of the synced modulation rates, from "16/1" to "1/64",
// and the free-running rate curve.
struct TempoDivision
{
    const char* name;
    float lengthInBars;
    float factor;   // 1, 1.5 for triplets, 0.666667 for dotted values
};

inline constexpr float dottedDivisionFactor = 0.666667f;

extern const std::array<TempoDivision, 27> tempoDivisions;

// Cycles per second of the division that a normalised value 0..1 selects
// (index = value x 26.9999 truncated). An index outside 0..26, a value that is
// not finite or a tempo that is not above 0 gives 0 Hz.
float syncRateToHz (float value, float bpm) noexcept;

// The free-running rate of a value 0..1: 0.01 Hz at 0, about 0.447 Hz at 0.5,
// 20 Hz at 1 (expf (v x 7.6009026 - 4.6051702)).
float freeRunningRateHz (float value) noexcept;
