#include "support/ModulationEngineDriver.h"
#include "support/EngineTestAccess.h"

#include "engine/modulation/QelModEng_SAH.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

using modtest::prepare;
using modtest::render;

namespace
{
class ModulationSampleHold : public ::testing::Test
{
protected:
    void set (const juce::String& suffix, float value) { modtest::setParameter (sah, "mod1" + suffix, value); }

    QelModEng_SAH sah { 0 };
    ModUnitDisplay display;
};

TEST_F (ModulationSampleHold, RandomSourceDrawsInTheFirstBlock)
{
    prepare (sah, 48000.0, 256);
    sah.setRandomSeed (7);
    set ("_sah_srcwave", 7.0f);
    render (sah, display, 256);
    EXPECT_EQ (EngineTestAccess::heldRandomValue (sah), juce::Random (7).nextFloat());

    // The destination takes the random value the source left, although the
    // source wraps later (it is slower here).
    EXPECT_EQ (EngineTestAccess::heldValue (sah), EngineTestAccess::heldRandomValue (sah));
}

// Destination at 1/1024 per sample, a 512-sample block starting at phase
// 0.625: it wraps at sample 384 and ends at 0.125, so the new value holds
// from sample 128 (counted from the block start).
TEST_F (ModulationSampleHold, NewValuePlacementCountsFromTheBlockStart)
{
    prepare (sah, 32768.0, 512);
    set ("_sah_srcwave", 2.0f);    // Up: the source value is its phase
    set ("_sah_dstsync", 1.0f);
    set ("_sah_dstrate", 1.0f);    // "1/64" at 120 bpm = 32 Hz
    set ("_sah_srcrate", 0.5f);

    const auto out = render (sah, display, 512, true, 0.0390625f);   // 0.625 of a cycle
    EXPECT_EQ (EngineTestAccess::destinationClock (sah).phase, 0.125f);

    const float sourceInc = EngineTestAccess::sourceClock (sah).increment();
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ (out[(size_t) i], 0.0f) << i;
    for (int i = 128; i < 512; ++i)
        ASSERT_NEAR (out[(size_t) i], 128.0f * sourceInc, 1e-6f) << i;
}

TEST_F (ModulationSampleHold, AtMostOneValuePerBlockAndNoneOnWholeCycles)
{
    prepare (sah, 32768.0, 1024);
    set ("_sah_srcwave", 1.0f);
    set ("_sah_srcrate", 1.0f);
    set ("_sah_dstsync", 1.0f);
    set ("_sah_dstrate", 1.0f);   // exactly one destination cycle per block

    const auto first = render (sah, display, 1024);
    EXPECT_LE (modtest::runsOfEqualValues (first), 2);

    for (int b = 0; b < 3; ++b)
    {
        const auto out = render (sah, display, 1024);
        EXPECT_EQ (modtest::runsOfEqualValues (out), 1);
        EXPECT_EQ (out[0], first.back());
    }
}

TEST_F (ModulationSampleHold, SyncedClocksFollowTheHostAndTheTempo)
{
    prepare (sah, 48000.0, 256);
    set ("_sah_srcsync", 1.0f);
    set ("_sah_srcrate", (14.5f) / 26.9999f);   // "1/4": 2 Hz
    set ("_sah_dstsync", 1.0f);
    set ("_sah_dstrate", (8.5f) / 26.9999f);    // "1/1": 0.5 Hz

    render (sah, display, 256, true, 1.25f);
    EXPECT_FLOAT_EQ (EngineTestAccess::sourceClock (sah).rateHz.getTargetValue(), 2.0f);
    EXPECT_NEAR (EngineTestAccess::sourceClock (sah).phase, 0.25f + 256.0f * 2.0f / 48000.0f, 1e-5f);
    EXPECT_NEAR (EngineTestAccess::destinationClock (sah).phase, 1.25f / 4.0f + 256.0f * 0.5f / 48000.0f, 1e-5f);

    sah.setBpm (90.0f);
    render (sah, display, 256, true, 0.0f);
    EXPECT_FLOAT_EQ (EngineTestAccess::sourceClock (sah).rateHz.getTargetValue(), 1.5f);
    EXPECT_FLOAT_EQ (EngineTestAccess::destinationClock (sah).rateHz.getTargetValue(), 0.375f);

    // Free running: the two curves.
    set ("_sah_srcsync", 0.0f);
    set ("_sah_dstsync", 0.0f);
    set ("_sah_srcrate", 1.0f);
    set ("_sah_dstrate", 1.0f);
    render (sah, display, 256);
    EXPECT_NEAR (EngineTestAccess::sourceClock (sah).rateHz.getTargetValue(), 20.0f, 1e-4f);
    EXPECT_NEAR (EngineTestAccess::destinationClock (sah).rateHz.getTargetValue(), 25.0f, 1e-4f);
    set ("_sah_dstrate", 0.0f);
    render (sah, display, 256);
    EXPECT_NEAR (EngineTestAccess::destinationClock (sah).rateHz.getTargetValue(), 0.1f, 1e-6f);
}

TEST_F (ModulationSampleHold, SmoothingGlidesAndItsStateSurvivesResets)
{
    EXPECT_NEAR (QelModEng_SAH::smoothingCutoffHz (0.0f), 30.0f, 1e-5f);
    EXPECT_NEAR (QelModEng_SAH::smoothingCutoffHz (1.0f), 0.3f, 1e-6f);

    prepare (sah, 32768.0, 1024);
    set ("_sah_srcwave", 2.0f);
    set ("_sah_dstsync", 1.0f);
    set ("_sah_dstrate", 1.0f);

    // Smoothing 0: the held steps pass unchanged.
    set ("_sah_dstsmth", 0.0f);
    const auto raw = render (sah, display, 1024, true, 0.0390625f);
    EXPECT_LE (modtest::runsOfEqualValues (raw), 2);

    set ("_sah_dstsmth", 0.5f);
    EXPECT_FLOAT_EQ (EngineTestAccess::filterCoefficient (sah), QelModEng_SAH::smoothingCoefficient (QelModEng_SAH::smoothingCutoffHz (0.0f), 32768.0f));
    const auto smooth = render (sah, display, 1024);
    EXPECT_FLOAT_EQ (EngineTestAccess::filterCoefficient (sah), QelModEng_SAH::smoothingCoefficient (QelModEng_SAH::smoothingCutoffHz (0.5f), 32768.0f));
    EXPECT_GT (modtest::runsOfEqualValues (smooth), 100);
    EXPECT_LT (smooth[0], raw.back());

    sah.resetPhase();
    const auto after = render (sah, display, 1024);
    EXPECT_NEAR (after[0], smooth.back(), 0.01f);   // glides on from where it was
}

TEST_F (ModulationSampleHold, DisplayCarriesATinyRandomAddition)
{
    prepare (sah, 48000.0, 256);
    set ("_sah_srcwave", 7.0f);
    double previous = -1.0;

    for (int i = 0; i < 3; ++i)
    {
        sah.requestDisplay();
        const auto out = render (sah, display, 256);
        EXPECT_TRUE (display.holdOutputValid.load());
        EXPECT_GE (display.holdOutput.load(), out.back());
        EXPECT_LE (display.holdOutput.load(), out.back() + 0.0001f);
        EXPECT_EQ (display.level.load(), (double) EngineTestAccess::heldRandomValue (sah));
        EXPECT_NE ((double) display.holdOutput.load(), previous);
        previous = display.holdOutput.load();
    }
}
} // namespace

