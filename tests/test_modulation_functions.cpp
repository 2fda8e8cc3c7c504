#include "engine/modulation/PhaseRamp.h"
#include "engine/modulation/SyncRate.h"
#include "engine/modulation/ValueCurves.h"
#include "engine/modulation/WaveformFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
struct ShapeCase
{
    int shape;
    float phase;
    float expected;
};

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

    EXPECT_LE (std::abs (getWavetableFunc (Sin) (0.0f)), 1.0e-8f);
    EXPECT_TRUE (std::isnan (getWavetableFunc (UpC2) (-0.5f)));
    EXPECT_EQ (getWavetableFunc (13) (0.5f), 0.0f);
    EXPECT_EQ (getWavetableFunc (-1) (0.5f), 0.0f);
}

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

    for (float p : { 0.0f, 0.1f, 0.33f, 0.5f, 0.999f, 1.0f })
        EXPECT_NEAR (up.read (p), p, 1.0e-6f);

    // Outside 0..1 the reading stays on the table instead of leaving it.
    EXPECT_EQ (up.read (-3.0f), 0.0f);
    EXPECT_EQ (up.read (7.0f), 1.0f);
    EXPECT_EQ (up.read (std::nanf ("")), 0.0f);
    EXPECT_EQ (up.read (INFINITY), 1.0f);
}

TEST (ModulationValueCurves, CurvesOverATableOfInputs)
{
    struct Case
    {
        const char* name;
        float (*curve) (float);
        float x, expected, tolerance;
    };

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
        float a = x, b = x;
        qelutils::foldSquare (a);
        qelutils::centreFoldSquare (b);
        EXPECT_NEAR (a, expected, 1e-6f) << x;
        EXPECT_NEAR (b, expected, 1e-6f) << x;
    }
}

TEST (ModulationSyncRate, TempoDivisionsIncludingDottedAndTriplet)
{
    const float dotted = 0.666667f;

    struct Case
    {
        float value, bpm, expectedHz;
    };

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
    EXPECT_NE (tempoDivisions[3].factor, 2.0f / 3.0f);
    EXPECT_STREQ (tempoDivisions[26].name, "1/64");
}

TEST (ModulationSyncRate, FreeRunningCurve)
{
    EXPECT_NEAR (freeRunningRateHz (0.0f), 0.01f, 1e-7f);
    EXPECT_NEAR (freeRunningRateHz (0.5f), 0.4472136f, 1e-6f);
    EXPECT_NEAR (freeRunningRateHz (1.0f), 20.0f, 1e-4f);
    EXPECT_FLOAT_EQ (freeRunningRateHz (0.3f), qelutils::logInterpolate (0.3f, 0.01f, 20.0f));
}

TEST (ModulationPhaseRamp, RendersWrapsAndAppliesTheOffset)
{
    PhaseRamp ramp;
    ramp.prepare (48000.0, 8);
    ramp.phase = 0.9f;
    ramp.setRate (4800.0f);

    renderPhaseRamp (ramp, ramp.buffer, 3);
    const float* p = ramp.samples();
    EXPECT_NEAR (p[0], 0.9f, 1e-6f);
    EXPECT_NEAR (p[1], 0.0f, 1e-6f);
    EXPECT_NEAR (p[2], 0.1f, 1e-6f);
    EXPECT_NEAR (ramp.phase, 0.2f, 1e-6f);

    ramp.phase = 0.9f;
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
    EXPECT_NEAR (ramp.phase, fmodf (0.3f + 8 * 0.1f, 1.0f), 1e-6f);
}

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

    ramp.setRate (1.0f);
    ramp.syncToPosition (-0.25f);   // positions below 0 still land in 0..1
    EXPECT_GE (ramp.phase, 0.0f);
    EXPECT_LT (ramp.phase, 1.0f);
    ramp.syncToPosition (1.0e30f);
    EXPECT_GE (ramp.phase, 0.0f);
    EXPECT_LT (ramp.phase, 1.0f);
}

TEST (ModulationCurveTable, CopyAppendsTheFirstValueAndReadsInterpolated)
{
    FloatCurveTable table;
    std::vector<float> source (128);

    for (int i = 0; i < 128; ++i)
        source[(size_t) i] = (float) i / 127.0f;

    copyFloatArray (table, source.data(), 128);
    EXPECT_EQ (table.count, 129);
    EXPECT_EQ (table.values[128], table.values[0]);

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
} // namespace
