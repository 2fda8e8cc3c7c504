/*
 * Runs the plain, drawn and probability LFO engines block by block and compares their output with
 * values worked out from rate, tempo and position. Each test prepares an engine, sets parameters
 * by id and renders, and EngineTestAccess then reads state the output does not show, such as the
 * ramp's phase and target rate. Parameters are set before the block that should use them, and the
 * phase carries on from block to block unless resetPhase is called. Random choices are seeded, so
 * counts and levels repeat between runs.
 */
#include "support/ModulationEngineDriver.h"
#include "support/EngineTestAccess.h"

#include "engine/modulation/QelModEng_DrawLFO.h"
#include "engine/modulation/QelModEng_LFO.h"
#include "engine/modulation/QelModEng_ProbLFO.h"
#include "engine/modulation/SyncRate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

using modtest::prepare;
using modtest::render;

namespace
{
// Rate parameter value that selects tempo division index i.
float divisionValue (int index)
{
    // The half step aims at the middle of the division, so rounding cannot tip the value into a
    // neighbour: index 8 gives 8.5 after the multiplication by 26.9999 and truncates to 8.
    return ((float) index + 0.5f) / 26.9999f;
}

//==============================================================================
TEST (ModulationLFO, FreeRateAndShape)
{
    // The constructor takes a zero-based unit number, while the parameter ids count from 1, so
    // unit 0 answers to "mod1_".
    QelModEng_LFO lfo (0);
    EXPECT_EQ (lfo.getParameterIds().joinIntoString (","), "mod1_lfo_wave,mod1_lfo_rate,mod1_lfo_sync,mod1_lfo_phase");
    prepare (lfo, 48000.0, 480);
    ModUnitDisplay display;

    // Until a rate arrives the ramp runs at 0.1 Hz.
    render (lfo, display, 480);
    EXPECT_FLOAT_EQ (EngineTestAccess::ramp (lfo).rateHz.getTargetValue(), 0.1f);

    modtest::setParameter (lfo, "mod1_lfo_rate", 0.5f);
    modtest::setParameter (lfo, "mod1_lfo_wave", 1.0f);   // Tri
    // The block above has already moved the phase, so the ramp is put back to 0 before the samples
    // are compared with i times the increment.
    lfo.resetPhase();
    const auto out = render (lfo, display, 480);
    EXPECT_NEAR (EngineTestAccess::ramp (lfo).rateHz.getTargetValue(), 0.4472136f, 1e-6f);

    // The increment is about 9.3e-6 per sample. Tri rises at twice the phase, so sample 479 is
    // expected near 0.0089.
    const float inc = 0.4472136f / 48000.0f;
    for (int i : { 0, 100, 479 })
        EXPECT_NEAR (out[(size_t) i], 2.0f * inc * (float) i, 1e-6f) << i;

    EXPECT_NEAR (EngineTestAccess::ramp (lfo).phase, inc * 480.0f, 1e-7f);

    // Another unit's IDs change nothing here.
    modtest::setParameter (lfo, "mod2_lfo_rate", 1.0f);
    // Had the foreign id been taken, the target would now be 20 Hz.
    render (lfo, display, 480);
    EXPECT_NEAR (EngineTestAccess::ramp (lfo).rateHz.getTargetValue(), 0.4472136f, 1e-6f);
}

TEST (ModulationLFO, SyncedPhaseFollowsTheHostPositionAfterRelocation)
{
    QelModEng_LFO lfo (0);
    prepare (lfo, 48000.0, 256);
    modtest::setParameter (lfo, "mod1_lfo_wave", 2.0f);   // Up: the output is the phase
    modtest::setParameter (lfo, "mod1_lfo_sync", 1.0f);
    // At 120 bpm this is 0.5 Hz, so the phase is the fractional part of ppq / 4: 5.5 gives 1.375
    // and so 0.375, and -1 gives -0.25, which wraps to 0.75.
    modtest::setParameter (lfo, "mod1_lfo_rate", divisionValue (8));   // "1/1": one cycle per 4 beats
    ModUnitDisplay display;

    struct Case { float ppq, expectedPhase; };
    for (auto c : { Case { 0.0f, 0.0f }, Case { 5.5f, 0.375f }, Case { 13.0f, 0.25f }, Case { 2.0f, 0.5f }, Case { -1.0f, 0.75f } })
    {
        const auto out = render (lfo, display, 256, true, c.ppq);
        EXPECT_NEAR (out[0], c.expectedPhase, 1e-4f) << "ppq " << c.ppq;
    }

    // Stopped: the phase runs on freely instead of jumping.
    const float before = EngineTestAccess::ramp (lfo).phase;
    // The position passed here is 0, so a phase that still followed the host would start this
    // block at 0.
    const auto out = render (lfo, display, 256, false, 0.0f);
    EXPECT_NEAR (out[0], before, 1e-6f);
}

TEST (ModulationLFO, SyncedRateFollowsTempoChangesAtOnce)
{
    QelModEng_LFO lfo (0);
    prepare (lfo, 48000.0, 64);
    modtest::setParameter (lfo, "mod1_lfo_sync", 1.0f);
    modtest::setParameter (lfo, "mod1_lfo_rate", divisionValue (14));   // "1/4"
    ModUnitDisplay display;

    render (lfo, display, 64, true, 0.0f);
    EXPECT_FLOAT_EQ (EngineTestAccess::ramp (lfo).rateHz.getTargetValue(), 2.0f);

    // No rate parameter changes here, so the engine has to work out the rate again from the tempo
    // alone.
    lfo.setBpm (60.0f);
    render (lfo, display, 64, true, 0.0f);
    EXPECT_FLOAT_EQ (EngineTestAccess::ramp (lfo).rateHz.getTargetValue(), 1.0f);

    modtest::setParameter (lfo, "mod1_lfo_rate", divisionValue (12));   // "1/4D" at 60 bpm
    render (lfo, display, 64, true, 0.0f);
    EXPECT_FLOAT_EQ (EngineTestAccess::ramp (lfo).rateHz.getTargetValue(), 1.0f * 0.666667f);

    lfo.setBpm (5.0f);   // limited to 10 bpm
    render (lfo, display, 64, true, 0.0f);
    // The expected rate is computed for 10 bpm, so a tempo of 5 that got through unlimited would
    // give half of it.
    EXPECT_FLOAT_EQ (EngineTestAccess::ramp (lfo).rateHz.getTargetValue(), syncRateToHz (divisionValue (12), 10.0f));

    // Free running again: the curve, whatever the tempo.
    modtest::setParameter (lfo, "mod1_lfo_sync", 0.0f);
    render (lfo, display, 64, true, 0.0f);
    EXPECT_FLOAT_EQ (EngineTestAccess::ramp (lfo).rateHz.getTargetValue(), freeRunningRateHz (divisionValue (12)));
}

TEST (ModulationLFO, RandomLevelHeldPerCycle)
{
    QelModEng_LFO lfo (0);
    prepare (lfo, 48000.0, 480);
    lfo.setRandomSeed (42);
    // Wave 7 lies past the seven table shapes and selects a random level that is held for a cycle.
    modtest::setParameter (lfo, "mod1_lfo_wave", 7.0f);
    ModUnitDisplay display;

    // First block after prepare starts a cycle: the old level (0) until the
    // last sample, which carries the new one.
    auto out = render (lfo, display, 480);
    // A second generator with the same seed predicts the level, which works only if the first
    // block takes exactly one number from the engine's generator.
    const float expected = juce::Random (42).nextFloat();
    for (int i = 0; i < 479; ++i)
        ASSERT_EQ (out[(size_t) i], 0.0f) << i;
    EXPECT_EQ (out[479], expected);

    // No rate was set, so the ramp runs at its initial 0.1 Hz. A cycle is 480000 samples long and
    // cannot end in this block.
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
    modtest::setParameter (lfo, "mod1_lfo_wave", 7.0f);
    modtest::setParameter (lfo, "mod1_lfo_sync", 1.0f);
    modtest::setParameter (lfo, "mod1_lfo_rate", 1.0f);   // "1/64" = 32 Hz at 120 bpm
    ModUnitDisplay display;

    const auto first = render (lfo, display, 1024);
    const float level = first.back();

    for (int block = 0; block < 3; ++block)
    {
        // Each block ends at the phase it began with, and the level from the first block is
        // expected to play on unchanged.
        const auto out = render (lfo, display, 1024);
        EXPECT_EQ (modtest::runsOfEqualValues (out), 1);
        EXPECT_EQ (out[0], level);
    }

    // Several cycles per block still draw at most one new level per block.
    QelModEng_LFO fast (1);
    prepare (fast, 8000.0, 2048);
    fast.setRandomSeed (5);
    modtest::setParameter (fast, "mod2_lfo_wave", 7.0f);
    modtest::setParameter (fast, "mod2_lfo_rate", 1.0f);   // 20 Hz: about five cycles per block

    // A cycle is 400 samples at 8000 Hz, so 2048 samples hold 5.12 of them. One change of level
    // gives two runs of equal values, and more runs would mean a second draw within the block.
    for (int block = 0; block < 5; ++block)
        EXPECT_LE (modtest::runsOfEqualValues (render (fast, display, 2048)), 2);
}

TEST (ModulationLFO, PhaseOffsetAndDisplay)
{
    QelModEng_LFO lfo (0);
    prepare (lfo, 48000.0, 128);
    modtest::setParameter (lfo, "mod1_lfo_wave", 2.0f);
    modtest::setParameter (lfo, "mod1_lfo_phase", 0.25f);
    ModUnitDisplay display;

    // The serial number counts publications, so the test works with differences from its starting
    // value.
    const auto serialBefore = display.serial.load();
    const auto out = render (lfo, display, 128);
    EXPECT_NEAR (out[0], 0.25f, 1e-6f);

    // The display shows the phase with the offset, not the level.
    EXPECT_EQ (display.serial.load(), serialBefore + 1);
    // With the Up shape the output equals the phase including the offset, so the last sample shows
    // which phase the display has to carry.
    EXPECT_NEAR (display.phase.load(), out[127], 1e-6);

    // Without a timer request nothing is published.
    render (lfo, display, 128);
    EXPECT_EQ (display.serial.load(), serialBefore + 1);
    // One request covers one block, so the display has to ask again for each update.
    lfo.requestDisplay();
    render (lfo, display, 128);
    EXPECT_EQ (display.serial.load(), serialBefore + 2);

    modtest::setParameter (lfo, "mod1_lfo_phase", 7.0f);
    render (lfo, display, 128);
    EXPECT_EQ (EngineTestAccess::ramp (lfo).phaseOffset, 0.9999f);
    modtest::setParameter (lfo, "mod1_lfo_phase", -0.5f);
    render (lfo, display, 128);
    EXPECT_EQ (EngineTestAccess::ramp (lfo).phaseOffset, 0.0f);
}

//==============================================================================
class ModulationDrawLFO : public ::testing::Test
{
protected:
    // The test framework builds a new fixture for each test, so levels, tables and phase start
    // fresh every time.
    void SetUp() override { prepare (lfo, 48000.0, 256); }

