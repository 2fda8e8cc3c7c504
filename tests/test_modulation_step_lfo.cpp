#include "support/ModulationEngineDriver.h"

#include "engine/modulation/QelModEng_StepLFO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>
#include "support/EngineTestAccess.h"

using modtest::prepare;
using modtest::render;

namespace
{
class ModulationStepLFO : public ::testing::Test
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 480;

    void SetUp() override
    {
        prepare (lfo, sampleRate, blockSize);
        lfo.resetPhase();
    }

    void set (const juce::String& suffix, float value) { modtest::setParameter (lfo, "mod1" + suffix, value); }

    void setStep (int step, int wave, float value, bool on = true)
    {
        const juce::String n (step + 1);
        set ("_slfo_w" + n, (float) wave);
        set ("_slfo_vl" + n, value);
        set ("_slfo_on" + n, on ? 1.0f : 0.0f);
    }

    // Plays consecutive blocks from a host position; returns the steps in the
    // order the engine published them.
    std::vector<int> playSteps (double startPpq, int numBlocks, double bpm = 120.0)
    {
        std::vector<int> published;
        const double samplesPerBeat = sampleRate * 60.0 / bpm;

        for (int b = 0; b < numBlocks; ++b)
        {
            const auto serial = display.serial.load();
            output = render (lfo, display, blockSize, true, (float) (startPpq + b * blockSize / samplesPerBeat));

            if (display.serial.load() != serial)
                published.push_back (display.step.load());
        }

        return published;
    }

    // Plays consecutive blocks and returns every output sample.
    std::vector<float> playSamples (double startPpq, int numBlocks, int size)
    {
        std::vector<float> all;
        const double samplesPerBeat = sampleRate * 60.0 / 120.0;

        for (int b = 0; b < numBlocks; ++b)
        {
            const auto out = render (lfo, display, size, true, (float) (startPpq + (double) b * size / samplesPerBeat));
            all.insert (all.end(), out.begin(), out.end());
        }

        return all;
    }

    QelModEng_StepLFO lfo { 0 };
    ModUnitDisplay display;
    std::vector<float> output;
};

TEST_F (ModulationStepLFO, StoppedTransportWritesAndPublishesNothing)
{
    const auto serial = display.serial.load();
    const auto out = render (lfo, display, blockSize, false, 0.0f, 0.123f);

    for (float v : out)
        ASSERT_EQ (v, 0.123f);

    EXPECT_EQ (display.serial.load(), serial);
}

TEST_F (ModulationStepLFO, SpeedTableRatesWithTripletAndDottedFactors)
{
    render (lfo, display, blockSize, true, 0.0f);
    EXPECT_FLOAT_EQ (EngineTestAccess::stepRate (lfo), (float) (2.0 * 1.0000100135803223));   // speed 9 at 120 bpm
    EXPECT_FLOAT_EQ (EngineTestAccess::stepClock (lfo).rateHz.getTargetValue(), 0.125f);

    struct Case { int speed; float stepsPerSecond; };
    for (auto c : { Case { 0, 16.0f }, Case { 1, 12.0f }, Case { 2, 16.0f * 0.67f }, Case { 7, 3.0f },
                    Case { 8, 4.0f * 0.67f }, Case { 15, 0.5f }, Case { 24, 0.015625f } })
    {
        set ("_slfo_spd", (float) c.speed);
        render (lfo, display, blockSize, true, 0.0f);
        EXPECT_FLOAT_EQ (EngineTestAccess::stepClock (lfo).rateHz.getTargetValue(), c.stepsPerSecond * 0.0625f) << c.speed;
        EXPECT_FLOAT_EQ (EngineTestAccess::stepRate (lfo), (float) ((double) c.stepsPerSecond * 1.0000100135803223)) << c.speed;
    }

    EXPECT_EQ (QelModEng_StepLFO::speedRow (2).factor, 0.67f);
    EXPECT_NE (QelModEng_StepLFO::speedRow (2).factor, 0.666667f);
    EXPECT_FLOAT_EQ (QelModEng_StepLFO::rowRateHz (QelModEng_StepLFO::modeOneRateRow (3), 120.0f), 32.0f * 0.67f);
    EXPECT_FLOAT_EQ (QelModEng_StepLFO::rowRateHz (QelModEng_StepLFO::modeOneRateRow (25), 120.0f), 0.125f);

    // A tempo change takes effect at once.
    set ("_slfo_spd", 9.0f);
    lfo.setBpm (60.0f);
    render (lfo, display, blockSize, true, 0.0f);
    EXPECT_FLOAT_EQ (EngineTestAccess::stepClock (lfo).rateHz.getTargetValue(), 1.0f * 0.0625f);
}

