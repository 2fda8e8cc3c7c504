#pragma once

#include <array>
#include <cstddef>

// The waveform catalogue: thirteen periodic shapes, each a function from a
// phase 0..1 to a level 0..1, and the 128-point wave tables the engines read.
namespace qelmod
{
enum WaveShape
{
    Sin = 0,
    SinRev,
    Tri,
    TriRev,
    Up,
    UpC1,
    UpC2,
    Down,
    DownC1,
    DownC2,
    RectUp,
    RectDown,
    Bias,
    numWaveShapes
};

using WaveFunction = float (*) (float);

// The shape of a catalogue index; an index outside 0..12 gives a shape that is
// 0 everywhere.
WaveFunction getWavetableFunc (int index);

// The catalogue indexes of the LFO, probability-LFO and sample-and-hold source
// wave values 0..6 (wave value 7 is the engines' held random level).
inline constexpr std::array<int, 7> lfoWaveShapes { Sin, Tri, Up, Down, UpC1, DownC1, RectDown };

// The catalogue indexes of the step-LFO's wave values 0..12.
inline constexpr std::array<int, 13> stepLfoWaveShapes { Sin, SinRev, Tri, TriRev, Up, Down, UpC1,
                                                         DownC1, UpC2, DownC2, RectUp, RectDown, Bias };

// One shape sampled at 128 points over the phases 0..1 (point i at i / 127)
// plus a guard point equal to the last, read with linear interpolation at
// 127 x phase. Fixed storage: filled once, read on the audio thread.
class WaveTable
{
public:
    static constexpr int numPoints = 128;

    void initialise (WaveFunction function);

    // Linear interpolation at 127 x phase. The phase is limited to 0..1 (NaN
    // reads as 0), so no phase can index outside the table.
    float read (float phase) const noexcept
    {
        if (! (phase > 0.0f))
            return data[0];

        if (phase >= 1.0f)
            return data[numPoints - 1];

        const float scaled = phase * (float) (numPoints - 1);
        const auto index = (unsigned int) scaled;
        const float delta = scaled - (float) index;
        const float v0 = data[index];
        const float v1 = data[index + 1];
        return v0 + delta * (v1 - v0);
    }

    // out[i] = read (phases[i]) for a block, to the bit; four at a time where
    // the processor has SSE2. out may be phases.
    void readBlock (const float* phases, float* out, int n) const noexcept;

    // readBlock for phases known to lie in 0 <= phase < 1 (what a plain phase
    // ramp renders; -0 counts as 0), then times scale. There the interpolation
    // alone gives read's result: at phase 0 it adds a zero to point 0, which
    // leaves it as it is unless point 0 is -0 or a point is not finite - and
    // for such a table this falls back to the checked read.
    void readUnitPhases (const float* phases, float* out, int n, float scale = 1.0f) const noexcept;

    // readUnitPhases followed by the engines' output limits: NaN and values up
    // to 0 give 0, values above 1 give 1.
    void readUnitPhasesLimited (const float* phases, float* out, int n, float scale = 1.0f) const noexcept;

    float point (int index) const noexcept { return data[(std::size_t) index]; }

private:
    template <bool scaled, bool limited>
    void readUnit (const float* phases, float* out, int n, float scale) const noexcept;

    std::array<float, numPoints + 1> data {};
    alignas (16) std::array<float, 2 * numPoints> pairs {};   // point i and point i + 1 side by side, one load for both
    bool interpolatesAtZero = false;
};

// The tables of lfoWaveShapes and of stepLfoWaveShapes, in their order:
// constant, built once per process on first use and shared by every engine.
const std::array<WaveTable, lfoWaveShapes.size()>& lfoWaveTables();
const std::array<WaveTable, stepLfoWaveShapes.size()>& stepLfoWaveTables();
} // namespace qelmod