    // Takes the levels as they should sound and stores 1 - level, because the engine inverts its
    // step parameters. The ids count from 1, hence the start value of n.
    void setLevels (std::initializer_list<float> levels)
    {
        int n = 1;
        for (float level : levels)
            modtest::setParameter (lfo, "mod1_dlfo_stp" + juce::String (n++), 1.0f - level);
    }

    QelModEng_DrawLFO lfo { 0 };
    ModUnitDisplay display;
};

TEST_F (ModulationDrawLFO, SilentUntilTheFirstChange)
{
    // No parameter has been set yet, so no level table has been built and the output has to be
    // exactly 0.
    const auto out = render (lfo, display, 256);
    for (float v : out)
        ASSERT_EQ (v, 0.0f);

    EXPECT_EQ (lfo.getParameterIds().size(), 37);
    EXPECT_EQ (lfo.getParameterIds()[32], "mod1_dlfo_size");
}

TEST_F (ModulationDrawLFO, LevelsAreStoredInvertedAndCountFollowsSize)
{
    modtest::setParameter (lfo, "mod1_dlfo_size", 0.0f);   // 4 levels
    modtest::setParameter (lfo, "mod1_dlfo_interp", 2.0f);
    // All 32 levels are set although four play at first: the first four become 0.2 and the rest
    // 1.0, which makes it easy to see later which ones are used.
    for (int n = 1; n <= 32; ++n)
        modtest::setParameter (lfo, "mod1_dlfo_stp" + juce::String (n), n <= 4 ? 0.8f : 0.0f);

    for (float v : render (lfo, display, 256))
        ASSERT_NEAR (v, 0.2f, 1e-6f);

    // Levels beyond the count stay stored and play once the count grows.
    modtest::setParameter (lfo, "mod1_dlfo_size", 3.0f);   // 32 levels
    render (lfo, display, 256);
    const auto& table = lfo.getCycleTable (QelModEng_DrawLFO::interpNone);
    EXPECT_NEAR (table.values[0], 0.2f, 1e-6f);
    EXPECT_NEAR (table.values[127], 1.0f, 1e-6f);
    // The index works out as 508 / 32 = 15 in whole numbers, plus 1. Point 16 lies just past 4/32
    // of the cycle and so belongs to the fifth level.
    EXPECT_NEAR (table.values[(size_t) (4 * 127 / 32 + 1)], 1.0f, 1e-6f);
}

TEST_F (ModulationDrawLFO, LinearThroughItsLevels)
{
    modtest::setParameter (lfo, "mod1_dlfo_size", 0.0f);
    modtest::setParameter (lfo, "mod1_dlfo_interp", 0.0f);
    setLevels ({ 0.2f, 0.9f, 0.4f, 0.6f });

    const auto out = render (lfo, display, 256);
    EXPECT_NEAR (out[0], 0.2f, 1e-6f);

    const auto& table = lfo.getCycleTable (QelModEng_DrawLFO::interpLinear);
    EXPECT_EQ (table.count, 129);
    EXPECT_NEAR (table.read (0.0f), 0.2f, 1e-6f);
    // The knots at 1/3 and 2/3 fall between table points (position 42.33 for the first), so the
    // table cuts the corner slightly and the tolerance is wider than at the ends.
    EXPECT_NEAR (table.read (1.0f / 3.0f), 0.9f, 0.02f);
    EXPECT_NEAR (table.read (2.0f / 3.0f), 0.4f, 0.02f);
    EXPECT_NEAR (table.values[127], 0.6f, 1e-5f);
    EXPECT_EQ (table.values[128], table.values[0]);   // the cycle jumps back to the first level

    // Only the playing mode's table was rebuilt.
    EXPECT_EQ (lfo.getCycleTable (QelModEng_DrawLFO::interpNone).values[5], 0.0f);
}

TEST_F (ModulationDrawLFO, StepsHoldAQuarterOfTheTableEach)
{
    modtest::setParameter (lfo, "mod1_dlfo_size", 0.0f);
    modtest::setParameter (lfo, "mod1_dlfo_interp", 2.0f);
    setLevels ({ 0.1f, 0.3f, 0.7f, 0.9f });
    render (lfo, display, 256);

    const auto& table = lfo.getCycleTable (QelModEng_DrawLFO::interpNone);
    const float levels[] = { 0.1f, 0.3f, 0.7f, 0.9f };
    // With four levels each one fills 32 of the 128 points, so j / 32 in whole numbers is the
    // level that must be found there.
    for (int j = 0; j < 128; ++j)
        ASSERT_NEAR (table.values[(size_t) j], levels[j / 32], 1e-6f) << j;
}

TEST_F (ModulationDrawLFO, SplineStaysInRangeAndPassesItsKnots)
{
    const float levels[] = { 0.0f, 1.0f, 1.0f, 0.0f };
    std::array<float, 256> values {};
    // The spline is built directly into a 256-point array, without the guard point. Four levels
    // split its 255 intervals into three segments of 85, so the knots are at 0, 85, 170 and 255.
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
    // Each step adds at most 0.06, so the levels rise to no more than 0.96 and stay in range
    // without a limit.
    for (auto& l : rising)
        l = (level += r.nextFloat() * 0.06f);

    QelModEng_DrawLFO::buildSplineValues (rising, 16, values);
    // Sixteen levels make 15 segments of 17 points, so knot k sits exactly on point 17k.
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR (values[(size_t) (17 * k)], rising[k], 1e-4f) << k;
    // A cubic without limited tangents could overshoot between knots. Rising levels have to give a
    // curve that does not fall, apart from rounding.
    for (int j = 1; j < 256; ++j)
        ASSERT_GE (values[(size_t) j], values[(size_t) j - 1] - 1e-6f) << j;

    // Through the engine: mode 1 plays the 256-point table.
    modtest::setParameter (lfo, "mod1_dlfo_size", 0.0f);
    modtest::setParameter (lfo, "mod1_dlfo_interp", 1.0f);
    setLevels ({ 0.0f, 1.0f, 1.0f, 0.0f });
    render (lfo, display, 256);
    // The count is the 256 spline points plus the guard that repeats the first.
    EXPECT_EQ (lfo.getCycleTable (QelModEng_DrawLFO::interpSpline).count, 257);
    EXPECT_NEAR (lfo.getCycleTable (QelModEng_DrawLFO::interpSpline).read (0.5f), 1.0f, 1e-5f);
}

TEST_F (ModulationDrawLFO, SyncAndDisplay)
{
    modtest::setParameter (lfo, "mod1_dlfo_size", 0.0f);
    modtest::setParameter (lfo, "mod1_dlfo_interp", 2.0f);
    setLevels ({ 0.1f, 0.3f, 0.7f, 0.9f });
    modtest::setParameter (lfo, "mod1_dlfo_sync", 1.0f);
    modtest::setParameter (lfo, "mod1_dlfo_rate", divisionValue (11));   // "1/2": a cycle per 2 beats

    // Position 1.1 beats = phase 0.55: the third level.
    const auto out = render (lfo, display, 256, true, 1.1f);
    EXPECT_NEAR (out[0], 0.7f, 1e-6f);
    EXPECT_NEAR (display.level.load(), out[255], 1e-6);
    // The published phase is that of the block's last sample. At 120 bpm a beat is 24000 samples
    // and half a cycle, so 255 samples add about 0.0053 to 0.55.
    EXPECT_NEAR (display.phase.load(), 0.55 + 255.0 / 24000.0 * 0.5, 1e-4);
}

//==============================================================================
class ModulationProbLFO : public ::testing::Test
{
protected:
    // A 64-sample block is shorter than the 100-sample cycle, so at most one cycle starts in a
    // block, and thousands of cycles still render quickly. The seed makes the shares below
    // repeatable.
    void SetUp() override
    {
        prepare (lfo, 8000.0, 64);
        lfo.setRandomSeed (1234);
        lfo.setBpm (300.0f);
        modtest::setParameter (lfo, "mod1_plfo_sync", 1.0f);
        modtest::setParameter (lfo, "mod1_plfo_rate", 1.0f);   // "1/64" at 300 bpm: 80 Hz, 100 samples a cycle
    }