TEST_F (ModulationStepLFO, WindowPlaysForwardAndWraps)
{
    set ("_slfo_start", 12.0f);
    set ("_slfo_size", 7.0f);

    // Speed 9: one step per beat, 50 blocks a beat.
    const auto steps = playSteps (0.0, 50 * 18);
    const std::vector<int> expected { 12, 13, 14, 15, 0, 1, 2, 3, 12, 13, 14, 15, 0, 1, 2, 3, 12, 13 };
    EXPECT_EQ (steps, expected);
}

TEST_F (ModulationStepLFO, RelocationEntersTheWindowAtTheHostPosition)
{
    set ("_slfo_start", 12.0f);
    set ("_slfo_size", 7.0f);

    playSteps (0.0, 10);
    lfo.resetPhase();   // transport start
    auto steps = playSteps (5.5, 1);
    ASSERT_EQ (steps.size(), 1u);
    EXPECT_EQ (steps[0], 1);   // 12 + (5 mod 8) = 17, step 1

    // After a reset the first block publishes even when the step is the same.
    lfo.resetPhase();
    steps = playSteps (5.5, 1);
    ASSERT_EQ (steps.size(), 1u);
    EXPECT_EQ (steps[0], 1);
    EXPECT_TRUE (playSteps (5.52, 1).empty());
}

TEST_F (ModulationStepLFO, ShapesScaleSwitchOffAndRestartAtEachStep)
{
    for (int s = 0; s < 16; ++s)
        setStep (s, 4, 0.5f);   // Up at half height
    setStep (1, 12, 1.0f, false);  // step 2 switched off

    const auto samples = playSamples (0.0, 100, blockSize);   // two beats: steps 0 and 1

    // Step 0 ramps up at the step rate, one cycle a hair longer than the step.
    EXPECT_NEAR (samples[0], 0.0f, 1e-6f);
    EXPECT_NEAR (samples[12000], 0.5f * 0.5f, 1e-3f);
    EXPECT_NEAR (samples[23999], 0.5f * (23999.0f / 24000.0f), 1e-3f);

    // The step clock's 15.9999 scale lets step 1 begin a fraction of a sample
    // after its beat, so at sample 24001.
    for (size_t i = 24001; i < 48000; ++i)
        ASSERT_EQ (samples[i], 0.0f) << i;
}

TEST_F (ModulationStepLFO, SizeZeroPlaysTheStartStepAndRestartsItsShape)
{
    set ("_slfo_start", 5.0f);
    set ("_slfo_size", 0.0f);
    setStep (5, 4, 1.0f);

    const auto samples = playSamples (0.0, 150, blockSize);
    EXPECT_EQ (EngineTestAccess::currentStep (lfo), 5);

    for (int beat = 1; beat < 3; ++beat)
    {
        const size_t boundary = (size_t) beat * 24000 + 1;   // a fraction of a sample after the beat
        EXPECT_GT (samples[boundary - 3], 0.99f) << beat;
        EXPECT_NEAR (samples[boundary], 0.0f, 1e-6f) << beat;
        EXPECT_NEAR (samples[boundary + 1200], 1200.0f * EngineTestAccess::stepRate (lfo) / 48000.0f, 1e-4f) << beat;
    }
}

