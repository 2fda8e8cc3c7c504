#include "modulation_test_support.h"

#include "engine/modulation/QelModEng_StepLFO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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

    void set (const juce::String& suffix, float value) { lfo.setEngineParameter ("mod1" + suffix, value); }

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
    EXPECT_FLOAT_EQ (lfo.getStepRate(), (float) (2.0 * 1.0000100135803223));   // speed 9 at 120 bpm
    EXPECT_FLOAT_EQ (lfo.getStepClock().rateHz.getTargetValue(), 0.125f);

    struct Case { int speed; float stepsPerSecond; };
    for (auto c : { Case { 0, 16.0f }, Case { 1, 12.0f }, Case { 2, 16.0f * 0.67f }, Case { 7, 3.0f },
                    Case { 8, 4.0f * 0.67f }, Case { 15, 0.5f }, Case { 24, 0.015625f } })
    {
        set ("_slfo_spd", (float) c.speed);
        render (lfo, display, blockSize, true, 0.0f);
        EXPECT_FLOAT_EQ (lfo.getStepClock().rateHz.getTargetValue(), c.stepsPerSecond * 0.0625f) << c.speed;
        EXPECT_FLOAT_EQ (lfo.getStepRate(), (float) ((double) c.stepsPerSecond * 1.0000100135803223)) << c.speed;
    }

    EXPECT_EQ (QelModEng_StepLFO::speedRow (2).factor, 0.67f);
    EXPECT_NE (QelModEng_StepLFO::speedRow (2).factor, 0.666667f);
    EXPECT_FLOAT_EQ (QelModEng_StepLFO::rowRateHz (QelModEng_StepLFO::modeOneRateRow (3), 120.0f), 32.0f * 0.67f);
    EXPECT_FLOAT_EQ (QelModEng_StepLFO::rowRateHz (QelModEng_StepLFO::modeOneRateRow (25), 120.0f), 0.125f);

    // A tempo change takes effect at once.
    set ("_slfo_spd", 9.0f);
    lfo.setBpm (60.0f);
    render (lfo, display, blockSize, true, 0.0f);
    EXPECT_FLOAT_EQ (lfo.getStepClock().rateHz.getTargetValue(), 1.0f * 0.0625f);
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
    EXPECT_EQ (lfo.getCurrentStep(), 5);

    for (int beat = 1; beat < 3; ++beat)
    {
        const size_t boundary = (size_t) beat * 24000 + 1;   // a fraction of a sample after the beat
        EXPECT_GT (samples[boundary - 3], 0.99f) << beat;
        EXPECT_NEAR (samples[boundary], 0.0f, 1e-6f) << beat;
        EXPECT_NEAR (samples[boundary + 1200], 1200.0f * lfo.getStepRate() / 48000.0f, 1e-4f) << beat;
    }
}

TEST_F (ModulationStepLFO, BothRateModes)
{
    set ("_slfo_m1_r1", 13.0f);   // "1/4": 2 Hz at 120 bpm
    render (lfo, display, blockSize, true, 0.0f);
    EXPECT_EQ (lfo.getCurrentStep(), 0);
    EXPECT_FLOAT_EQ (lfo.getShapeClock().rateHz.getTargetValue(), 2.0f);

    set ("_slfo_m1_r1", 15.0f);   // "1/4 dotted"
    render (lfo, display, blockSize, true, 0.01f);
    EXPECT_FLOAT_EQ (lfo.getShapeClock().rateHz.getTargetValue(), 2.0f * 0.67f);

    lfo.setBpm (60.0f);           // mode-1 rates follow the tempo at once
    render (lfo, display, blockSize, true, 0.02f);
    EXPECT_FLOAT_EQ (lfo.getShapeClock().rateHz.getTargetValue(), 0.67f);
    lfo.setBpm (120.0f);

    set ("_slfo_m1_r1", 0.0f);    // no rate of its own: the step rate
    render (lfo, display, blockSize, true, 0.03f);
    EXPECT_FLOAT_EQ (lfo.getShapeClock().rateHz.getTargetValue(), lfo.getStepRate());

    set ("_slfo_stepratemode", 1.0f);
    struct Case { float parameter, factor; };
    for (auto c : { Case { 1.0f, 20.0f }, Case { 0.75f, 10.5f }, Case { 0.5f, 1.0f }, Case { 0.25f, 0.55f }, Case { 0.0f, 0.1f } })
    {
        set ("_slfo_m2_r1", c.parameter);
        render (lfo, display, blockSize, true, 0.04f);
        EXPECT_FLOAT_EQ (lfo.getShapeClock().rateHz.getTargetValue(), c.factor * lfo.getStepRate()) << c.parameter;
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
    slow.setEngineParameter ("mod2_slfo_spd", 24.0f);
    slow.setEngineParameter ("mod2_slfo_w1", 12.0f);
    slow.setEngineParameter ("mod2_slfo_vl1", 1.0f);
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