    void setWeights (std::initializer_list<float> weights)
    {
        int n = 1;
        for (float w : weights)
            modtest::setParameter (lfo, "mod1_plfo_wp" + juce::String (n++), w);
    }

    // Renders until the engine's own count of cycles reaches the target. The count includes cycles
    // from earlier calls, and at a very slow rate the loop would take long: 0.01 Hz needs 800000
    // samples per cycle.
    void runCycles (int cycles)
    {
        while (EngineTestAccess::cycleCount (lfo) < cycles)
            render (lfo, display, 64);
    }

    QelModEng_ProbLFO lfo { 0 };
    ModUnitDisplay display;
};

TEST_F (ModulationProbLFO, WeightedShapeChoiceOverManyCycles)
{
    // Only the proportions of the weights matter: 0.5 and 0.25 add up to 0.75, which gives shares
    // of two thirds and one third.
    setWeights ({ 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.25f });
    runCycles (3000);

    const auto& counts = EngineTestAccess::waveChoiceCounts (lfo);
    // The total is kept as a double so that the divisions below are not done in whole numbers.
    const double total = EngineTestAccess::cycleCount (lfo);
    EXPECT_NEAR (counts[0] / total, 2.0 / 3.0, 0.04);
    EXPECT_NEAR (counts[7] / total, 1.0 / 3.0, 0.04);
    for (int k = 1; k < 7; ++k)
        EXPECT_EQ (counts[(size_t) k], 0) << k;
}

TEST_F (ModulationProbLFO, AllWeightsZeroChooseEveryWaveAlike)
{
    // With no weight to go by, the engine falls back to an equal choice, so each of the eight
    // waves is expected an eighth of the time.
    setWeights ({ 0, 0, 0, 0, 0, 0, 0, 0 });
    runCycles (4000);

    for (auto count : EngineTestAccess::waveChoiceCounts (lfo))
        EXPECT_NEAR (count / (double) EngineTestAccess::cycleCount (lfo), 1.0 / 8.0, 0.03);
}

TEST_F (ModulationProbLFO, TinyWeightsTruncateToZero)
{
    // A weight of 0.009 counts as 0, so the second wave has to be chosen in every cycle counted,
    // not just in nearly all.
    setWeights ({ 0.009f, 0.5f, 0, 0, 0, 0, 0, 0 });
    runCycles (500);
    EXPECT_EQ (EngineTestAccess::waveChoiceCounts (lfo)[0], 0);
    EXPECT_EQ (EngineTestAccess::waveChoiceCounts (lfo)[1], EngineTestAccess::cycleCount (lfo));
}

TEST_F (ModulationProbLFO, OnlyTheRandomLevelHoldsPerCycle)
{
    setWeights ({ 0, 0, 0, 0, 0, 0, 0, 1.0f });
    runCycles (3);
    EXPECT_EQ (EngineTestAccess::currentWave (lfo), QelModEng_ProbLFO::randomWave);

    // 100-sample cycles in 64-sample blocks: at most two levels per block.
    for (int block = 0; block < 20; ++block)
    {
        const auto out = render (lfo, display, 64);
        EXPECT_LE (modtest::runsOfEqualValues (out), 2);
        // The last sample of a block has to carry the level the engine now holds, even if a new
        // cycle began within the block.
        EXPECT_EQ (out.back(), EngineTestAccess::heldLevel (lfo));
    }
}

TEST_F (ModulationProbLFO, RandomRateRangeUsesAStraightLine)
{
    modtest::setParameter (lfo, "mod1_plfo_sync", 0.0f);
    // Equal ends leave nothing to chance. On a straight line the value 0.5 gives 0.01 + 0.5 x
    // 19.99 = 10.005 Hz, whereas the fixed rate's curve would give 0.447 Hz.
    modtest::setParameter (lfo, "mod1_plfo_raterngmin", 0.5f);
    modtest::setParameter (lfo, "mod1_plfo_raterngmax", 0.5f);
    modtest::setParameter (lfo, "mod1_plfo_raterngonoff", 1.0f);
    render (lfo, display, 64);
    EXPECT_FLOAT_EQ (EngineTestAccess::ramp (lfo).rateHz.getTargetValue(), 10.005f);

    // Synced, the random value picks a tempo division and follows the tempo.
    modtest::setParameter (lfo, "mod1_plfo_sync", 1.0f);
    // The random rate is drawn at the start of a cycle, so a new one is forced after the switch to
    // sync.
    lfo.resetPhase();
    render (lfo, display, 64);
    EXPECT_FLOAT_EQ (EngineTestAccess::ramp (lfo).rateHz.getTargetValue(), syncRateToHz (0.5f, 300.0f));
    // No new cycle is forced this time. The drawn value stays and only its rate is converted
    // again: "1/2T" is 3.75 Hz at 300 bpm and 1.875 Hz at 150.
    lfo.setBpm (150.0f);
    render (lfo, display, 64);
    EXPECT_FLOAT_EQ (EngineTestAccess::ramp (lfo).rateHz.getTargetValue(), syncRateToHz (0.5f, 150.0f));
}

TEST_F (ModulationProbLFO, PhaseRangeTakesEffectAtTheNextCycleStart)
{
    modtest::setParameter (lfo, "mod1_plfo_sync", 0.0f);
    modtest::setParameter (lfo, "mod1_plfo_rate", 0.0f);   // 0.01 Hz: no cycle ends here
    modtest::setParameter (lfo, "mod1_plfo_phrngmin", 0.3f);
    modtest::setParameter (lfo, "mod1_plfo_phrngmax", 0.3f);
    modtest::setParameter (lfo, "mod1_plfo_phrngonoff", 1.0f);
    render (lfo, display, 64);
    EXPECT_NEAR (EngineTestAccess::ramp (lfo).phaseOffset, 0.3f, 1e-6f);

    modtest::setParameter (lfo, "mod1_plfo_phrngmin", 0.6f);
    modtest::setParameter (lfo, "mod1_plfo_phrngmax", 0.6f);
    // Five blocks are 320 samples of an 800000-sample cycle, so the new range has no cycle start
    // to act on and the old offset must remain.
    for (int i = 0; i < 5; ++i)
        render (lfo, display, 64);
    EXPECT_NEAR (EngineTestAccess::ramp (lfo).phaseOffset, 0.3f, 1e-6f);

    lfo.resetPhase();   // a new cycle starts with the next block
    render (lfo, display, 64);
    EXPECT_NEAR (EngineTestAccess::ramp (lfo).phaseOffset, 0.6f, 1e-6f);
}

TEST_F (ModulationProbLFO, DisplayChangesAtEveryPublication)
{
    // The held random level keeps the output constant, so differences between the published values
    // cannot come from the signal.
    setWeights ({ 0, 0, 0, 0, 0, 0, 0, 1.0f });
    modtest::setParameter (lfo, "mod1_plfo_sync", 0.0f);
    modtest::setParameter (lfo, "mod1_plfo_rate", 0.0f);
    render (lfo, display, 64);

    // The first comparison needs a value that no published level can equal.
    double previous = -1.0;
    for (int i = 0; i < 4; ++i)
    {
        lfo.requestDisplay();
        const auto out = render (lfo, display, 64);
        const double shown = display.level.load();
        EXPECT_GE (shown, out.back());
        // The published level may exceed the real one by less than 0.00001, enough to make each
        // publication differ from the last. The extra 1e-7 allows for rounding.
        EXPECT_LT (shown, out.back() + 0.00001 + 1e-7);
        EXPECT_NE (shown, previous);
        previous = shown;
    }
}
} // namespace