TEST_F (ModulationStepLFO, BothRateModes)
{
    set ("_slfo_m1_r1", 13.0f);   // "1/4": 2 Hz at 120 bpm
    render (lfo, display, blockSize, true, 0.0f);
    EXPECT_EQ (EngineTestAccess::currentStep (lfo), 0);
    EXPECT_FLOAT_EQ (EngineTestAccess::shapeClock (lfo).rateHz.getTargetValue(), 2.0f);

    set ("_slfo_m1_r1", 15.0f);   // "1/4 dotted"
    render (lfo, display, blockSize, true, 0.01f);
    EXPECT_FLOAT_EQ (EngineTestAccess::shapeClock (lfo).rateHz.getTargetValue(), 2.0f * 0.67f);

    lfo.setBpm (60.0f);           // mode-1 rates follow the tempo at once
    render (lfo, display, blockSize, true, 0.02f);
    EXPECT_FLOAT_EQ (EngineTestAccess::shapeClock (lfo).rateHz.getTargetValue(), 0.67f);
    lfo.setBpm (120.0f);

    set ("_slfo_m1_r1", 0.0f);    // no rate of its own: the step rate
    render (lfo, display, blockSize, true, 0.03f);
    EXPECT_FLOAT_EQ (EngineTestAccess::shapeClock (lfo).rateHz.getTargetValue(), EngineTestAccess::stepRate (lfo));

    set ("_slfo_stepratemode", 1.0f);
    struct Case { float parameter, factor; };
    for (auto c : { Case { 1.0f, 20.0f }, Case { 0.75f, 10.5f }, Case { 0.5f, 1.0f }, Case { 0.25f, 0.55f }, Case { 0.0f, 0.1f } })
    {
        set ("_slfo_m2_r1", c.parameter);
        render (lfo, display, blockSize, true, 0.04f);
        EXPECT_FLOAT_EQ (EngineTestAccess::shapeClock (lfo).rateHz.getTargetValue(), c.factor * EngineTestAccess::stepRate (lfo)) << c.parameter;
    }
}

TEST_F (ModulationStepLFO, SwingLengthensEvenStepsAndShortensOddOnes)
{
    setStep (0, 12, 0.2f);   // Bias: a constant level per step
    setStep (1, 12, 0.8f);

    auto lengthOfFirstStep = [this]
    {
        lfo.resetPhase();
        const auto samples = playSamples (0.0, 3000, 32);   // two beats
        // Step 0's samples. (The backward search of the first block walks with
        // the unswung increment, so a few samples at its start may still carry
        // the step that played before the reset.)
        const auto n = std::count_if (samples.begin(), samples.end(), [] (float v) { return std::abs (v - 0.2f) < 1e-6f; });
        return (double) n / 48000.0;   // share of the pair
    };

    EXPECT_NEAR (lengthOfFirstStep(), 0.5, 0.001);

    set ("_slfo_swg", 1.0f);          // factor 1.8: 90 % / 10 % (through the 128-point map)
    EXPECT_NEAR (lengthOfFirstStep(), 0.9, 0.02);
    EXPECT_NEAR (lfo.getSwingMap().values[127], 1.0f, 1e-6f);

    set ("_slfo_swg", 0.01f);         // just above 0: the factor jumps to about 1.05
    EXPECT_NEAR (lengthOfFirstStep(), 0.5 * (0.505f * 1.5f + 0.3f), 0.01);
}

