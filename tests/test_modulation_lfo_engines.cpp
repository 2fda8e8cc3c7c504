#include "modulation_test_support.h"

#include "engine/modulation/QelModEng_DrawLFO.h"
#include "engine/modulation/QelModEng_LFO.h"
#include "engine/modulation/QelModEng_ProbLFO.h"
#include "engine/modulation/SyncRate.h"

#include <gtest/gtest.h>

#include <cmath>

using modtest::prepare;
using modtest::render;

namespace
{
// Rate parameter value that selects tempo division index i.
float divisionValue (int index)
{
    return ((float) index + 0.5f) / 26.9999f;
}

//==============================================================================
TEST (ModulationLFO, FreeRateAndShape)
{
    QelModEng_LFO lfo (0);
    EXPECT_EQ (lfo.getParameterIds().joinIntoString (","), "mod1_lfo_wave,mod1_lfo_rate,mod1_lfo_sync,mod1_lfo_phase");
    prepare (lfo, 48000.0, 480);
    ModUnitDisplay display;

    // Until a rate arrives the ramp runs at 0.1 Hz.
    render (lfo, display, 480);
    EXPECT_FLOAT_EQ (lfo.getRamp().rateHz.getTargetValue(), 0.1f);

    lfo.setEngineParameter ("mod1_lfo_rate", 0.5f);
    lfo.setEngineParameter ("mod1_lfo_wave", 1.0f);   // Tri
    lfo.resetPhase();
    const auto out = render (lfo, display, 480);
    EXPECT_NEAR (lfo.getRamp().rateHz.getTargetValue(), 0.4472136f, 1e-6f);

    const float inc = 0.4472136f / 48000.0f;
    for (int i : { 0, 100, 479 })
        EXPECT_NEAR (out[(size_t) i], 2.0f * inc * (float) i, 1e-6f) << i;

    EXPECT_NEAR (lfo.getRamp().phase, inc * 480.0f, 1e-7f);

    // Another unit's IDs change nothing here.
    lfo.setEngineParameter ("mod2_lfo_rate", 1.0f);
    render (lfo, display, 480);
    EXPECT_NEAR (lfo.getRamp().rateHz.getTargetValue(), 0.4472136f, 1e-6f);
}

TEST (ModulationLFO, SyncedPhaseFollowsTheHostPositionAfterRelocation)
{
    QelModEng_LFO lfo (0);
    prepare (lfo, 48000.0, 256);
    lfo.setEngineParameter ("mod1_lfo_wave", 2.0f);   // Up: the output is the phase
    lfo.setEngineParameter ("mod1_lfo_sync", 1.0f);
    lfo.setEngineParameter ("mod1_lfo_rate", divisionValue (8));   // "1/1": one cycle per 4 beats
    ModUnitDisplay display;

    struct Case { float ppq, expectedPhase; };
    for (auto c : { Case { 0.0f, 0.0f }, Case { 5.5f, 0.375f }, Case { 13.0f, 0.25f }, Case { 2.0f, 0.5f }, Case { -1.0f, 0.75f } })
    {
        const auto out = render (lfo, display, 256, true, c.ppq);
        EXPECT_NEAR (out[0], c.expectedPhase, 1e-4f) << "ppq " << c.ppq;
    }

    // Stopped: the phase runs on freely instead of jumping.
    const float before = lfo.getRamp().phase;
    const auto out = render (lfo, display, 256, false, 0.0f);
    EXPECT_NEAR (out[0], before, 1e-6f);
}

TEST (ModulationLFO, SyncedRateFollowsTempoChangesAtOnce)
{
    QelModEng_LFO lfo (0);
    prepare (lfo, 48000.0, 64);
    lfo.setEngineParameter ("mod1_lfo_sync", 1.0f);
    lfo.setEngineParameter ("mod1_lfo_rate", divisionValue (14));   // "1/4"
    ModUnitDisplay display;

    render (lfo, display, 64, true, 0.0f);
    EXPECT_FLOAT_EQ (lfo.getRamp().rateHz.getTargetValue(), 2.0f);

    lfo.setBpm (60.0f);
    render (lfo, display, 64, true, 0.0f);
    EXPECT_FLOAT_EQ (lfo.getRamp().rateHz.getTargetValue(), 1.0f);

    lfo.setEngineParameter ("mod1_lfo_rate", divisionValue (12));   // "1/4D" at 60 bpm
    render (lfo, display, 64, true, 0.0f);
    EXPECT_FLOAT_EQ (lfo.getRamp().rateHz.getTargetValue(), 1.0f * 0.666667f);

    lfo.setBpm (5.0f);   // limited to 10 bpm
    render (lfo, display, 64, true, 0.0f);
    EXPECT_FLOAT_EQ (lfo.getRamp().rateHz.getTargetValue(), syncRateToHz (divisionValue (12), 10.0f));

    // Free running again: the curve, whatever the tempo.
    lfo.setEngineParameter ("mod1_lfo_sync", 0.0f);
    render (lfo, display, 64, true, 0.0f);
    EXPECT_FLOAT_EQ (lfo.getRamp().rateHz.getTargetValue(), freeRunningRateHz (divisionValue (12)));
}

TEST (ModulationLFO, RandomLevelHeldPerCycle)
{
    QelModEng_LFO lfo (0);
    prepare (lfo, 48000.0, 480);
    lfo.setRandomSeed (42);
    lfo.setEngineParameter ("mod1_lfo_wave", 7.0f);
    ModUnitDisplay display;

    // First block after prepare starts a cycle: the old level (0) until the
    // last sample, which carries the new one.
    auto out = render (lfo, display, 480);
    const float expected = juce::Random (42).nextFloat();
    for (int i = 0; i < 479; ++i)
        ASSERT_EQ (out[(size_t) i], 0.0f) << i;
    EXPECT_EQ (out[479], expected);

    out = render (lfo, display, 480);
    EXPECT_EQ (modtest::runsOfEqualValues (out), 1);
    EXPECT_EQ (out[0], expected);
}

TEST (ModulationLFO, RandomLevelWithWholeCyclesPerBlockAndFastRates)
{
    // 32 Hz at 32768 Hz is 1/1024 per sample: a 1024-sample block is exactly one cycle.
    QelModEng_LFO lfo (0);
    prepare (lfo, 32768.0, 1024);
    lfo.setRandomSeed (3);
    lfo.setEngineParameter ("mod1_lfo_wave", 7.0f);
    lfo.setEngineParameter ("mod1_lfo_sync", 1.0f);
    lfo.setEngineParameter ("mod1_lfo_rate", 1.0f);   // "1/64" = 32 Hz at 120 bpm
    ModUnitDisplay display;

    const auto first = render (lfo, display, 1024);
    const float level = first.back();

    for (int block = 0; block < 3; ++block)
    {
        const auto out = render (lfo, display, 1024);
        EXPECT_EQ (modtest::runsOfEqualValues (out), 1);
        EXPECT_EQ (out[0], level);
    }

    // Several cycles per block still draw at most one new level per block.
    QelModEng_LFO fast (1);
    prepare (fast, 8000.0, 2048);
    fast.setRandomSeed (5);
    fast.setEngineParameter ("mod2_lfo_wave", 7.0f);
    fast.setEngineParameter ("mod2_lfo_rate", 1.0f);   // 20 Hz: about five cycles per block

    for (int block = 0; block < 5; ++block)
        EXPECT_LE (modtest::runsOfEqualValues (render (fast, display, 2048)), 2);
}

TEST (ModulationLFO, PhaseOffsetAndDisplay)
{
    QelModEng_LFO lfo (0);
    prepare (lfo, 48000.0, 128);
    lfo.setEngineParameter ("mod1_lfo_wave", 2.0f);
    lfo.setEngineParameter ("mod1_lfo_phase", 0.25f);
    ModUnitDisplay display;

    const auto serialBefore = display.serial.load();
    const auto out = render (lfo, display, 128);
    EXPECT_NEAR (out[0], 0.25f, 1e-6f);

    // The display shows the phase with the offset, not the level.
    EXPECT_EQ (display.serial.load(), serialBefore + 1);
    EXPECT_NEAR (display.phase.load(), out[127], 1e-6);

    // Without a timer request nothing is published.
    render (lfo, display, 128);
    EXPECT_EQ (display.serial.load(), serialBefore + 1);
    lfo.requestDisplay();
    render (lfo, display, 128);
    EXPECT_EQ (display.serial.load(), serialBefore + 2);

    lfo.setEngineParameter ("mod1_lfo_phase", 7.0f);
    render (lfo, display, 128);
    EXPECT_EQ (lfo.getRamp().phaseOffset, 0.9999f);
    lfo.setEngineParameter ("mod1_lfo_phase", -0.5f);
    render (lfo, display, 128);
    EXPECT_EQ (lfo.getRamp().phaseOffset, 0.0f);
}

//==============================================================================
class ModulationDrawLFO : public ::testing::Test
{
protected:
    void SetUp() override { prepare (lfo, 48000.0, 256); }