//==============================================================================
// Engine behaviour checked against values worked out by hand from the
// engines' definitions: rates, phase sync, drawn tables, weighted choice,
// step order and swing, held values.

TEST (ModulationLFO, FreeRateAdvancesThePhase)
{
    struct Case { float rateValue; double hz; };

    for (const auto c : { Case { 1.0f, 20.0 }, Case { 0.5f, 0.4472136 }, Case { 0.75f, 2.9906976 } })
    {
        QelModEng_LFO lfo (0);
        ModUnitDisplay display;
        // The engine is prepared for the full 4000 samples, so the block is rendered in one piece.
        modtest::prepare (lfo, 48000.0, 4000);
        modtest::setParameter (lfo, "mod1_lfo_wave", 2.0f);   // Up
        modtest::setParameter (lfo, "mod1_lfo_rate", c.rateValue);
        const auto out = modtest::render (lfo, display, 4000);

        // At 20 Hz the block covers 1.6667 cycles, so the ramp has to stop at phase 0.6667, and
        // sample 100 lies at 0.0417.
        const double cycles = c.hz * 4000.0 / 48000.0;
        EXPECT_NEAR (EngineTestAccess::ramp (lfo).rateHz.getTargetValue(), c.hz, c.hz * 2e-6);
        EXPECT_NEAR (EngineTestAccess::ramp (lfo).phase, cycles - std::floor (cycles), 1e-5) << c.rateValue;
        EXPECT_NEAR (out[0], 0.0f, 1e-7);
        const double atSample100 = c.hz * 100.0 / 48000.0;
        EXPECT_NEAR (out[100], atSample100 - std::floor (atSample100), 1e-5);
    }
}