TEST_F (ModulationStepLFO, SlowClocksAtHighRatesFindTheStepStartWithinTheBlock)
{
    // 32 bars per step at 10 bpm and 384 kHz: a per-sample increment far below
    // the phase's resolution. The first block must still finish.
    QelModEng_StepLFO slow (1);
    prepare (slow, 384000.0, 4096);
    slow.setBpm (10.0f);
    modtest::setParameter (slow, "mod2_slfo_spd", 24.0f);
    modtest::setParameter (slow, "mod2_slfo_w1", 12.0f);
    modtest::setParameter (slow, "mod2_slfo_vl1", 1.0f);
    slow.resetPhase();

    for (float ppq : { 0.0f, 1000.3f, 2047.9f, 100000.0f })
    {
        slow.resetPhase();
        const auto out = render (slow, display, 4096, true, ppq);
        for (float v : out)
            ASSERT_TRUE (std::isfinite (v));
    }
}

TEST_F (ModulationStepLFO, ParameterIdsAndIgnoredOnes)
{
    EXPECT_EQ (lfo.getParameterIds().joinIntoString (","),
               "mod1_slfo_spd,mod1_slfo_start,mod1_slfo_size,mod1_slfo_stepratemode,mod1_slfo_swg");

    // The step locks and the editor's wave choice change nothing here.
    setStep (0, 12, 0.4f);
    set ("_slfo_lk1", 1.0f);
    set ("_slfo_wave", 3.0f);
    const auto out = render (lfo, display, blockSize, true, 0.0f);
    EXPECT_NEAR (out[10], 0.4f, 1e-6f);
}
} // namespace

//==============================================================================
// Engine behaviour checked against values worked out by hand from the
// engines' definitions: rates, phase sync, drawn tables, weighted choice,
// step order and swing, held values.

namespace
{
struct StepFixture
{
    StepFixture (int blockSize = 480) : size (blockSize)
    {
        modtest::prepare (lfo, 48000.0, blockSize);
        lfo.resetPhase();

        // Bias shapes with values that name their step.
        for (int n = 0; n < 16; ++n)
        {
            set ("_slfo_w" + juce::String (n + 1), 12.0f);
            set ("_slfo_vl" + juce::String (n + 1), valueOf (n));
        }
    }

    static float valueOf (int step) { return ((float) step + 1.0f) / 32.0f; }

    void set (const juce::String& suffix, float value) { modtest::setParameter (lfo, "mod1" + suffix, value); }

    // Renders the block that starts at a host position.
    std::vector<float> blockAt (double ppq)
    {
        return modtest::render (lfo, display, size, true, (float) ppq);
    }

    // Steps in play order over consecutive blocks.
    std::vector<int> stepsFrom (double ppq, int numBlocks)
    {
        std::vector<int> steps;

        for (int b = 0; b < numBlocks; ++b)
        {
            blockAt (ppq + (double) b * size / 24000.0);

            if (steps.empty() || steps.back() != EngineTestAccess::currentStep (lfo))
                steps.push_back (EngineTestAccess::currentStep (lfo));
        }

        return steps;
    }

    QelModEng_StepLFO lfo { 0 };
    ModUnitDisplay display;
    int size;
};
} // namespace

// Steps per second = steps per bar / (240 / bpm) x factor; dotted 0.67 exactly.
TEST (ModulationStepLFOTiming, SpeedRowsAtTwoTempos)
{
    const double stepsPerBar[25] { 32, 16, 32, 16, 8, 16, 8, 4, 8, 4, 2, 4, 2, 1, 2, 1, 0.5, 1, 0.5, 0.25, 0.5, 0.25,
                                   0.125, 0.0625, 0.03125 };
    const double factors[25] { 1, 1.5, 0.67, 1, 1.5, 0.67, 1, 1.5, 0.67, 1, 1.5, 0.67, 1, 1.5, 0.67, 1, 1.5, 0.67, 1,
                               1.5, 0.67, 1, 1, 1, 1 };

    for (double bpm : { 120.0, 75.0 })
    {
        StepFixture f;
        f.lfo.setBpm ((float) bpm);

        for (int row = 0; row < 25; ++row)
        {
            f.set ("_slfo_spd", (float) row);
            f.blockAt (0.0);
            const double steps = stepsPerBar[row] / (240.0 / bpm) * factors[row];
            EXPECT_NEAR (EngineTestAccess::stepRate (f.lfo), steps * 1.0000100135803223, steps * 1e-6) << "row " << row << " at " << bpm;
            EXPECT_NEAR (EngineTestAccess::stepClock (f.lfo).rateHz.getTargetValue(), steps / 16.0, steps * 1e-7) << "row " << row;
        }
    }

    StepFixture f;
    f.set ("_slfo_spd", 9.0f);
    f.blockAt (0.0);
    EXPECT_NEAR (EngineTestAccess::stepClock (f.lfo).rateHz.getTargetValue(), 0.125, 1e-7);
    EXPECT_NEAR (EngineTestAccess::stepRate (f.lfo), 2.00002, 1e-5);
}