//==============================================================================
// Engine behaviour checked against values worked out by hand from the
// engines' definitions: rates, phase sync, drawn tables, weighted choice,
// step order and swing, held values.

// Destination clock at 1/1024 per sample (32 Hz at 32768 Hz), block of 512
// from phase 0.625: it wraps at sample 384 and ends at 0.125, so the new
// value holds from k = 128, counted from the block start.
TEST (ModulationSampleHoldTiming, NewValueTakesHoldKSamplesIntoTheBlock)
{
    QelModEng_SAH sah (0);
    ModUnitDisplay display;
    modtest::prepare (sah, 32768.0, 1024);
    modtest::setParameter (sah, "mod1_sah_srcwave", 2.0f);            // Up
    modtest::setParameter (sah, "mod1_sah_srcsync", 1.0f);
    modtest::setParameter (sah, "mod1_sah_srcrate", modtest::divisionValue (8));   // "1/1": 0.5 Hz
    modtest::setParameter (sah, "mod1_sah_dstsync", 1.0f);
    modtest::setParameter (sah, "mod1_sah_dstrate", modtest::divisionValue (26));  // "1/64": 32 Hz

    auto out = modtest::render (sah, display, 640);
    EXPECT_NEAR (EngineTestAccess::destinationClock (sah).rateHz.getTargetValue(), 32.0, 1e-5);
    EXPECT_NEAR (EngineTestAccess::destinationClock (sah).phase, 0.625, 1e-6);

    // The first block wrapped too (the previous phase starts at 1): k = 640 -> 639.
    EXPECT_EQ (out[638], 0.0f);
    EXPECT_NEAR (out[639], 639.0 * 0.5 / 32768.0, 1e-6);

    out = modtest::render (sah, display, 512);
    const float old = out[0];
    EXPECT_NEAR (old, 639.0 * 0.5 / 32768.0, 1e-6);
    EXPECT_EQ (out[127], old);
    EXPECT_NEAR (out[128], (640.0 + 128.0) * 0.5 / 32768.0, 1e-6);
    EXPECT_EQ (out[511], out[128]);
    EXPECT_NEAR (EngineTestAccess::destinationClock (sah).phase, 0.125, 1e-6);

    // Exactly one cycle per block afterwards: never below the previous phase, no new value.
    QelModEng_SAH whole (0);
    modtest::prepare (whole, 32768.0, 1024);
    modtest::setParameter (whole, "mod1_sah_srcwave", 2.0f);
    modtest::setParameter (whole, "mod1_sah_srcph", 0.3f);
    modtest::setParameter (whole, "mod1_sah_dstsync", 1.0f);
    modtest::setParameter (whole, "mod1_sah_dstrate", modtest::divisionValue (26));
    modtest::render (whole, display, 1024);
    EXPECT_NEAR (EngineTestAccess::heldValue (whole), 0.3, 1e-6);
    modtest::render (whole, display, 1024);
    EXPECT_NEAR (EngineTestAccess::heldValue (whole), 0.3, 1e-6);
}