// With sync on, the phase at the block start follows the host position:
// cycles = Hz x 60 / bpm x ppq.
TEST (ModulationLFO, SyncedPhaseFollowsTheHostPosition)
{
    struct Case { double bpm; int division; double hz; double ppq; };

    // Two rows by hand: 2 Hz at 120 bpm is one cycle per beat, so 1.25 beats end at phase 0.25. At
    // 137 bpm "1/64" runs 16 cycles per beat, so 3.3 beats are 52.8 cycles and the phase is 0.8.
    for (const auto c : { Case { 120.0, 14, 2.0, 1.25 },          // "1/4"
                          Case { 120.0, 12, 1.333334, 1.0 },      // "1/4D"
                          Case { 120.0, 16, 3.0, 0.5 },           // "1/4T"
                          Case { 90.0, 14, 1.5, 0.5 },
                          Case { 90.0, 8, 0.375, 7.0 },           // "1/1"
                          Case { 137.0, 26, 36.533333, 3.3 } })   // "1/64"
    {
        QelModEng_LFO lfo (0);
        ModUnitDisplay display;
        modtest::prepare (lfo, 48000.0, 512);
        lfo.setBpm ((float) c.bpm);
        modtest::setParameter (lfo, "mod1_lfo_wave", 2.0f);
        modtest::setParameter (lfo, "mod1_lfo_sync", 1.0f);
        modtest::setParameter (lfo, "mod1_lfo_rate", modtest::divisionValue (c.division));

        modtest::render (lfo, display, 512, true, 0.0f);   // somewhere else first
        const auto out = modtest::render (lfo, display, 512, true, (float) c.ppq);

        const double cycles = c.hz * 60.0 / c.bpm * c.ppq;
        const double expected = cycles - std::floor (cycles);
        EXPECT_NEAR (EngineTestAccess::ramp (lfo).rateHz.getTargetValue(), c.hz, c.hz * 2e-6) << c.bpm << " " << c.division;
        EXPECT_NEAR (out[0], expected, 2e-4) << c.bpm << " " << c.division;
    }
}