TEST (ModulationStepLFOTiming, ShapeRatesOfBothModes)
{
    // Mode 1: rate row i of (cycles per bar, factor), at 120 bpm (2 s per bar).
    const double cyclesPerBar[26] { 0, 64, 32, 64, 32, 16, 32, 16, 8, 16, 8, 4, 8, 4, 2, 4, 2, 1, 2, 1, 0.5, 1, 0.5,
                                    0.25, 0.5, 0.25 };
    const double factors[26] { 0, 1, 1.5, 0.67, 1, 1.5, 0.67, 1, 1.5, 0.67, 1, 1.5, 0.67, 1, 1.5, 0.67, 1, 1.5,
                               0.67, 1, 1.5, 0.67, 1, 1.5, 0.67, 1 };

    StepFixture f;
    f.set ("_slfo_spd", 9.0f);
    f.set ("_slfo_stepratemode", 0.0f);

    for (int row = 0; row < 26; ++row)
    {
        f.set ("_slfo_m1_r1", (float) row);
        f.blockAt (0.1);   // step 0 plays
        const double expected = row == 0 ? 2.0 * 1.0000100135803223 : cyclesPerBar[row] / 2.0 * factors[row];
        EXPECT_NEAR (EngineTestAccess::shapeClock (f.lfo).rateHz.getTargetValue(), expected, expected * 1e-6) << "row " << row;
    }

    // Mode 2: a multiple of the step rate.
    struct Case { float value; double factor; };
    f.set ("_slfo_stepratemode", 1.0f);

    for (const auto c : { Case { 0.0f, 0.1 }, Case { 0.25f, 0.55 }, Case { 0.5f, 1.0 }, Case { 0.75f, 10.5 },
                          Case { 1.0f, 20.0 } })
    {
        EXPECT_NEAR (QelModEng_StepLFO::modeTwoFactor (c.value), c.factor, 1e-5);
        f.set ("_slfo_m2_r1", c.value);
        f.blockAt (0.1);
        EXPECT_NEAR (EngineTestAccess::shapeClock (f.lfo).rateHz.getTargetValue(), c.factor * 2.00002, c.factor * 2e-5) << c.value;
    }
}

TEST (ModulationStepLFOTiming, WindowOrderAndMidBarEntry)
{
    struct Case { int start, size; double fromPpq; std::vector<int> expected; };

    const std::vector<Case> cases {
        { 12, 7, 0.0, { 12, 13, 14, 15, 0, 1, 2, 3, 12, 13 } },
        { 0, 15, 0.0, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 } },
        { 2, 3, 5.0, { 3, 4, 5, 2, 3, 4 } },    // 5 mod 4 = 1: enters at start + 1
        { 7, 0, 0.0, { 7 } },                   // one step plays continuously
    };

    for (const auto& c : cases)
    {
        StepFixture f;
        f.set ("_slfo_spd", 9.0f);   // a quarter note per step at 120
        f.set ("_slfo_start", (float) c.start);
        f.set ("_slfo_size", (float) c.size);
        const int blocksPerStep = 24000 / f.size;
        const auto steps = f.stepsFrom (c.fromPpq, blocksPerStep * (int) c.expected.size() - 1);
        EXPECT_EQ (steps, c.expected) << "start " << c.start << " size " << c.size;
    }
}