    void setLevels (std::initializer_list<float> levels)
    {
        int n = 1;
        for (float level : levels)
            lfo.setEngineParameter ("mod1_dlfo_stp" + juce::String (n++), 1.0f - level);
    }

    QelModEng_DrawLFO lfo { 0 };
    ModUnitDisplay display;
};

TEST_F (ModulationDrawLFO, SilentUntilTheFirstChange)
{
    const auto out = render (lfo, display, 256);
    for (float v : out)
        ASSERT_EQ (v, 0.0f);

    EXPECT_EQ (lfo.getParameterIds().size(), 37);
    EXPECT_EQ (lfo.getParameterIds()[32], "mod1_dlfo_size");
}

TEST_F (ModulationDrawLFO, LevelsAreStoredInvertedAndCountFollowsSize)
{
    lfo.setEngineParameter ("mod1_dlfo_size", 0.0f);   // 4 levels
    lfo.setEngineParameter ("mod1_dlfo_interp", 2.0f);
    for (int n = 1; n <= 32; ++n)
        lfo.setEngineParameter ("mod1_dlfo_stp" + juce::String (n), n <= 4 ? 0.8f : 0.0f);

    for (float v : render (lfo, display, 256))
        ASSERT_NEAR (v, 0.2f, 1e-6f);

    // Levels beyond the count stay stored and play once the count grows.
    lfo.setEngineParameter ("mod1_dlfo_size", 3.0f);   // 32 levels
    render (lfo, display, 256);
    const auto& table = lfo.getCycleTable (QelModEng_DrawLFO::interpNone);
    EXPECT_NEAR (table.values[0], 0.2f, 1e-6f);
    EXPECT_NEAR (table.values[127], 1.0f, 1e-6f);
    EXPECT_NEAR (table.values[(size_t) (4 * 127 / 32 + 1)], 1.0f, 1e-6f);
}

TEST_F (ModulationDrawLFO, LinearThroughItsLevels)
{
    lfo.setEngineParameter ("mod1_dlfo_size", 0.0f);
    lfo.setEngineParameter ("mod1_dlfo_interp", 0.0f);
    setLevels ({ 0.2f, 0.9f, 0.4f, 0.6f });

    const auto out = render (lfo, display, 256);
    EXPECT_NEAR (out[0], 0.2f, 1e-6f);

    const auto& table = lfo.getCycleTable (QelModEng_DrawLFO::interpLinear);
    EXPECT_EQ (table.count, 129);
    EXPECT_NEAR (table.read (0.0f), 0.2f, 1e-6f);
    EXPECT_NEAR (table.read (1.0f / 3.0f), 0.9f, 0.02f);
    EXPECT_NEAR (table.read (2.0f / 3.0f), 0.4f, 0.02f);
    EXPECT_NEAR (table.values[127], 0.6f, 1e-5f);
    EXPECT_EQ (table.values[128], table.values[0]);   // the cycle jumps back to the first level

    // Only the playing mode's table was rebuilt.
    EXPECT_EQ (lfo.getCycleTable (QelModEng_DrawLFO::interpNone).values[5], 0.0f);
}

TEST_F (ModulationDrawLFO, StepsHoldAQuarterOfTheTableEach)
{
    lfo.setEngineParameter ("mod1_dlfo_size", 0.0f);
    lfo.setEngineParameter ("mod1_dlfo_interp", 2.0f);
    setLevels ({ 0.1f, 0.3f, 0.7f, 0.9f });
    render (lfo, display, 256);

    const auto& table = lfo.getCycleTable (QelModEng_DrawLFO::interpNone);
    const float levels[] = { 0.1f, 0.3f, 0.7f, 0.9f };
    for (int j = 0; j < 128; ++j)
        ASSERT_NEAR (table.values[(size_t) j], levels[j / 32], 1e-6f) << j;
}

TEST_F (ModulationDrawLFO, SplineStaysInRangeAndPassesItsKnots)
{
    const float levels[] = { 0.0f, 1.0f, 1.0f, 0.0f };
    std::array<float, 256> values {};
    QelModEng_DrawLFO::buildSplineValues (levels, 4, values);

    for (int j = 0; j < 256; ++j)
    {
        ASSERT_GE (values[(size_t) j], -1e-6f) << j;
        ASSERT_LE (values[(size_t) j], 1.0f + 1e-6f) << j;
    }

    for (int j = 86; j <= 169; ++j)   // the flat middle segment
        ASSERT_NEAR (values[(size_t) j], 1.0f, 1e-6f) << j;

    EXPECT_NEAR (values[0], 0.0f, 1e-6f);
    EXPECT_NEAR (values[85], 1.0f, 1e-5f);
    EXPECT_NEAR (values[255], 0.0f, 1e-5f);

    // Sixteen rising levels: the curve meets every knot (every 17th point) and never falls.
    float rising[16];
    juce::Random r (11);
    float level = 0.0f;
    for (auto& l : rising)
        l = (level += r.nextFloat() * 0.06f);

    QelModEng_DrawLFO::buildSplineValues (rising, 16, values);
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR (values[(size_t) (17 * k)], rising[k], 1e-4f) << k;
    for (int j = 1; j < 256; ++j)
        ASSERT_GE (values[(size_t) j], values[(size_t) j - 1] - 1e-6f) << j;

    // Through the engine: mode 1 plays the 256-point table.
    lfo.setEngineParameter ("mod1_dlfo_size", 0.0f);
    lfo.setEngineParameter ("mod1_dlfo_interp", 1.0f);
    setLevels ({ 0.0f, 1.0f, 1.0f, 0.0f });
    render (lfo, display, 256);
    EXPECT_EQ (lfo.getCycleTable (QelModEng_DrawLFO::interpSpline).count, 257);
    EXPECT_NEAR (lfo.getCycleTable (QelModEng_DrawLFO::interpSpline).read (0.5f), 1.0f, 1e-5f);
}

TEST_F (ModulationDrawLFO, SyncAndDisplay)
{
    lfo.setEngineParameter ("mod1_dlfo_size", 0.0f);
    lfo.setEngineParameter ("mod1_dlfo_interp", 2.0f);
    setLevels ({ 0.1f, 0.3f, 0.7f, 0.9f });
    lfo.setEngineParameter ("mod1_dlfo_sync", 1.0f);
    lfo.setEngineParameter ("mod1_dlfo_rate", divisionValue (11));   // "1/2": a cycle per 2 beats

    // Position 1.1 beats = phase 0.55: the third level.
    const auto out = render (lfo, display, 256, true, 1.1f);
    EXPECT_NEAR (out[0], 0.7f, 1e-6f);
    EXPECT_NEAR (display.level.load(), out[255], 1e-6);
    EXPECT_NEAR (display.phase.load(), 0.55 + 255.0 / 24000.0 * 0.5, 1e-4);
}

//==============================================================================
class ModulationProbLFO : public ::testing::Test
{
protected:
    void SetUp() override
    {
        prepare (lfo, 8000.0, 64);
        lfo.setRandomSeed (1234);
        lfo.setBpm (300.0f);
        lfo.setEngineParameter ("mod1_plfo_sync", 1.0f);
        lfo.setEngineParameter ("mod1_plfo_rate", 1.0f);   // "1/64" at 300 bpm: 80 Hz, 100 samples a cycle
    }