// A synced LFO takes the new tempo's rate at once (the rate is not left at
// the tempo of its last rate change).
TEST (ModulationLFO, SyncedRateFollowsATempoChange)
{
    QelModEng_LFO lfo (0);
    ModUnitDisplay display;
    modtest::prepare (lfo, 48000.0, 4800);
    modtest::setParameter (lfo, "mod1_lfo_sync", 1.0f);
    modtest::setParameter (lfo, "mod1_lfo_rate", modtest::divisionValue (14));   // "1/4": 2 Hz at 120
    modtest::render (lfo, display, 4800);
    EXPECT_NEAR (EngineTestAccess::ramp (lfo).rateHz.getTargetValue(), 2.0, 1e-6);

    lfo.setBpm (90.0f);
    // The rate parameter is untouched, so 2 Hz x 90 / 120 = 1.5 Hz can only come from the new
    // tempo.
    modtest::render (lfo, display, 4800);
    EXPECT_NEAR (EngineTestAccess::ramp (lfo).rateHz.getTargetValue(), 1.5, 1e-6);

    lfo.setBpm (5.0f);   // taken as 10
    modtest::render (lfo, display, 4800);
    EXPECT_NEAR (EngineTestAccess::ramp (lfo).rateHz.getTargetValue(), 1.0 / 6.0, 1e-7);
}

// The phase offset shifts the shape; the shapes come out through the tables.
TEST (ModulationLFO, WaveValuesAtAnOffsetPhase)
{
    struct Case { int wave; float offset; double expected; double tolerance; };

    // The curved shapes get wider tolerances because the table joins its points with straight
    // lines. DownC1 is the loosest, since 1 minus a fourth root is steep near phase 0.
    for (const auto c : { Case { 0, 0.5f, 1.0, 5e-4 },      // Sin
                          Case { 0, 0.25f, 0.42, 5e-4 },
                          Case { 1, 0.25f, 0.5, 1e-5 },     // Tri
                          Case { 2, 0.25f, 0.25, 1e-5 },    // Up
                          Case { 3, 0.25f, 0.75, 1e-5 },    // Down
                          Case { 4, 0.5f, 0.0625, 5e-4 },   // UpC1
                          Case { 5, 0.0625f, 0.5, 5e-3 },   // DownC1
                          Case { 6, 0.3f, 1.0, 0.0 },       // RectDown
                          Case { 6, 0.7f, 0.0, 0.0 } })
    {
        QelModEng_LFO lfo (1);
        ModUnitDisplay display;
        modtest::prepare (lfo, 48000.0, 64);
        modtest::setParameter (lfo, "mod2_lfo_wave", (float) c.wave);
        // The lowest rate is still 0.01 Hz, but the first sample is taken at phase 0 plus the
        // offset, so the offset alone decides the level.
        modtest::setParameter (lfo, "mod2_lfo_rate", 0.0f);
        modtest::setParameter (lfo, "mod2_lfo_phase", c.offset);
        const auto out = modtest::render (lfo, display, 64);
        EXPECT_NEAR (out[0], c.expected, c.tolerance) << "wave " << c.wave << " offset " << c.offset;
    }
}