TEST (ModulationSampleHoldTiming, RatesAndSmoothing)
{
    struct RateCase { float value; double source, destination; };

    for (const auto c : { RateCase { 0.0f, 0.01, 0.1 }, RateCase { 0.5f, 0.4472136, 1.5811388 },
                          RateCase { 1.0f, 20.0, 25.0 } })
    {
        QelModEng_SAH sah (1);
        ModUnitDisplay display;
        modtest::prepare (sah, 48000.0, 64);
        modtest::setParameter (sah, "mod2_sah_srcrate", c.value);
        modtest::setParameter (sah, "mod2_sah_dstrate", c.value);
        modtest::render (sah, display, 64);
        EXPECT_NEAR (EngineTestAccess::sourceClock (sah).rateHz.getTargetValue(), c.source, c.source * 2e-6) << c.value;
        EXPECT_NEAR (EngineTestAccess::destinationClock (sah).rateHz.getTargetValue(), c.destination, c.destination * 2e-6) << c.value;
    }

    // Cutoff (1 - v^0.2) x 29.7 + 0.3 Hz; G = tan (pi fc / fs) / (1 + tan (pi fc / fs)).
    struct SmoothCase { float value; double cutoff, coefficient; };

    for (const auto c : { SmoothCase { 1.0f, 0.3, 1.96345686e-5 }, SmoothCase { 0.5f, 4.1446483, 2.71193036e-4 },
                          SmoothCase { 0.0f, 30.0, 1.95965016e-3 } })
    {
        EXPECT_NEAR (QelModEng_SAH::smoothingCutoffHz (c.value), c.cutoff, c.cutoff * 1e-5);

        QelModEng_SAH sah (0);
        ModUnitDisplay display;
        modtest::prepare (sah, 48000.0, 64);
        modtest::setParameter (sah, "mod1_sah_dstsmth", c.value);
        modtest::render (sah, display, 64);
        EXPECT_NEAR (EngineTestAccess::filterCoefficient (sah), c.coefficient, c.coefficient * 1e-4) << c.value;
    }
}

// A synced sample-and-hold takes the new tempo's rates at once.
TEST (ModulationSampleHoldTiming, SyncedRatesFollowATempoChange)
{
    QelModEng_SAH sah (0);
    ModUnitDisplay display;
    modtest::prepare (sah, 48000.0, 64);
    modtest::setParameter (sah, "mod1_sah_srcsync", 1.0f);
    modtest::setParameter (sah, "mod1_sah_srcrate", modtest::divisionValue (14));   // "1/4"
    modtest::setParameter (sah, "mod1_sah_dstsync", 1.0f);
    modtest::setParameter (sah, "mod1_sah_dstrate", modtest::divisionValue (17));   // "1/8"
    modtest::render (sah, display, 64);
    EXPECT_NEAR (EngineTestAccess::sourceClock (sah).rateHz.getTargetValue(), 2.0, 1e-6);
    EXPECT_NEAR (EngineTestAccess::destinationClock (sah).rateHz.getTargetValue(), 4.0, 1e-6);

    sah.setBpm (150.0f);
    modtest::render (sah, display, 64);
    EXPECT_NEAR (EngineTestAccess::sourceClock (sah).rateHz.getTargetValue(), 2.5, 1e-6);
    EXPECT_NEAR (EngineTestAccess::destinationClock (sah).rateHz.getTargetValue(), 5.0, 1e-6);
}
