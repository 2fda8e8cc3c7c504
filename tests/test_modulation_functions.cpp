/*
 * Checks the building blocks the modulation engines are made of, without running an engine. The
 * stateless functions are called over tables of inputs and expected values in one loop, with a
 * tolerance of 0 where the arithmetic has to be exact. The stateful helpers (phase ramp, curve
 * table, smoothing chain) are called in sequence, and their public fields are read after each
 * step, so the order of calls within those tests matters. The tests after the divider go over the
 * same functions with finer tables and tighter limits.
 */
#include "engine/ValueGuards.h"
#include "engine/modulation/PhaseRamp.h"
#include "engine/modulation/SmoothingChain.h"
#include "engine/modulation/SyncRate.h"
#include "engine/modulation/ValueCurves.h"
#include "engine/modulation/WaveformFunctions.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// One row of the shape table: a catalogue number, the phase handed to that shape's function, and
// the level it has to return.
struct ShapeCase
{
    int shape;
    float phase;
    float expected;
};

// The Sin rows agree with 0.42 - 0.5c + 0.08c^2 for c = cos (2 pi x): at phase 0.25 c is 0 and
// 0.42 remains, at 0.5 c is -1 and the sum is 1. UpC1 is a fourth power (0.5 gives 0.0625) and
// UpC2 a fourth root (0.0625 gives 0.5). DownC2 is 1 minus the fourth power, and DownC1 hands a
// negative phase straight back.
TEST (ModulationWaveforms, ShapesOverATableOfPhases)
{
    using namespace qelmod;

    const std::vector<ShapeCase> cases {
        { Sin, 0.0f, 0.0f },       { Sin, 1.0f, 0.0f },       { Sin, 0.5f, 1.0f },      { Sin, 0.25f, 0.42f },
        { SinRev, 0.0f, 1.0f },    { SinRev, 0.5f, 0.0f },    { SinRev, 0.25f, 0.42f },
        { Tri, 0.0f, 0.0f },       { Tri, 0.25f, 0.5f },      { Tri, 0.5f, 1.0f },      { Tri, 0.75f, 0.5f },
        { TriRev, 0.0f, 1.0f },    { TriRev, 0.25f, 0.5f },   { TriRev, 0.5f, 0.0f },   { TriRev, 0.75f, 0.5f },
        { Up, 0.3f, 0.3f },        { UpC1, 0.5f, 0.0625f },   { UpC2, 0.0625f, 0.5f },
        { Down, 0.3f, 0.7f },      { DownC1, 0.0625f, 0.5f }, { DownC1, -0.2f, -0.2f }, { DownC2, 0.5f, 0.9375f },
        { RectUp, 0.5f, 0.0f },    { RectUp, 0.51f, 1.0f },   { RectDown, 0.5f, 1.0f }, { RectDown, 0.51f, 0.0f },
        { Bias, 0.0f, 1.0f },      { Bias, 0.7f, 1.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (getWavetableFunc (c.shape) (c.phase), c.expected, 1.0e-6f) << "shape " << c.shape << " at " << c.phase;

    // The cosine sum leaves a rounding residue at phase 0, and this holds it to 1e-8, much tighter
    // than the 1e-6 of the loop above.
    EXPECT_LE (std::abs (getWavetableFunc (Sin) (0.0f)), 1.0e-8f);
    // A negative number has no real fourth root, so this shape gives NaN below 0. It needs a check
    // of its own because a NaN fails any EXPECT_NEAR.
    EXPECT_TRUE (std::isnan (getWavetableFunc (UpC2) (-0.5f)));
    // The catalogue runs from 0 to 12. A number on either side of it still has to yield a function
    // that can be called, and that function returns 0.
    EXPECT_EQ (getWavetableFunc (13) (0.5f), 0.0f);
    EXPECT_EQ (getWavetableFunc (-1) (0.5f), 0.0f);
}

// The phases are written as fractions of 127 so that they land exactly on table points. Point 63
// is phase 0.496, still on the high side of the rectangle, and point 64 is phase 0.504, already
// past the edge.
TEST (ModulationWaveforms, TablesInterpolateOnTheirGridAndLimitThePhase)
{
    qelmod::WaveTable rectDown;
    rectDown.initialise (qelmod::getWavetableFunc (qelmod::RectDown));

    EXPECT_EQ (rectDown.read (0.0f), 1.0f);
    EXPECT_EQ (rectDown.read (63.0f / 127.0f), 1.0f);
    EXPECT_NEAR (rectDown.read (63.5f / 127.0f), 0.5f, 1.0e-5f);   // the one-point ramp
    EXPECT_NEAR (rectDown.read (64.0f / 127.0f), 0.0f, 1.0e-5f);
    EXPECT_EQ (rectDown.read (1.0f), 0.0f);

    qelmod::WaveTable up;
    up.initialise (qelmod::getWavetableFunc (qelmod::Up));

    // Straight-line interpolation between the points of a straight line gives the line back, so
    // phases between grid points also have to come out unchanged apart from rounding.
    for (float p : { 0.0f, 0.1f, 0.33f, 0.5f, 0.999f, 1.0f })
        EXPECT_NEAR (up.read (p), p, 1.0e-6f);

    // Outside 0..1 the reading stays on the table instead of leaving it.
    EXPECT_EQ (up.read (-3.0f), 0.0f);
    EXPECT_EQ (up.read (7.0f), 1.0f);
    // NaN has no side to be limited to, so it is pinned to the first point, while infinity is
    // limited like a large phase and reads the last.
    EXPECT_EQ (up.read (std::nanf ("")), 0.0f);
    EXPECT_EQ (up.read (INFINITY), 1.0f);
}

// The midpoints can be checked by hand. expCurve20 is (20^x - 1) / 19, so 0.5 gives 3.472 / 19 =
// 0.1827, and its mirror gives 1 - 0.1827. The logarithmic ranges give the geometric mean at 0.5,
// such as sqrt (0.01 x 20) = 0.4472. bipolarCube is (2x - 1)^3, so 0.75 gives 0.5^3 = 0.125.
TEST (ModulationValueCurves, CurvesOverATableOfInputs)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough here because the lambdas in the table capture
        // nothing; the ones with extra arguments have them written into the body.
        float (*curve) (float);
        float x, expected, tolerance;
    };

    // Some rows pin an approximation instead of the true value: fastSqrt (2) is expected to be
    // exactly 1.5, not 1.414. tanSeries is x + x^3 / 3 + 2x^5 / 15, so 0.5 gives 0.5 + 0.04167 +
    // 0.00417. expCurve20Decibels has a floor of -60 dB, which keeps the logarithm of 0 out of the
    // result.
    const std::vector<Case> cases {
        { "expCurve20", [] (float x) { return qelutils::expCurve20 (x); }, 0.0f, 0.0f, 1e-7f },
        { "expCurve20", [] (float x) { return qelutils::expCurve20 (x); }, 1.0f, 1.0f, 1e-6f },
        { "expCurve20", [] (float x) { return qelutils::expCurve20 (x); }, 0.5f, 0.1827443f, 1e-6f },
        { "expCurve20Mirrored", [] (float x) { return qelutils::expCurve20Mirrored (x); }, 0.0f, 0.0f, 1e-6f },
        { "expCurve20Mirrored", [] (float x) { return qelutils::expCurve20Mirrored (x); }, 1.0f, 1.0f, 1e-7f },
        { "expCurve20Mirrored", [] (float x) { return qelutils::expCurve20Mirrored (x); }, 0.5f, 0.8172557f, 1e-6f },
        { "logInterpolate", [] (float x) { return qelutils::logInterpolate (x, 0.01f, 20.0f); }, 0.0f, 0.01f, 1e-7f },
        { "logInterpolate", [] (float x) { return qelutils::logInterpolate (x, 0.01f, 20.0f); }, 0.5f, 0.4472136f, 1e-6f },
        { "logInterpolate", [] (float x) { return qelutils::logInterpolate (x, 0.01f, 20.0f); }, 1.0f, 20.0f, 1e-4f },
        { "expRange0p1To20", [] (float x) { return qelutils::expRange0p1To20 (x); }, 0.0f, 0.1f, 1e-6f },
        { "expRange0p1To20", [] (float x) { return qelutils::expRange0p1To20 (x); }, 0.5f, 1.4142135f, 1e-5f },
        { "expRange0p1To20", [] (float x) { return qelutils::expRange0p1To20 (x); }, 1.0f, 20.0f, 1e-4f },
        { "bipolarCube", [] (float x) { return qelutils::bipolarCube (x); }, 0.0f, -1.0f, 0.0f },
        { "bipolarCube", [] (float x) { return qelutils::bipolarCube (x); }, 0.5f, 0.0f, 0.0f },
        { "bipolarCube", [] (float x) { return qelutils::bipolarCube (x); }, 0.75f, 0.125f, 0.0f },
        { "bipolarCube", [] (float x) { return qelutils::bipolarCube (x); }, 1.0f, 1.0f, 0.0f },
        { "expCurve20Decibels", [] (float x) { return qelutils::expCurve20Decibels (x); }, 0.0f, -60.0f, 0.0f },
        { "expCurve20Decibels", [] (float x) { return qelutils::expCurve20Decibels (x); }, -1.0f, -60.0f, 0.0f },
        { "expCurve20Decibels", [] (float x) { return qelutils::expCurve20Decibels (x); }, 1.0f, 0.0f, 1e-5f },
        { "expCurve20Decibels", [] (float x) { return qelutils::expCurve20Decibels (x); }, 0.5f, -14.76314f, 1e-4f },
        { "expRange0p03To1", [] (float x) { return qelutils::expRange0p03To1 (x); }, 0.0f, 0.03f, 1e-7f },
        { "expRange0p03To1", [] (float x) { return qelutils::expRange0p03To1 (x); }, 0.5f, 0.1732051f, 1e-6f },
        { "expRange0p03To1", [] (float x) { return qelutils::expRange0p03To1 (x); }, 1.0f, 1.0f, 0.0f },
        { "fastSqrt", [] (float x) { return qelutils::fastSqrt (x); }, 1.0f, 1.0f, 0.0f },
        { "fastSqrt", [] (float x) { return qelutils::fastSqrt (x); }, 4.0f, 2.0f, 0.0f },
        { "fastSqrt", [] (float x) { return qelutils::fastSqrt (x); }, 16.0f, 4.0f, 0.0f },
        { "fastSqrt", [] (float x) { return qelutils::fastSqrt (x); }, 2.0f, 1.5f, 0.0f },
        { "tanSeries", [] (float x) { return qelutils::tanSeries (x); }, 0.0f, 0.0f, 0.0f },
        { "tanSeries", [] (float x) { return qelutils::tanSeries (x); }, 0.5f, 0.5458333f, 1e-6f },
        { "tanSeries", [] (float x) { return qelutils::tanSeries (x); }, -1.0f, -1.466666f, 1e-5f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (c.curve (c.x), c.expected, c.tolerance) << c.name << " (" << c.x << ")";
}

TEST (ModulationValueCurves, BothFoldSquaresAgree)
{
    const std::vector<std::pair<float, float>> cases { { 0.0f, 0.0f }, { 1.0f, 0.0f }, { 0.5f, 1.0f },
                                                       { 0.25f, 0.25f }, { 0.75f, 0.25f }, { 0.1f, 0.04f } };

    for (auto [x, expected] : cases)
    {
        // Both functions change their argument in place, so each one gets a copy of the input.
        float a = x, b = x;
        qelutils::foldSquare (a);
        qelutils::centreFoldSquare (b);
        EXPECT_NEAR (a, expected, 1e-6f) << x;
        EXPECT_NEAR (b, expected, 1e-6f) << x;
    }
}

// The value is multiplied by 26.9999 and truncated to an index, so 0.5 becomes 13.49995 and picks
// entry 13, and 1.0 becomes 26.9999 and still picks the last entry, 26. Truncation goes toward 0,
// which is why -0.01 (-0.27) still plays entry 0 while -0.04 (-1.08) falls outside and gives 0 Hz.
TEST (ModulationSyncRate, TempoDivisionsIncludingDottedAndTriplet)
{
    const float dotted = 0.666667f;

    struct Case
    {
        float value, bpm, expectedHz;
    };

    // At 120 bpm a bar of four beats lasts 2 seconds, so "16/1" takes 32 seconds, or 0.03125 Hz,
    // and "1/4" takes half a second, or 2 Hz. A tempo of 0 or below and any input that is not
    // finite have to give a rate of 0.
    const std::vector<Case> cases {
        { 0.0f, 120.0f, 0.03125f },                        // "16/1"
        { 1.0f, 120.0f, 32.0f },                           // "1/64"
        { 0.5f, 120.0f, 1.5f },                            // index 13, "1/2T"
        { 3.0f / 26.9999f, 120.0f, 0.25f * dotted },       // index 3, "2/1D"
        { 2.999f / 26.9999f, 120.0f, 0.125f },             // index 2, "4/1"
        { 4.5f / 26.9999f, 120.0f, 0.1875f },              // index 4, "4/1T"
        { 12.5f / 26.9999f, 120.0f, 2.0f * dotted },       // index 12, "1/4D"
        { 14.5f / 26.9999f, 120.0f, 2.0f },                // index 14, "1/4"
        { 14.5f / 26.9999f, 60.0f, 1.0f },
        { 24.5f / 26.9999f, 120.0f, 32.0f * dotted },      // index 24, "1/64D"
        { -0.01f, 120.0f, 0.03125f },                      // truncates to index 0
        { -0.04f, 120.0f, 0.0f },                          // index below 0
        { 1.0001f, 120.0f, 0.0f },                         // index 27
        { 0.5f, 0.0f, 0.0f },
        { 0.5f, -10.0f, 0.0f },
        { std::nanf (""), 120.0f, 0.0f },
        { 0.5f, std::nanf (""), 0.0f },
        { INFINITY, 120.0f, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (syncRateToHz (c.value, c.bpm), c.expectedHz) << c.value << " at " << c.bpm;

    EXPECT_EQ (tempoDivisions.size(), 27u);
    EXPECT_STREQ (tempoDivisions[3].name, "2/1D");
    EXPECT_EQ (tempoDivisions[3].factor, 0.666667f);
    // The stored factor is the rounded decimal and differs from the nearest float to 2/3, so
    // replacing it by the fraction would change dotted rates slightly.
    EXPECT_NE (tempoDivisions[3].factor, 2.0f / 3.0f);
    EXPECT_STREQ (tempoDivisions[26].name, "1/64");
}

// 4800 Hz at 48000 Hz advances the phase by 0.1 per sample. From 0.9 the three samples are 0.9,
// 0.0 and 0.1, and the stored phase is then 0.2, the value the next block starts with.
TEST (ModulationPhaseRamp, RendersWrapsAndAppliesTheOffset)
{
    PhaseRamp ramp;
    ramp.prepare (48000.0, 8);
    ramp.phase = 0.9f;
    ramp.setRate (4800.0f);

    renderPhaseRamp (ramp, ramp.buffer, 3);
    // The pointer stays in use for the second render below, which writes into the same buffer.
    const float* p = ramp.samples();
    EXPECT_NEAR (p[0], 0.9f, 1e-6f);
    EXPECT_NEAR (p[1], 0.0f, 1e-6f);
    EXPECT_NEAR (p[2], 0.1f, 1e-6f);
    EXPECT_NEAR (ramp.phase, 0.2f, 1e-6f);

    ramp.phase = 0.9f;
    // The offset is added to what is written and the sum wraps again: 0.9 + 0.5 = 1.4 is written
    // as 0.4.
    ramp.setPhaseOffset (0.5f);
    renderPhaseRamp (ramp, ramp.buffer, 3);
    EXPECT_NEAR (p[0], 0.4f, 1e-6f);
    EXPECT_NEAR (p[1], 0.5f, 1e-6f);
    EXPECT_NEAR (p[2], 0.6f, 1e-6f);

    ramp.phase = 0.3f;
    renderPhaseRamp (ramp, ramp.buffer, 0);
    EXPECT_EQ (ramp.phase, 0.3f);

    // A count beyond the block is cut to the block.
    renderPhaseRamp (ramp, ramp.buffer, 1000);
    // Eight steps of 0.1 from 0.3 reach 1.1, which wraps to 0.1. A thousand steps would have come
    // back to 0.3, so the result shows that the count was cut.
    EXPECT_NEAR (ramp.phase, fmodf (0.3f + 8 * 0.1f, 1.0f), 1e-6f);
}

// The setters limit their input instead of refusing it: sample rates start at 1000 Hz, the tempo
// at 10 bpm, and the offset stays within 0..0.9999, so it remains below a full cycle. A rate that
// is not finite becomes 0.
TEST (ModulationPhaseRamp, ParameterRulesAndBadValues)
{
    PhaseRamp ramp;
    ramp.prepare (4000.0, 4);
    EXPECT_EQ (ramp.sampleRate, 4000.0f);
    ramp.prepare (500.0, 4);
    EXPECT_EQ (ramp.sampleRate, 1000.0f);
    ramp.prepare (std::nan (""), 4);
    EXPECT_EQ (ramp.sampleRate, 1000.0f);

    ramp.setPhaseOffset (1.0f);
    EXPECT_EQ (ramp.phaseOffset, 0.9999f);
    ramp.setPhaseOffset (-0.5f);
    EXPECT_EQ (ramp.phaseOffset, 0.0f);

    ramp.setTempo (5.0f);
    EXPECT_EQ (ramp.bpm, 10.0f);

    ramp.setRate (std::nanf (""));
    EXPECT_EQ (ramp.rateHz.getTargetValue(), 0.0f);
    ramp.setRate (INFINITY);
    EXPECT_EQ (ramp.rateHz.getTargetValue(), 0.0f);

    // The infinite rate above left the target at 0, so a finite rate is set again before the
    // positions are tried.
    ramp.setRate (1.0f);
    ramp.syncToPosition (-0.25f);   // positions below 0 still land in 0..1
    EXPECT_GE (ramp.phase, 0.0f);
    EXPECT_LT (ramp.phase, 1.0f);
    // A float this large has no fractional part left, so no particular phase can be expected. Only
    // the range is checked.
    ramp.syncToPosition (1.0e30f);
    EXPECT_GE (ramp.phase, 0.0f);
    EXPECT_LT (ramp.phase, 1.0f);
}

// The 128 source values are followed by a copy of the first, a guard that lets a read between the
// last point and the start of the cycle find its right-hand neighbour inside the table. That makes
// the count 129.
TEST (ModulationCurveTable, CopyAppendsTheFirstValueAndReadsInterpolated)
{
    FloatCurveTable table;
    std::vector<float> source (128);

    for (int i = 0; i < 128; ++i)
        source[(size_t) i] = (float) i / 127.0f;

    copyFloatArray (table, source.data(), 128);
    EXPECT_EQ (table.count, 129);
    EXPECT_EQ (table.values[128], table.values[0]);

    // The scaler turns a phase into a table position: 0.5 becomes 63.5, halfway between 63/127 and
    // 64/127, and 1.0 becomes 127, the last point before the guard.
    table.scaler = 127.0f;
    EXPECT_NEAR (table.read (0.5f), 0.5f, 1e-6f);
    EXPECT_NEAR (table.read (1.0f), 1.0f, 1e-6f);   // the guard is read with weight 0
    EXPECT_EQ (table.read (std::nanf ("")), 0.0f);

    // Its own storage as the source just appends the guard again.
    copyFloatArray (table, table.values.data(), 128);
    EXPECT_EQ (table.count, 129);
    EXPECT_NEAR (table.values[127], 1.0f, 1e-6f);

    // Too long a source is cut to the storage, an empty one changes nothing.
    std::vector<float> huge (1000, 0.25f);
    copyFloatArray (table, huge.data(), 1000);
    EXPECT_EQ (table.count, FloatCurveTable::capacity);
    copyFloatArray (table, huge.data(), 0);
    EXPECT_EQ (table.count, FloatCurveTable::capacity);
}
// The smoothing loops guard the channel themselves: what they write, and the
// states they leave, are those of the plain filter between two passes that
// turn what is not a number into 0 (the first pass not for a glide's input).
// Held runs the filter settles on, and values that overflow it, included.
TEST (ModulationSmoothingChain, GuardsMatchThePlainFilterBetweenTwoPasses)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Two values of 3.0e38 with opposite signs are each below the float limit of about 3.4e38, but
    // their difference is not. Two NaNs in a row test that the second is handled like the first,
    // and -0.0 matters because the results are compared by their bits.
    std::vector<float> input { 0.25f, nan, nan, 0.5f, inf, 0.75f, -inf, 3.0e38f, -3.0e38f, 0.1f, -0.0f };
    input.insert (input.end(), 40, 0.625f);    // a held run the filter settles on
    // A NaN straight after the held run hits the filter once it has settled, and the values that
    // follow show whether it picks up again correctly.
    input.insert (input.end(), { nan, 0.625f, 0.625f, 2.0f, -1.0f });
    input.insert (input.end(), 30, 0.0f);
    const int n = (int) input.size();

    // Comparing bit patterns tells 0.0 from -0.0 and lets two equal NaNs match, neither of which a
    // float comparison does.
    const auto bits = [] (float v) { return std::bit_cast<uint32_t> (v); };

    // The plain filter, glide first where there is one.
    const auto reference = [&] (float coefficient, const float* glide, std::vector<float>& out, float& state, float& glideState)
    {
        out = input;
        // Only the run without a glide is cleaned before the filter. With a glide the raw input
        // goes into the glide step first.
        if (glide == nullptr)
            qelguard::zeroNonFinite (out.data(), n);
        for (auto& x : out)
        {
            // The glide's result is limited to 0..1 before the second filter sees it, while
            // glideState keeps what onePoleStep left there.
            if (glide != nullptr)
                x = QelModEng_Base::limitedToUnit (QelModEng_Base::onePoleStep (x, glideState, *glide));
            x = QelModEng_Base::onePoleStep (x, state, coefficient);
        }
        // This pass cleans the written samples only. The filter states stay as the loop left them,
        // and they are compared as well.
        qelguard::zeroNonFinite (out.data(), n);
    };

    for (const float coefficient : { 0.5f, 0.2f, 1.6e-3f })
    {
        const float glideCoefficient = 0.3f;
        std::vector<float> expected, expectedGlided;
        // The states start at 0 for each coefficient, as the fresh chains below must do for the
        // comparison to hold.
        float state = 0.0f, unusedGlide = 0.0f;
        float glidedState = 0.0f, glidedGlideState = 0.0f;
        reference (coefficient, nullptr, expected, state, unusedGlide);
        reference (coefficient, &glideCoefficient, expectedGlided, glidedState, glidedGlideState);

        SmoothingChain<false> alone;
        alone.coefficient = coefficient;
        auto c = input;
        smoothOne (alone, c.data(), n);

        SmoothingChain<false> first;
        SmoothingChain<true> second;
        first.coefficient = coefficient;
        second.coefficient = coefficient;
        second.glideCoefficient = glideCoefficient;
        auto c1 = input, c2 = input;
        // The two chains run over separate channels in one call. The first has to match the run
        // without a glide and the second the run with one, so neither may disturb the other.
        smoothBoth (first, second, c1.data(), c2.data(), n);

        for (int i = 0; i < n; ++i)
        {
            EXPECT_EQ (bits (c[(size_t) i]), bits (expected[(size_t) i])) << coefficient << " at " << i;
            EXPECT_EQ (bits (c1[(size_t) i]), bits (expected[(size_t) i])) << coefficient << " at " << i;
            EXPECT_EQ (bits (c2[(size_t) i]), bits (expectedGlided[(size_t) i])) << coefficient << " at " << i;
        }

        // The states matter as much as the samples, because the next block would continue from
        // them.
        EXPECT_EQ (bits (alone.state), bits (state)) << coefficient;
        EXPECT_EQ (bits (first.state), bits (state)) << coefficient;
        EXPECT_EQ (bits (second.state), bits (glidedState)) << coefficient;
        EXPECT_EQ (bits (second.glideState), bits (glidedGlideState)) << coefficient;
    }
}

} // namespace

//==============================================================================
// Expected values worked out by hand from the shapes' and curves' definitions,
// not from the code under test.

TEST (ModulationWaveforms, CatalogueLevelsAtGivenPhases)
{
    using namespace qelmod;
    struct Case { int shape; float x; double expected; double tolerance; };

    // These rows add points the first table lacks. For Sin at 0.125 the cosine is 0.7071, so 0.42
    // - 0.35355 + 0.04 gives 0.1064466, and SinRev adds the middle term instead and gives
    // 0.8135534. The rectangles switch just after 0.5, so 0.5 itself still belongs to the first
    // half.
    const std::vector<Case> cases {
        { Sin, 0.0f, 0.0, 1e-7 },       { Sin, 0.125f, 0.1064466, 1e-6 }, { Sin, 0.25f, 0.42, 1e-6 },
        { Sin, 0.5f, 1.0, 1e-6 },       { Sin, 0.75f, 0.42, 1e-6 },       { Sin, 1.0f, 0.0, 1e-7 },
        { SinRev, 0.0f, 1.0, 1e-6 },    { SinRev, 0.125f, 0.8135534, 1e-6 }, { SinRev, 0.25f, 0.42, 1e-6 },
        { SinRev, 0.5f, 0.0, 1e-6 },
        { Tri, 0.0f, 0.0, 0.0 },        { Tri, 0.25f, 0.5, 0.0 },         { Tri, 0.5f, 1.0, 0.0 },
        { Tri, 0.75f, 0.5, 0.0 },       { Tri, 1.0f, 0.0, 0.0 },
        { TriRev, 0.0f, 1.0, 0.0 },     { TriRev, 0.25f, 0.5, 0.0 },      { TriRev, 0.5f, 0.0, 0.0 },
        { TriRev, 0.75f, 0.5, 0.0 },
        { Up, 0.3f, 0.3, 1e-7 },        { UpC1, 0.5f, 0.0625, 1e-7 },     { UpC2, 0.0625f, 0.5, 1e-7 },
        { UpC2, 0.5f, 0.8408964, 1e-6 },
        { Down, 0.3f, 0.7, 1e-7 },      { DownC1, 0.0625f, 0.5, 1e-7 },   { DownC1, -0.2f, -0.2, 1e-7 },
        { DownC2, 0.5f, 0.9375, 1e-7 },
        { RectUp, 0.0f, 0.0, 0.0 },     { RectUp, 0.5f, 0.0, 0.0 },       { RectUp, 0.5001f, 1.0, 0.0 },
        { RectDown, 0.5f, 1.0, 0.0 },   { RectDown, 0.5001f, 0.0, 0.0 },  { RectDown, 1.0f, 0.0, 0.0 },
        { Bias, 0.3f, 1.0, 0.0 },       { Bias, 0.0f, 1.0, 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (getWavetableFunc (c.shape) (c.x), c.expected, c.tolerance) << "shape " << c.shape << " at " << c.x;

    EXPECT_TRUE (std::isnan (getWavetableFunc (UpC2) (-0.5f)));
}

// The engines' wave values pick the catalogue shapes in their own order.
TEST (ModulationWaveforms, EngineWaveValuesSelectTheRightShapes)
{
    using namespace qelmod;
    // The index is the engine's wave value and the entry is the catalogue number, so wave 6 picks
    // shape 11, RectDown. There are seven entries.
    const std::array<int, 7> lfo { 0, 2, 4, 7, 5, 8, 11 };
    // The step order uses each of the 13 catalogue shapes once but mixes the rising and falling
    // curves: wave values 5 to 8 pick 7, 5, 8 and 6.
    const std::array<int, 13> step { 0, 1, 2, 3, 4, 7, 5, 8, 6, 9, 10, 11, 12 };

    for (size_t i = 0; i < lfo.size(); ++i)
        EXPECT_EQ (lfoWaveShapes[i], lfo[i]) << i;

    for (size_t i = 0; i < step.size(); ++i)
        EXPECT_EQ (stepLfoWaveShapes[i], step[i]) << i;

    // And the catalogue numbering matches the names.
    EXPECT_NEAR (getWavetableFunc (7) (0.25f), 0.75f, 1e-7);    // Down
    EXPECT_NEAR (getWavetableFunc (5) (0.5f), 0.0625f, 1e-7);   // UpC1
    EXPECT_NEAR (getWavetableFunc (6) (0.0625f), 0.5f, 1e-7);   // UpC2
    EXPECT_NEAR (getWavetableFunc (9) (0.5f), 0.9375f, 1e-7);   // DownC2
}

// 128 points at i / 127, read at 127 x phase with linear interpolation: a
// rectangle comes out with a one-point ramp between 63/127 and 64/127.
TEST (ModulationWaveforms, TablesReadWithAOnePointRamp)
{
    qelmod::WaveTable rectDown, down, tri;
    rectDown.initialise (qelmod::getWavetableFunc (qelmod::RectDown));
    down.initialise (qelmod::getWavetableFunc (qelmod::Down));
    tri.initialise (qelmod::getWavetableFunc (qelmod::Tri));

    struct Case { const qelmod::WaveTable* table; float phase; double expected; };

    // The triangle's peak falls between two points: phase 0.5 is position 63.5, and both
    // neighbours hold 126/127, so the table reads 1 - 1/127 there and not 1.
    for (const auto& c : { Case { &rectDown, 0.0f, 1.0 }, Case { &rectDown, 62.0f / 127.0f, 1.0 },
                           Case { &rectDown, 63.5f / 127.0f, 0.5 }, Case { &rectDown, 64.0f / 127.0f, 0.0 },
                           Case { &rectDown, 0.9f, 0.0 },
                           Case { &down, 0.0f, 1.0 }, Case { &down, 0.4f, 0.6 }, Case { &down, 0.999f, 0.001 },
                           Case { &tri, 0.25f, 0.5 }, Case { &tri, 0.5f, 1.0 - 1.0 / 127.0 } })
        EXPECT_NEAR (c.table->read (c.phase), c.expected, 2e-6) << c.phase;
}

TEST (ModulationValueCurves, ValueConversionCurvesAtGivenInputs)
{
    using namespace qelutils;
    struct Case { const char* name; double actual, expected, tolerance; };

    // The fold functions return nothing and write to their argument, so these wrappers give them
    // the form the table below needs.
    auto fold = [] (float x) { foldSquare (x); return x; };
    auto centreFold = [] (float x) { centreFoldSquare (x); return x; };

    const std::vector<Case> cases {
        { "expCurve20 0", expCurve20 (0.0f), 0.0, 1e-7 },
        { "expCurve20 0.5", expCurve20 (0.5f), 0.1827440, 1e-6 },
        { "expCurve20 1", expCurve20 (1.0f), 1.0, 1e-6 },
        { "expCurve20Mirrored 0", expCurve20Mirrored (0.0f), 0.0, 1e-6 },
        { "expCurve20Mirrored 0.5", expCurve20Mirrored (0.5f), 1.0 - 0.1827440, 1e-6 },
        { "expCurve20Mirrored 1", expCurve20Mirrored (1.0f), 1.0, 1e-7 },
        { "logInterpolate 0", logInterpolate (0.0f, 0.01f, 20.0f), 0.01, 1e-8 },
        { "logInterpolate 0.5", logInterpolate (0.5f, 0.01f, 20.0f), 0.4472136, 1e-6 },
        { "logInterpolate 1", logInterpolate (1.0f, 0.01f, 20.0f), 20.0, 2e-5 },
        { "expRange0p1To20 0", expRange0p1To20 (0.0f), 0.1, 1e-7 },
        { "expRange0p1To20 0.5", expRange0p1To20 (0.5f), 1.4142136, 1e-6 },
        { "expRange0p1To20 1", expRange0p1To20 (1.0f), 20.0, 2e-5 },
        { "bipolarCube 0", bipolarCube (0.0f), -1.0, 0.0 },
        { "bipolarCube 0.25", bipolarCube (0.25f), -0.125, 0.0 },
        { "bipolarCube 0.75", bipolarCube (0.75f), 0.125, 0.0 },
        { "expCurve20Decibels -1", expCurve20Decibels (-1.0f), -60.0, 0.0 },
        { "expCurve20Decibels 0", expCurve20Decibels (0.0f), -60.0, 0.0 },
        { "expCurve20Decibels 0.5", expCurve20Decibels (0.5f), -14.763138, 1e-4 },
        { "expCurve20Decibels 1", expCurve20Decibels (1.0f), 0.0, 1e-5 },
        { "expRange0p03To1 0", expRange0p03To1 (0.0f), 0.03, 1e-7 },
        { "expRange0p03To1 0.5", expRange0p03To1 (0.5f), 0.1732051, 1e-6 },
        { "expRange0p03To1 1", expRange0p03To1 (1.0f), 1.0, 0.0 },
        { "fastSqrt 1", fastSqrt (1.0f), 1.0, 0.0 },
        { "fastSqrt 4", fastSqrt (4.0f), 2.0, 0.0 },
        { "fastSqrt 16", fastSqrt (16.0f), 4.0, 0.0 },
        { "fastSqrt 2", fastSqrt (2.0f), 1.5, 0.0 },
        { "tanSeries 0.5", tanSeries (0.5f), 0.5458333, 1e-6 },
        { "foldSquare 0", fold (0.0f), 0.0, 0.0 },
        { "foldSquare 0.25", fold (0.25f), 0.25, 0.0 },
        { "foldSquare 0.5", fold (0.5f), 1.0, 0.0 },
        { "foldSquare 0.75", fold (0.75f), 0.25, 0.0 },
        { "foldSquare 1", fold (1.0f), 0.0, 0.0 },
        { "centreFoldSquare 0.25", centreFold (0.25f), 0.25, 0.0 },
        { "centreFoldSquare 0.5", centreFold (0.5f), 1.0, 0.0 },
        { "centreFoldSquare 0.75", centreFold (0.75f), 0.25, 0.0 },
        { "centreFoldSquare 1", centreFold (1.0f), 0.0, 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (c.actual, c.expected, c.tolerance) << c.name;
}

// Rate = factor / (length in bars x 240 / bpm); dotted factor 0.666667.
TEST (ModulationSyncRate, EveryTempoDivisionAtTwoTempos)
{
    const double lengths[27] { 16, 8, 4, 2, 4, 2, 1, 2, 1, 0.5, 1, 0.5, 0.25, 0.5, 0.25, 0.125, 0.25, 0.125,
                               0.0625, 0.125, 0.0625, 0.03125, 0.0625, 0.03125, 0.015625, 0.03125, 0.015625 };
    // From index 3 on the factors repeat as dotted, triplet, straight. A triplet runs 1.5 times as
    // fast as the plain length and a dotted one about two thirds as fast. Index 13 at 120 bpm is
    // 1.5 / (0.5 x 2 s) = 1.5 Hz.
    const double factors[27] { 1, 1, 1, 0.666667, 1.5, 1, 0.666667, 1.5, 1, 0.666667, 1.5, 1, 0.666667, 1.5, 1,
                               0.666667, 1.5, 1, 0.666667, 1.5, 1, 0.666667, 1.5, 1, 0.666667, 1.5, 1 };

    for (double bpm : { 120.0, 97.0, 10.0 })
    {
        for (int index = 0; index < 27; ++index)
        {
            const double expected = factors[index] / (lengths[index] * 240.0 / bpm);
            // The half step puts the value in the middle of its division, away from the edges, so
            // using 27 here instead of 26.9999 picks the same index: 26.5 becomes 26.4999.
            const float value = ((float) index + 0.5f) / 27.0f;
            // The tolerance grows with the rate, so slow and fast divisions are held to the same
            // relative error.
            EXPECT_NEAR (syncRateToHz (value, (float) bpm), expected, expected * 1e-6) << "index " << index << " at " << bpm;
        }
    }

    // The ends of the range, a triplet, either side of the "4/1" to "2/1D" step, and just outside the range.
    EXPECT_NEAR (syncRateToHz (0.0f, 120.0f), 0.03125, 1e-9);
    EXPECT_NEAR (syncRateToHz (1.0f, 120.0f), 32.0, 1e-5);
    EXPECT_NEAR (syncRateToHz (0.5f, 120.0f), 1.5, 1e-6);           // "1/2T"
    EXPECT_NEAR (syncRateToHz (3.0f / 26.9999f, 120.0f), 0.666667 / 4.0, 1e-7);    // "2/1D"
    EXPECT_NEAR (syncRateToHz (2.99f / 26.9999f, 120.0f), 0.125, 1e-7);           // "4/1"
    EXPECT_EQ (syncRateToHz (1.0001f, 120.0f), 0.0f);
    EXPECT_EQ (syncRateToHz (-0.05f, 120.0f), 0.0f);
    EXPECT_NEAR (syncRateToHz (-0.01f, 120.0f), 0.03125, 1e-9);

    // At or below -1 / 26.9999 there is no division, however the quotient was rounded.
    EXPECT_EQ (syncRateToHz (-1.0f / 26.9999f, 120.0f), 0.0f);
    EXPECT_EQ (syncRateToHz ((float) (-1.0 / 26.9999), 120.0f), 0.0f);
    // One float step closer to 0 the product is above -1 again, truncates to 0 and plays "16/1".
    EXPECT_NEAR (syncRateToHz (std::nextafter (-1.0f / 26.9999f, 0.0f), 120.0f), 0.03125, 1e-9);

    // The dotted factor is 0.666667 exactly as a float, not 2/3.
    const float quarterDotted = syncRateToHz (12.5f / 27.0f, 120.0f);
    // At 120 bpm the two factors give 1.333334 and 1.3333333 Hz. They are about 6.7e-7 apart, more
    // than the tolerance here, so the pair of checks can tell them apart.
    EXPECT_NEAR (quarterDotted, 0.666667 / 0.5, 1.5e-7);
    EXPECT_GT (std::abs ((double) quarterDotted - (2.0 / 3.0) / 0.5), 5e-7);
}

// The curve is 0.01 x 2000^v: 2000^0.25 is 6.6874, which gives 0.0669 Hz at a quarter, and the
// middle is the geometric mean of 0.01 and 20.
TEST (ModulationSyncRate, FreeRunningCurve)
{
    struct Case { float v; double hz; };

    for (const auto c : { Case { 0.0f, 0.01 }, Case { 0.25f, 0.06687403 }, Case { 0.5f, 0.4472136 },
                          Case { 0.75f, 2.9906976 }, Case { 1.0f, 20.0 } })
        EXPECT_NEAR (freeRunningRateHz (c.v), c.hz, c.hz * 2e-6) << c.v;
}