    void setWeights (std::initializer_list<float> weights)
    {
        int n = 1;
        for (float w : weights)
            lfo.setEngineParameter ("mod1_plfo_wp" + juce::String (n++), w);
    }

    void runCycles (int cycles)
    {
        while (lfo.getCycleCount() < cycles)
            render (lfo, display, 64);
    }

    QelModEng_ProbLFO lfo { 0 };
    ModUnitDisplay display;
};

TEST_F (ModulationProbLFO, WeightedShapeChoiceOverManyCycles)
{
    setWeights ({ 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.25f });
    runCycles (3000);

    const auto& counts = lfo.getWaveChoiceCounts();
    const double total = lfo.getCycleCount();
    EXPECT_NEAR (counts[0] / total, 2.0 / 3.0, 0.04);
    EXPECT_NEAR (counts[7] / total, 1.0 / 3.0, 0.04);
    for (int k = 1; k < 7; ++k)
        EXPECT_EQ (counts[(size_t) k], 0) << k;
}

TEST_F (ModulationProbLFO, AllWeightsZeroChooseEveryWaveAlike)
{
    setWeights ({ 0, 0, 0, 0, 0, 0, 0, 0 });
    runCycles (4000);

    for (auto count : lfo.getWaveChoiceCounts())
        EXPECT_NEAR (count / (double) lfo.getCycleCount(), 1.0 / 8.0, 0.03);
}

TEST_F (ModulationProbLFO, TinyWeightsTruncateToZero)
{
    setWeights ({ 0.009f, 0.5f, 0, 0, 0, 0, 0, 0 });
    runCycles (500);
    EXPECT_EQ (lfo.getWaveChoiceCounts()[0], 0);
    EXPECT_EQ (lfo.getWaveChoiceCounts()[1], lfo.getCycleCount());
}

TEST_F (ModulationProbLFO, OnlyTheRandomLevelHoldsPerCycle)
{
    setWeights ({ 0, 0, 0, 0, 0, 0, 0, 1.0f });
    runCycles (3);
    EXPECT_EQ (lfo.getCurrentWave(), QelModEng_ProbLFO::randomWave);

    // 100-sample cycles in 64-sample blocks: at most two levels per block.
    for (int block = 0; block < 20; ++block)
    {
        const auto out = render (lfo, display, 64);
        EXPECT_LE (modtest::runsOfEqualValues (out), 2);
        EXPECT_EQ (out.back(), lfo.getHeldLevel());
    }
}

TEST_F (ModulationProbLFO, RandomRateRangeUsesAStraightLine)
{
    lfo.setEngineParameter ("mod1_plfo_sync", 0.0f);
    lfo.setEngineParameter ("mod1_plfo_raterngmin", 0.5f);
    lfo.setEngineParameter ("mod1_plfo_raterngmax", 0.5f);
    lfo.setEngineParameter ("mod1_plfo_raterngonoff", 1.0f);
    render (lfo, display, 64);
    EXPECT_FLOAT_EQ (lfo.getRamp().rateHz.getTargetValue(), 10.005f);

    // Synced, the random value picks a tempo division and follows the tempo.
    lfo.setEngineParameter ("mod1_plfo_sync", 1.0f);
    lfo.resetPhase();
    render (lfo, display, 64);
    EXPECT_FLOAT_EQ (lfo.getRamp().rateHz.getTargetValue(), syncRateToHz (0.5f, 300.0f));
    lfo.setBpm (150.0f);
    render (lfo, display, 64);
    EXPECT_FLOAT_EQ (lfo.getRamp().rateHz.getTargetValue(), syncRateToHz (0.5f, 150.0f));
}

TEST_F (ModulationProbLFO, PhaseRangeTakesEffectAtTheNextCycleStart)
{
    lfo.setEngineParameter ("mod1_plfo_sync", 0.0f);
    lfo.setEngineParameter ("mod1_plfo_rate", 0.0f);   // 0.01 Hz: no cycle ends here
    lfo.setEngineParameter ("mod1_plfo_phrngmin", 0.3f);
    lfo.setEngineParameter ("mod1_plfo_phrngmax", 0.3f);
    lfo.setEngineParameter ("mod1_plfo_phrngonoff", 1.0f);
    render (lfo, display, 64);
    EXPECT_NEAR (lfo.getRamp().phaseOffset, 0.3f, 1e-6f);

    lfo.setEngineParameter ("mod1_plfo_phrngmin", 0.6f);
    lfo.setEngineParameter ("mod1_plfo_phrngmax", 0.6f);
    for (int i = 0; i < 5; ++i)
        render (lfo, display, 64);
    EXPECT_NEAR (lfo.getRamp().phaseOffset, 0.3f, 1e-6f);

    lfo.resetPhase();   // a new cycle starts with the next block
    render (lfo, display, 64);
    EXPECT_NEAR (lfo.getRamp().phaseOffset, 0.6f, 1e-6f);
}

TEST_F (ModulationProbLFO, DisplayChangesAtEveryPublication)
{
    setWeights ({ 0, 0, 0, 0, 0, 0, 0, 1.0f });
    lfo.setEngineParameter ("mod1_plfo_sync", 0.0f);
    lfo.setEngineParameter ("mod1_plfo_rate", 0.0f);
    render (lfo, display, 64);

    double previous = -1.0;
    for (int i = 0; i < 4; ++i)
    {
        lfo.requestDisplay();
        const auto out = render (lfo, display, 64);
        const double shown = display.level.load();
        EXPECT_GE (shown, out.back());
        EXPECT_LT (shown, out.back() + 0.00001 + 1e-7);
        EXPECT_NE (shown, previous);
        previous = shown;
    }
}
} // namespace