TEST (ModulationLFO, HeldRandomLevelChangesOncePerCycle)
{
    QelModEng_LFO lfo (0);
    ModUnitDisplay display;
    lfo.setRandomSeed (42);
    modtest::prepare (lfo, 48000.0, 512);
    modtest::setParameter (lfo, "mod1_lfo_wave", 7.0f);
    modtest::setParameter (lfo, "mod1_lfo_rate", 1.0f);   // 20 Hz: 2400 samples per cycle

    // First block after prepare: a new cycle, the first n - 1 samples keep the old level 0.
    auto out = modtest::render (lfo, display, 512);
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_EQ (out[510], 0.0f);
    const float first = out[511];
    EXPECT_GT (first, 0.0f);

    // Blocks within the cycle hold it; the block in which the phase wraps
    // places the new level k = phase after the block / increment samples in.
    int changes = 0;

    for (int b = 1; b < 5; ++b)
    {
        out = modtest::render (lfo, display, 512);
        // A block covers 0.2133 of a cycle. The phase goes up to 0.8533 after the fourth block and
        // wraps to 0.0667 after the fifth, which is where k comes to about 160.
        const double phaseAfter = std::fmod ((b + 1) * 512.0 * 20.0 / 48000.0, 1.0);

        if (phaseAfter < std::fmod (b * 512.0 * 20.0 / 48000.0, 1.0))
        {
            ++changes;
            const int k = (int) (phaseAfter / (20.0 / 48000.0));
            // Sample k itself is left out, because rounding in the division can put the change on
            // either side of it.
            EXPECT_EQ (out[(size_t) k - 1], first);
            EXPECT_NE (out[(size_t) k + 1], first);
        }
        else
        {
            EXPECT_EQ (out[0], first);
            EXPECT_EQ (out[511], first);
        }
    }

    EXPECT_EQ (changes, 1);
}

namespace
{
// Holds a drawn LFO whose shape can be read at any chosen phase. The values handed in are raw step
// parameters, so a level of 0.2 is passed as 0.8, unlike in the fixture above.
struct DrawFixture
{
    DrawFixture (int mode, std::initializer_list<float> parameterLevels, int sizeValue)
    {
        modtest::prepare (lfo, 48000.0, 64);
        // The slowest rate keeps the phase almost still during the short blocks, so the offset
        // decides where the table is read.
        modtest::setParameter (lfo, "mod1_dlfo_rate", 0.0f);
        modtest::setParameter (lfo, "mod1_dlfo_interp", (float) mode);
        modtest::setParameter (lfo, "mod1_dlfo_size", (float) sizeValue);
        int n = 1;

        for (float level : parameterLevels)
            modtest::setParameter (lfo, "mod1_dlfo_stp" + juce::String (n++), level);
    }

    // Output at the first sample of a block whose ramp starts at phase 0.
    float at (float phase)
    {
        // Without the reset, the phase left by earlier calls would be added to the offset. The
        // offset is limited to 0.9999, so the very end of the cycle is approached but not reached.
        lfo.resetPhase();
        modtest::setParameter (lfo, "mod1_dlfo_phase", phase);
        return modtest::render (lfo, display, 8)[0];
    }

    QelModEng_DrawLFO lfo { 0 };
    ModUnitDisplay display;
};
} // namespace

TEST (ModulationDrawLFOShapes, LinearPassesThroughItsLevels)
{
    // Parameters 0.8, 0.2, 0.5, 1.0 play as the levels 0.2, 0.8, 0.5, 0.0 at the phases 0, 1/3, 2/3, 1.
    DrawFixture f (0, { 0.8f, 0.2f, 0.5f, 1.0f }, 0);

    struct Case { float phase; double expected; double tolerance; };

    // Halfway between two knots the line gives their mean: 0.5 between 0.2 and 0.8, 0.65 between
    // 0.8 and 0.5, and 0.25 between 0.5 and 0.
    for (const auto c : { Case { 0.0f, 0.2, 1e-6 }, Case { 1.0f / 6.0f, 0.5, 1e-5 }, Case { 1.0f / 3.0f, 0.8, 0.01 },
                          Case { 0.5f, 0.65, 1e-5 }, Case { 5.0f / 6.0f, 0.25, 1e-5 }, Case { 0.9999f, 0.0, 1e-3 } })
        EXPECT_NEAR (f.at (c.phase), c.expected, c.tolerance) << c.phase;
}

TEST (ModulationDrawLFOShapes, StepsHoldEachLevelForItsShareOfTheCycle)
{
    DrawFixture f (2, { 0.9f, 0.7f, 0.3f, 0.1f }, 0);   // levels 0.1, 0.3, 0.7, 0.9

    struct Case { float phase; double expected; };

    for (const auto c : { Case { 0.0f, 0.1 }, Case { 0.1f, 0.1 }, Case { 0.3f, 0.3 }, Case { 0.6f, 0.7 },
                          Case { 0.9f, 0.9 }, Case { 0.9999f, 0.9 } })
        EXPECT_NEAR (f.at (c.phase), c.expected, 1e-6) << c.phase;

    // 32 levels: level 17 (0-based 16) holds around phase 16.5 / 32.
    DrawFixture g (2, { 0.0f }, 3);
    modtest::setParameter (g.lfo, "mod1_dlfo_stp17", 0.25f);
    EXPECT_NEAR (g.at (16.5f / 32.0f), 0.75, 1e-6);
    EXPECT_NEAR (g.at (0.6f), 0.5, 1e-6);
}