// Bias shapes show the step's value; a switched-off step gives 0; a step that
// begins inside a block takes over at its first sample.
TEST (ModulationStepLFOTiming, OutputAndTheSampleWhereAStepBegins)
{
    StepFixture f (4800);
    f.set ("_slfo_spd", 9.0f);
    f.set ("_slfo_on2", 0.0f);

    auto out = f.blockAt (0.0);
    EXPECT_NEAR (out[0], StepFixture::valueOf (0), 1e-6);
    EXPECT_NEAR (out[4799], StepFixture::valueOf (0), 1e-6);

    // From ppq 0.9 (sample 21600), step 1 begins 2400 samples into the block: it is off.
    f.lfo.resetPhase();
    out = f.blockAt (0.9);
    EXPECT_NEAR (out[2390], StepFixture::valueOf (0), 1e-6);
    EXPECT_EQ (out[2410], 0.0f);
    EXPECT_EQ (out[4799], 0.0f);

    // Step 2 begins at ppq 2 (sample 48000): from ppq 1.95 it starts at sample 1200.
    out = f.blockAt (1.95);
    EXPECT_EQ (out[1190], 0.0f);
    EXPECT_NEAR (out[1210], StepFixture::valueOf (2), 1e-6);
}

// "_slfo_swg" 1: factor 1.8, so an even step lasts about 90 % of its pair and
// the odd step after it about 10 %.
TEST (ModulationStepLFOTiming, SwingLengthensEvenSteps)
{
    StepFixture f (240);
    f.set ("_slfo_spd", 9.0f);
    f.set ("_slfo_swg", 1.0f);

    struct Case { double ppq; int step; };

    for (const auto c : { Case { 0.5, 0 }, Case { 1.5, 0 }, Case { 1.7, 0 }, Case { 1.85, 1 }, Case { 1.95, 1 },
                          Case { 2.1, 2 }, Case { 3.6, 2 }, Case { 3.9, 3 }, Case { 4.3, 4 } })
    {
        f.lfo.resetPhase();
        f.blockAt (c.ppq - 240.0 / 24000.0);
        f.blockAt (c.ppq);
        EXPECT_EQ (EngineTestAccess::currentStep (f.lfo), c.step) << c.ppq;
    }

    // No swing at 0: the steps change on the quarter notes.
    StepFixture g (240);
    g.set ("_slfo_spd", 9.0f);
    g.set ("_slfo_swg", 0.0f);

    for (const auto c : { Case { 0.95, 0 }, Case { 1.05, 1 }, Case { 1.95, 1 }, Case { 2.05, 2 } })
    {
        g.lfo.resetPhase();
        g.blockAt (c.ppq);
        EXPECT_EQ (EngineTestAccess::currentStep (g.lfo), c.step) << c.ppq;
    }
}

TEST (ModulationStepLFOTiming, IdleWhileStoppedAndPublishesOnStart)
{
    StepFixture f;
    const auto serial = f.display.serial.load();
    const auto out = modtest::render (f.lfo, f.display, f.size, false, 3.0f, 0.123f);

    for (float v : out)
        ASSERT_EQ (v, 0.123f);

    EXPECT_EQ (f.display.serial.load(), serial);

    // The first block after a reset publishes its step even if it did not change.
    f.set ("_slfo_spd", 9.0f);
    f.blockAt (0.1);
    EXPECT_EQ (f.display.step.load(), 0);
    f.lfo.resetPhase();
    const auto before = f.display.serial.load();
    f.blockAt (0.2);
    EXPECT_NE (f.display.serial.load(), before);
    EXPECT_EQ (f.display.step.load(), 0);
}