// Monotone cubic Hermite (Fritsch-Carlson) worked by hand at mid-segments.
TEST (ModulationDrawLFOShapes, SplineThroughItsKnots)
{
    // Levels 0, 1, 1, 0: tangents 3, 0, 0, -3; the flat middle stays at 1.
    DrawFixture f (1, { 1.0f, 0.0f, 0.0f, 1.0f }, 0);

    struct Case { float phase; double expected; double tolerance; };

    // Halfway through a segment the curve is the mean of its ends plus h (m0 - m1) / 8. With h =
    // 1/3 and tangents 3 and 0 that is 0.5 + 0.125 = 0.625.
    for (const auto c : { Case { 0.0f, 0.0, 1e-6 }, Case { 1.0f / 6.0f, 0.625, 2e-4 }, Case { 0.4f, 1.0, 1e-5 },
                          Case { 0.5f, 1.0, 1e-5 }, Case { 0.6f, 1.0, 1e-5 }, Case { 5.0f / 6.0f, 0.625, 2e-4 } })
        EXPECT_NEAR (f.at (c.phase), c.expected, c.tolerance) << c.phase;

    for (int i = 0; i < 256; ++i)
    {
        // The calls to at above have rendered blocks, so the spline table is already built. No
        // tolerance is allowed here: an overshoot would send the control signal out of 0..1.
        const float v = f.lfo.getCycleTable (1).values[(size_t) i];
        EXPECT_GE (v, 0.0f) << i;
        EXPECT_LE (v, 1.0f) << i;
    }

    // Levels 0, 0.05, 1, 1: the first segment's tangents are limited
    // (a = 1, b = 10, s = 101 > 9, tau = 3 / sqrt (101)).
    DrawFixture g (1, { 1.0f, 0.95f, 0.0f, 0.0f }, 0);
    // The slopes are 0.15 and 2.85, so the tangents start as 0.15 and 1.5. Scaled by tau = 0.2985
    // they become 0.0448 and 0.4478, and the middle of the first segment is 0.025 - 0.0168 =
    // 0.0082. The second segment gets 0.525 + 0.0187 = 0.5437.
    EXPECT_NEAR (g.at (1.0f / 6.0f), 0.0082087, 2e-4);
    EXPECT_NEAR (g.at (0.5f), 0.5436569, 2e-4);
    EXPECT_NEAR (g.at (1.0f / 3.0f), 0.05, 2e-3);
}

TEST (ModulationProbLFOChoice, WeightedChoiceOverManyCycles)
{
    struct Case { std::array<float, 8> weights; std::array<double, 8> shares; };

    const std::vector<Case> cases {
        { { 0.3f, 0.0f, 0.1f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }, { 0.75, 0, 0.25, 0, 0, 0, 0, 0 } },
        { { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f }, { 0, 0, 0, 0, 0, 0, 0, 1 } },
        { { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }, { 0.125, 0.125, 0.125, 0.125, 0.125, 0.125, 0.125, 0.125 } },
        { { 0.009f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f }, { 0, 0, 0, 0, 1, 0, 0, 0 } },   // 0.009 weighs 0
    };

    for (size_t n = 0; n < cases.size(); ++n)
    {
        QelModEng_ProbLFO lfo (0);
        ModUnitDisplay display;
        // Each case has its own seed, so the cases do not all judge the same sequence of draws.
        lfo.setRandomSeed (1234 + (int) n);
        modtest::prepare (lfo, 1000.0, 64);
        modtest::setParameter (lfo, "mod1_plfo_rate", 0.95f);   // 13.7 Hz at 1000 Hz: a new cycle in most blocks of 64

        for (int k = 0; k < 8; ++k)
            modtest::setParameter (lfo, "mod1_plfo_wp" + juce::String (k + 1), cases[n].weights[(size_t) k]);

        // 6000 blocks are 384000 samples, or roughly 5250 cycles at 13.7 Hz, enough for shares
        // within 0.03.
        for (int b = 0; b < 6000; ++b)
            modtest::render (lfo, display, 64);

        const auto& counts = EngineTestAccess::waveChoiceCounts (lfo);
        const double total = std::accumulate (counts.begin(), counts.end(), 0.0);
        // Too few cycles would make the shares meaningless, so the test stops here before
        // comparing them.
        ASSERT_GT (total, 4000.0);

        for (int k = 0; k < 8; ++k)
            EXPECT_NEAR (counts[(size_t) k] / total, cases[n].shares[(size_t) k], 0.03) << "case " << n << " wave " << k;
    }
}

TEST (ModulationProbLFOChoice, RandomRateRunsOnAStraightLine)
{
    struct Case { float lo, hi; bool sync; double hz; };

    // The synced row reads the same 0.5 as a tempo division, index 13 or "1/2T", which is 1.5 Hz
    // at 120 bpm. The other rows stay on the line from 0.01 to 20 Hz.
    for (const auto c : { Case { 0.5f, 0.5f, false, 10.005 }, Case { 0.0f, 0.0f, false, 0.01 },
                          Case { 1.0f, 1.0f, false, 20.0 }, Case { 0.5f, 0.5f, true, 1.5 } })
    {
        QelModEng_ProbLFO lfo (0);
        ModUnitDisplay display;
        lfo.setRandomSeed (7);
        modtest::prepare (lfo, 48000.0, 256);
        modtest::setParameter (lfo, "mod1_plfo_sync", c.sync ? 1.0f : 0.0f);
        modtest::setParameter (lfo, "mod1_plfo_raterngmin", c.lo);
        modtest::setParameter (lfo, "mod1_plfo_raterngmax", c.hi);
        modtest::setParameter (lfo, "mod1_plfo_raterngonoff", 1.0f);
        modtest::render (lfo, display, 256);
        EXPECT_NEAR (EngineTestAccess::ramp (lfo).rateHz.getTargetValue(), c.hz, c.hz * 1e-5) << c.lo << " sync " << c.sync;
    }

    // Off again: the fixed rate's curve (0.447 Hz at 0.5).
    QelModEng_ProbLFO lfo (0);
    ModUnitDisplay display;
    modtest::prepare (lfo, 48000.0, 256);
    // The range switch is left alone on this new engine, so the plain rate parameter decides: sqrt
    // (0.01 x 20) = 0.4472 Hz.
    modtest::setParameter (lfo, "mod1_plfo_rate", 0.5f);
    modtest::render (lfo, display, 256);
    EXPECT_NEAR (EngineTestAccess::ramp (lfo).rateHz.getTargetValue(), 0.4472136, 1e-6);
}
