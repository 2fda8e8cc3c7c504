#include "support/EngineRig.h"

#include <cmath>
#include <set>
#include "support/EngineTestAccess.h"

namespace
{
    std::vector<juce::int64> noteOnTimes (const RowRig& rig)
    {
        std::vector<juce::int64> times;
        for (auto& e : rig.noteOns())
            times.push_back (e.time);
        return times;
    }

    // Plays SEQ2 alone (SEQ1 off) and returns the step of every new value: step
    // s holds the value s / 15.
    std::vector<int> valueRowSteps (RowRig& rig, int count)
    {
        rig.set ("seqrow1_onoff", 0.0f);
        rig.set ("seq2set_tar_main", 1.0f);
        for (int s = 1; s <= 16; ++s)
            rig.set ("seqrow2_stp_val" + juce::String (s), (float) (s - 1) / 15.0f);

        std::vector<int> steps;
        for (int guard = 0; guard < 100000 && (int) steps.size() < count; ++guard)
        {
            rig.block (512);
            if (rig.out2.changeSample >= 0)
            {
                steps.push_back (juce::roundToInt (rig.out2.value * 15.0f));
                EXPECT_EQ (rig.seq2.currentStep.load(), steps.back());
            }
        }
        return steps;
    }
}

//==============================================================================
TEST (RowsClock, DefaultRateAndStepTimes)
{
    RowRig rig;
    EXPECT_DOUBLE_EQ (EngineTestAccess::phaseIncrement (rig.seq1), 0.5 / 44100.0 * 0.999999);

    // Sixteen steps of speed 3 at 120 bpm last 2.000002 s.
    EXPECT_NEAR (1.0 / (EngineTestAccess::phaseIncrement (rig.seq1) * 44100.0), 2.000002, 1e-9);

    rig.play (88200 + 1024);
    const auto times = noteOnTimes (rig);
    ASSERT_GE (times.size(), 17u);
    EXPECT_EQ (times[0], 0);
    EXPECT_EQ (times[1], 5512);       // 5512.5 samples per step, a millionth slower
    EXPECT_EQ (times[8], 44100);
    EXPECT_EQ (times[16], 88200);     // the cycle wraps one sample later than 88199
}

TEST (RowsClock, SpeedTable)
{
    struct Case { int index; double sixteenthsPerStep; const char* label; };
    const Case cases[] = {
        { 0, 0.5, "1/32" }, { 1, 1.0 / 1.5, "1/16T" }, { 3, 1.0, "1/16" }, { 5, 1.5, "1/16D" },
        { 15, 16.0, "1/1" }, { 17, 24.0, "1/1D" }, { 20, 48.0, "2/1D" }, { 23, 256.0, "16/1" },
    };

    for (auto& c : cases)
    {
        RowRig rig;
        rig.set ("seqrow1_seqspd", (float) c.index);
        EXPECT_NEAR (EngineTestAccess::stepLength (rig.seq1), c.sixteenthsPerStep, 1e-4) << c.index;
        EXPECT_STREQ (QelTrivexv2_SEQEngineBase::speedTable[(size_t) c.index].label, c.label);

        // Sixteen steps last 240 / bpm x L / F seconds, a millionth longer.
        const double cycleSeconds = 1.0 / (EngineTestAccess::phaseIncrement (rig.seq1) * 44100.0);
        EXPECT_NEAR (cycleSeconds, 2.0 * c.sixteenthsPerStep / 0.999999, 1e-3 * c.sixteenthsPerStep) << c.index;
    }

    // Index 15 at 120 bpm: a step lasts one bar.
    RowRig rig;
    rig.set ("seqrow1_seqspd", 15.0f);
    rig.play (88200 * 2 + 512);
    const auto times = noteOnTimes (rig);
    ASSERT_GE (times.size(), 3u);
    EXPECT_EQ (times[1], 88200);
    EXPECT_EQ (times[2], 176400);
}

TEST (RowsClock, TempoAndPreparationChangeTheRate)
{
    RowRig rig (48000.0, 256, 90.0f);
    EXPECT_NEAR (EngineTestAccess::samplesPerBeat (rig.seq2), 48000.0 * 60.0 / 90.0, 1e-9);

    // Tempos that are not a positive number are ignored.
    const double before = EngineTestAccess::phaseIncrement (rig.seq2);
    for (float bad : { 0.0f, -10.0f, std::nanf (""), INFINITY })
        rig.seq2.setBpm (bad);
    EXPECT_EQ (EngineTestAccess::phaseIncrement (rig.seq2), before);

    rig.seq2.prepareRow (44100.0, 128);
    EXPECT_EQ (rig.seq2.getBpm(), 120.0);
    EXPECT_DOUBLE_EQ (EngineTestAccess::phaseIncrement (rig.seq2), 0.5 / 44100.0 * 0.999999);

    // The phase a host position gives does not depend on the tempo.
    rig.seq2.syncToPpq (2.0);
    const double phase = EngineTestAccess::phase (rig.seq2);
    rig.seq2.setBpm (173.0f);
    rig.seq2.syncToPpq (2.0);
    EXPECT_NEAR (EngineTestAccess::phase (rig.seq2), phase, 1e-12);
    EXPECT_NEAR (phase, 0.5 * 0.999999, 1e-12);
}

//==============================================================================
TEST (RowsClock, DirectionRule)
{
    QelTrivexv2_SEQ23_Engine row (0);
    row.setRandomSeed (1);
    const int* wrap = EngineTestAccess::stepWrap (row).data();
    EXPECT_EQ (wrap[20], 4);
    EXPECT_EQ (wrap[15], 15);
    EXPECT_EQ (wrap[16], 0);
    EXPECT_EQ (wrap[63], 15);

    struct Case { int direction, start, window; std::vector<int> expected; };
    const Case cases[] = {
        { 0, 12, 8, { 12, 13, 14, 15, 0, 1, 2, 3, 12 } },
        { 1, 0, 16, { 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15 } },
        { 2, 0, 4, { 0, 1, 2, 3, 2, 1, 0, 1 } },
        { 3, 0, 4, { 0, 1, 2, 3, 3, 2, 1, 0, 0, 1 } },
        { 3, 9, 1, { 9, 9, 9, 9 } },
        { 2, 9, 1, { 9, 9, 9 } },
        { 2, 14, 2, { 14, 15, 14, 15 } },
    };

    for (auto& c : cases)
        for (int tick = 0; tick < (int) c.expected.size(); ++tick)
            EXPECT_EQ (row.nextStepIndex (tick % 16, c.direction, c.start, c.window, tick / 16, wrap), c.expected[(size_t) tick])
                << "direction " << c.direction << " start " << c.start << " window " << c.window << " tick " << tick;

    // The tick runs on over passes: window 3 plays (passes x 16 + step) mod 3.
    for (int passes = 0; passes < 3; ++passes)
        for (int step = 0; step < 16; ++step)
            EXPECT_EQ (row.nextStepIndex (step, 0, 0, 3, passes, wrap), (passes * 16 + step) % 3);

    // Random stays inside the window (which may run past step 16).
    for (int i = 0; i < 200; ++i)
    {
        const int s = row.nextStepIndex (i % 16, 4, 13, 5, 0, wrap);
        EXPECT_TRUE (s >= 13 || s <= 1) << s;
    }

    // Out-of-range arguments never index outside the tables.
    for (int direction : { -1, 6, 99 })
        for (int window : { -3, 0, 17, 100 })
            for (int start : { -5, 16, 40 })
            {
                const int s = row.nextStepIndex (7, direction, start, window, 123456, wrap);
                EXPECT_TRUE (s >= 0 && s < 16);
            }

    EXPECT_EQ (row.getPingPongTable (1).size(), 1u);
    EXPECT_EQ (row.getPingPongHoldTable (1), (std::vector<int> { 0, 0 }));
    EXPECT_EQ (row.getPingPongTable (16).size(), 30u);
    EXPECT_EQ (row.getPingPongHoldTable (16).size(), 32u);
}

TEST (RowsClock, RandomWalk)
{
    QelTrivexv2_SEQ23_Engine row (0);
    row.setRandomSeed (99);
    const int* wrap = EngineTestAccess::stepWrap (row).data();

    // Window 1: always the start.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (row.nextStepIndex (i, 5, 7, 1, 0, wrap), 7);

    // Window 2: alternates between start and start + 1 (moves past an end are reflected).
    int previous = row.nextStepIndex (0, 5, 15, 2, 0, wrap);
    for (int i = 0; i < 20; ++i)
    {
        const int s = row.nextStepIndex (i, 5, 15, 2, 0, wrap);
        EXPECT_TRUE (s == 15 || s == 0);
        EXPECT_NE (s, previous);
        previous = s;
    }

    // Window 5 from step 14: inside 14, 15, 0, 1, 2 and one step at a time.
    previous = row.nextStepIndex (0, 5, 14, 5, 0, wrap);
    for (int i = 0; i < 300; ++i)
    {
        const int s = row.nextStepIndex (i, 5, 14, 5, 0, wrap);
        const int offset = (s - 14 + 16) % 16;
        ASSERT_LT (offset, 5) << s;
        const int move = (s - previous + 16) % 16;
        EXPECT_TRUE (move == 1 || move == 15) << previous << " -> " << s;
        previous = s;
    }

    // A walk left outside a window that shrank comes back inside it.
    for (int i = 0; i < 10; ++i)
        row.nextStepIndex (i, 5, 0, 16, 0, wrap);
    for (int i = 0; i < 20; ++i)
        row.nextStepIndex (i, 5, 0, 3, 0, wrap);
    EXPECT_LT (EngineTestAccess::walkPosition (row), 3);

    int position = -1;
    EXPECT_EQ (row.randomWalkStep (0, 4, 8, &position), 4);
    EXPECT_EQ (position, 0);
}

TEST (RowsClock, DirectionsOverAStartAndSizeWindowInTheRow)
{
    struct Case { int direction, start, size; std::vector<int> expected; };
    const Case cases[] = {
        { 0, 12, 7, { 12, 13, 14, 15, 0, 1, 2, 3, 12, 13 } },
        { 1, 3, 4, { 7, 6, 5, 4, 3, 7, 6 } },
        { 2, 10, 3, { 10, 11, 12, 13, 12, 11, 10, 11 } },
        { 3, 14, 2, { 14, 15, 0, 0, 15, 14, 14, 15 } },
    };

    for (auto& c : cases)
    {
        RowRig rig;
        rig.set ("seqrow2_seqdir", (float) c.direction);
        rig.set ("seqrow2_seqstrt", (float) c.start);
        rig.set ("seqrow2_seqsize", (float) c.size);
        EXPECT_EQ (valueRowSteps (rig, (int) c.expected.size()), c.expected) << "direction " << c.direction;
    }

    // Random and random walk stay inside the window.
    for (int direction : { 4, 5 })
    {
        RowRig rig;
        rig.set ("seqrow2_seqdir", (float) direction);
        rig.set ("seqrow2_seqstrt", 13.0f);
        rig.set ("seqrow2_seqsize", 4.0f);
        for (int s : valueRowSteps (rig, 40))
            EXPECT_LT ((s - 13 + 16) % 16, 5) << "direction " << direction << " step " << s;
    }
}

//==============================================================================
TEST (RowsClock, ValueRowHoldsTheSyncFromItsLastStep)
{
    RowRig rig;
    rig.set ("seqrow1_onoff", 0.0f);
    rig.play (84000);   // into step 15 of the first cycle
    ASSERT_EQ (EngineTestAccess::clockStep (rig.seq2), 15);
    EXPECT_TRUE (EngineTestAccess::isLoopHeld (rig.seq2));
    EXPECT_FALSE (EngineTestAccess::isLoopHeld (rig.seq1));   // the note row never holds

    const double phase = EngineTestAccess::phase (rig.seq2);
    rig.seq2.syncToPpq (7.5);
    EXPECT_TRUE (EngineTestAccess::isLoopHeld (rig.seq2));
    EXPECT_EQ (EngineTestAccess::phase (rig.seq2), phase);

    rig.seq2.syncToPpq (8.05);
    EXPECT_FALSE (EngineTestAccess::isLoopHeld (rig.seq2));
    EXPECT_EQ (EngineTestAccess::phase (rig.seq2), phase);

    rig.seq2.syncToPpq (8.05);
    EXPECT_NEAR (EngineTestAccess::phase (rig.seq2), std::fmod (0.25 * 0.999999 * 8.05, 1.0), 1e-12);

    // Any other speed never holds.
    RowRig other;
    other.set ("seqrow2_seqspd", 2.0f);
    other.play (60000);
    EXPECT_FALSE (EngineTestAccess::isLoopHeld (other.seq2));

    // resetRow clears the hold, the pass count and the clock step.
    rig.play (84000);
    rig.seq2.resetRow();
    EXPECT_FALSE (EngineTestAccess::isLoopHeld (rig.seq2));
    EXPECT_EQ (EngineTestAccess::clockStep (rig.seq2), -1);
    EXPECT_EQ (EngineTestAccess::passCount (rig.seq2), 0);
}

TEST (RowsClock, LoopRestartAndHoldFlag)
{
    const double inc = 0.5 / 44100.0 * 0.999999;
    auto ppqForPhase = [] (double phase) { return phase / (0.25 * 0.999999); };

    struct Case { double stepsIntoCycle; int clockStep; bool stepBegins; };
    const Case cases[] = { { 15.5, 0, true }, { 7.75, 7, false }, { 3.2, 3, true }, { 4.95, 4, true } };

    for (auto& c : cases)
    {
        RowRig rig;
        rig.set ("seqrow1_onoff", 0.0f);
        rig.play (2048);

        // The phase at the restart sample 40 of a 100-sample block.
        rig.seq2.syncToPpq (ppqForPhase (c.stepsIntoCycle / 16.0 - 41.0 * inc));
        rig.block (100, true, false, -1.0, 40);

        EXPECT_EQ (EngineTestAccess::clockStep (rig.seq2), c.clockStep) << c.stepsIntoCycle;
        EXPECT_EQ (EngineTestAccess::passCount (rig.seq2), 0);
        EXPECT_EQ (rig.out2.changeSample, c.stepBegins ? 40 : -1) << c.stepsIntoCycle;
    }

    // At 7.75 steps the next step begins with step 8.
    RowRig rig;
    rig.set ("seqrow1_onoff", 0.0f);
    rig.seq2.syncToPpq (ppqForPhase (7.75 / 16.0 - inc));
    rig.block (100, true, false, -1.0, 0);
    int firstStep = -1;
    for (int i = 0; i < 10 && firstStep < 0; ++i)
    {
        rig.block (512, true, false);
        if (rig.out2.changeSample >= 0)
            firstStep = EngineTestAccess::clockStep (rig.seq2);
    }
    EXPECT_EQ (firstStep, 8);

    // With the hold flag no step begins, even across a step border.
    RowRig held;
    held.play (5000);
    const int stepBefore = EngineTestAccess::clockStep (held.seq2);
    const size_t notesBefore = held.noteOns().size();
    held.block (1024, true, true, -1.0, -1, true);
    EXPECT_EQ (EngineTestAccess::clockStep (held.seq2), stepBefore);
    EXPECT_EQ (held.out2.changeSample, -1);
    EXPECT_EQ (held.noteOns().size(), notesBefore);
}

TEST (RowsClock, KeyTriggerModes)
{
    // Toggle and gate with the gate off: the clock runs, nothing sounds, the lights stay.
    for (int mode : { 1, 2 })
    {
        RowRig rig;
        rig.trigger.mode = mode;
        rig.trigger.gate = false;
        rig.play (30000);
        EXPECT_TRUE (rig.events.empty());
        EXPECT_GE (EngineTestAccess::clockStep (rig.seq1), 4);
        EXPECT_EQ (rig.seq1.currentStep.load(), 0);

        rig.trigger.gate = true;
        rig.play (12000);
        EXPECT_EQ (rig.noteOns().size(), 2u);
        EXPECT_EQ (rig.noteOns()[0].time, 33075);   // step 6 begins at 6 x 5512.5
    }

    // Step mode: each gate-on block after a gate-off block advances one step, at the key's sample.
    RowRig rig;
    rig.trigger.mode = 3;
    for (int s = 1; s <= 16; ++s)
        rig.set ("seqrow1_stp_ptch" + juce::String (s), ((float) s - 0.5f) / 12.0f);   // step s plays 48 + s - 1

    const struct { bool gate; int sample; } blocks[] = { { true, 100 }, { true, 100 }, { false, -1 }, { true, 7 },
                                                         { false, -1 }, { false, -1 }, { true, 300 }, { true, 5 } };
    for (auto& b : blocks)
    {
        rig.trigger.gate = b.gate;
        rig.trigger.sample = b.sample;
        rig.block (512);
    }

    const auto ons = rig.noteOns();
    ASSERT_EQ (ons.size(), 3u);
    EXPECT_EQ (ons[0].time, 100);
    EXPECT_EQ (ons[0].note, 48);
    EXPECT_EQ (ons[1].time, 3 * 512 + 7);
    EXPECT_EQ (ons[1].note, 49);
    EXPECT_EQ (ons[2].time, 6 * 512 + 300);
    EXPECT_EQ (ons[2].note, 50);
}

//==============================================================================
TEST (RowsClock, SwingDelaysEverySecondStep)
{
    RowRig rig;
    rig.set ("seq1set_swing", 2.0f);   // factor 1.5
    EXPECT_NEAR (EngineTestAccess::swingAmount (rig.seq1), 0.8, 1e-7);
    rig.play (88200 + 512);

    const auto times = noteOnTimes (rig);
    ASSERT_GE (times.size(), 16u);
    const double step = 5512.5;
    for (int k = 0; k < 16; ++k)
    {
        const double expected = (k % 2 == 0) ? k * step : (k + 0.5) * step;
        // The 128-point map smooths the corners by a fraction of a table interval.
        EXPECT_NEAR ((double) times[(size_t) k], expected, 350.0) << "step " << k;
    }

    // Value 1.0 is no swing at all.
    RowRig straight;
    straight.set ("seq1set_swing", 1.0f);
    EXPECT_EQ (EngineTestAccess::swingAmount (straight.seq1), 0.5);
    straight.play (12000);
    EXPECT_EQ (noteOnTimes (straight)[1], 5512);
}

namespace
{
    // The mode-0 curve of the clock-curve maths, evaluated directly.
    double curveMode0 (double x, double a, double h)
    {
        if (a == 0.5) a += 0.00001;
        const double c = 2.0 * h, k = 1.0 - 2.0 * a;
        const double t = (std::sqrt (k * x + a * a) - a) / k;
        return 0.3 * x + 0.7 * (t * t * (1.0 - c) + c * t);
    }
}

TEST (RowsClock, ClockCurveBendsTheStepTimes)
{
    struct Case { float x1, y1; double a, h; };
    const Case cases[] = { { 1.0f, 0.0f, 0.95, 0.95 }, { 0.0f, 1.0f, 0.05, 0.05 }, { 0.25f, 0.75f, 0.4375, 0.4375 } };

    for (auto& c : cases)
    {
        RowRig rig;
        rig.set ("curve3_x1", c.x1);
        rig.set ("curve3_y1", c.y1);
        rig.set ("seqrow1_clkcurv", 3.0f);
        rig.play (88200);

        const auto times = noteOnTimes (rig);
        ASSERT_EQ (times.size(), 16u);
        const double inc = EngineTestAccess::phaseIncrement (rig.seq1);

        for (int k = 1; k < 16; ++k)
        {
            // The phase at which the bent phase reaches step k, by bisection.
            double lo = 0.0, hi = 1.0;
            for (int i = 0; i < 60; ++i)
            {
                const double mid = 0.5 * (lo + hi);
                (curveMode0 (mid, c.a, c.h) * 15.999999 >= k ? hi : lo) = mid;
            }
            const double expectedSample = hi / inc - 1.0;
            EXPECT_NEAR ((double) times[(size_t) k], expectedSample, 3.0) << "x1 " << c.x1 << " step " << k;
        }
    }

    // Selection 9 (and above) is no curve.
    RowRig rig;
    rig.set ("curve1_x1", 1.0f);
    rig.set ("curve1_y1", 0.0f);
    rig.set ("seqrow1_clkcurv", 9.0f);
    rig.play (12000);
    EXPECT_EQ (noteOnTimes (rig)[1], 5512);
}

//==============================================================================
// The step change is looked for by halving over the rising bent phase; it must
// land on exactly the sample a scan of every sample finds, with every curve
// shape, swing, speed, tempo and block size.
TEST (RowsClock, StepChangeSearchFindsTheSampleAScanFinds)
{
    struct Case { int curveMode; float x1, y1, x2, y2, swing; int speed; float tempo; int block; };
    const Case cases[] = {
        { 0, 1.0f, 0.0f, 0.5f, 0.5f, 1.0f, 3, 120.0f, 512 },
        { 0, 0.0f, 1.0f, 0.5f, 0.5f, 2.0f, 0, 300.0f, 2048 },
        { 1, 0.9f, 0.1f, 0.2f, 0.8f, 0.0f, 1, 97.3f, 37 },
        { 1, 0.3f, 0.6f, 0.7f, 0.4f, 1.7f, 5, 60.0f, 1000 },
        { -1, 0.5f, 0.5f, 0.5f, 0.5f, 0.4f, 2, 174.0f, 128 },   // no curve, swing only
    };

    for (const auto& c : cases)
    {
        RowRig rig (48000.0, 2048, c.tempo);
        rig.set ("seqrow2_onoff", 0.0f);
        rig.set ("seqrow3_onoff", 0.0f);
        rig.set ("seqrow1_seqspd", (float) c.speed);
        rig.set ("seq1set_swing", c.swing);
        rig.setAllSteps ("seqrow1_stp_gate", 0.2f);

        if (c.curveMode >= 0)
        {
            rig.set ("curve2_mode", (float) c.curveMode);
            rig.set ("curve2_x1", c.x1);
            rig.set ("curve2_y1", c.y1);
            rig.set ("curve2_x2", c.x2);
            rig.set ("curve2_y2", c.y2);
            rig.set ("seqrow1_clkcurv", 2.0f);
        }

        const int blocks = 300000 / c.block;
        for (int b = 0; b < blocks; ++b)
            rig.block (c.block, true, b == 0);

        // The same ramp, every sample bent and its step compared.
        const ClockCurve* curve = c.curveMode >= 0 ? rig.curves[1].get() : nullptr;
        const SwingWarp* swing = c.swing != 1.0f ? &EngineTestAccess::swingWarp (rig.seq1) : nullptr;
        const double inc = EngineTestAccess::phaseIncrement (rig.seq1);
        std::vector<juce::int64> expected;
        double phase = 0.0;
        int step = -1;

        for (int b = 0; b < blocks; ++b)
        {
            double p = phase;
            int change = -1, changeStep = -1, endStep = -1;

            for (int i = 0; i < c.block; ++i)
            {
                p += inc;
                double bent = p - std::floor (p);
                if (curve != nullptr) bent = curve->lookup (bent);
                if (swing != nullptr) bent = swing->lookup (bent);
                const int s = juce::jlimit (0, 15, (int) std::floor (bent * 15.999999));
                if (change < 0 && s != step) { change = i; changeStep = s; }
                endStep = s;
            }

            if (endStep != step && change >= 0)
            {
                expected.push_back ((juce::int64) b * c.block + change);
                step = changeStep;
            }

            phase = std::fmod (p, 1.0);
        }

        EXPECT_GT (expected.size(), 15u);
        EXPECT_EQ (noteOnTimes (rig), expected) << "curve mode " << c.curveMode << " speed " << c.speed;
    }
}

//==============================================================================
// The rows as the engine main plays them: note times to the sample, lengths,
// pitches and velocities for a host that reports its position every block.
// Every expected number below was worked out by hand or with a separate model
// from the rules of the step clock (phase advanced before each sample, a step
// begins at the first sample whose phase x 15.999999 reaches it, the cycle
// lasts a millionth longer than 16 steps), not read back from this code.
namespace
{
using Notes = std::vector<std::tuple<juce::int64, bool, int>>;
} // namespace

TEST (RowsClock, NoteTimesForSpeedsTemposAndSampleRates)
{
    struct Case { double bpm, rate; int speed; juce::int64 samples; std::vector<juce::int64> ons; juce::int64 firstOff; };

    const Case cases[] = {
        // The default step: a sixteenth of 5512.5 samples, note-off after trunc (5512.5 x 0.5).
        { 120.0, 44100.0, 3, 30000, { 0, 5512, 11025, 16537 }, 2756 },
        { 120.0, 44100.0, 0, 12000, { 0, 2756, 5512, 8268 }, 1378 },              // "1/32"
        { 97.3, 48000.0, 1, 30000, { 0, 4933, 9866, 14799 }, 2466 },              // "1/16T"
        { 174.0, 96000.0, 5, 60000, { 0, 12413, 24827, 37241 }, 6206 },           // "1/16D" (factor 0.666667)
        { 61.7, 22050.0, 9, 120000, { 0, 21442, 42884, 64327 }, 10721 },          // "1/4"
        { 120.0, 48000.0, 15, 300000, { 0, 96000, 192000, 288000 }, 48000 },      // "1/1": a step per bar
        { 120.0, 48000.0, 17, 440000, { 0, 144000, 288000, 432000 }, 71999 },     // "1/1D": 24 sixteenths
        { 120.0, 48000.0, 20, 600000, { 0, 288000, 576000 }, 143999 },            // "2/1D": 48 sixteenths
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bpm) + " bpm, " + juce::String (c.rate) + " Hz, speed " + juce::String (c.speed));
        EngineRig rig ({ .sampleRate = c.rate, .bpm = c.bpm, .playing = true });
        rig.set ("seqrow1_seqspd", (float) c.speed);
        rig.render (c.samples);

        EXPECT_EQ (rig.noteOnTimes (c.ons.size()), c.ons);

        const auto ons = rig.noteOns();
        ASSERT_FALSE (ons.empty());
        EXPECT_EQ (ons[0].status, 0x90);
        EXPECT_EQ (ons[0].data1, 48);
        EXPECT_EQ (ons[0].data2, 100);   // round (0.7890625 x 127)

        const auto notes = rig.notes();
        ASSERT_GE (notes.size(), 2u);
        EXPECT_EQ (notes[1], std::make_tuple (c.firstOff, false, 48));
    }
}

TEST (RowsClock, GateLengthsAndTheTenSampleFloor)
{
    // 120 bpm at 44.1 kHz, blocks of 512. Gate 0 and 0.01 end 10 samples
    // into the block after the note-on; gate 1.0 ends one sample before the
    // next step (trunc (5512.5) = 5512).
    EngineRig rig ({ .sampleRate = 44100.0, .bpm = 120.0, .playing = true });
    rig.setSteps ("seqrow1_stp_gate", { 0.0f, 0.25f, 0.5f, 1.0f, 0.01f, 0.999f });
    rig.render (6 * 5513);

    const Notes expected {
        { 0, true, 48 }, { 522, false, 48 },
        { 5512, true, 48 }, { 6890, false, 48 },
        { 11025, true, 48 }, { 13781, false, 48 },
        { 16537, true, 48 }, { 22049, false, 48 },
        { 22050, true, 48 }, { 22538, false, 48 },
        { 27562, true, 48 }, { 33068, false, 48 },
        { 33075, true, 48 },
    };

    EXPECT_EQ (rig.notes(), expected);
}

TEST (RowsClock, SwingAndClockCurvesBendTheStepTimes)
{
    // 120 bpm at 48 kHz: a straight step is 6000 samples. Swing 2.0 makes the
    // first step of each pair 1.5 steps long (the 128-point map rounds the
    // corner); swing 0.0 makes it 0.6 steps. A curve pulls the steps together
    // at one end of the cycle.
    struct Case { const char* name; std::vector<std::pair<const char*, float>> settings; std::vector<juce::int64> ons; };

    const Case cases[] = {
        { "straight", {}, { 0, 6000, 12000, 18000, 24000, 30000, 36000, 42000 } },
        { "swing 2.0", { { "seq1set_swing", 2.0f } }, { 0, 8891, 12060, 20820, 24113, 32797, 36157, 44805 } },
        { "swing 1.5", { { "seq1set_swing", 1.5f } }, { 0, 7613, 12037, 19647, 24068, 31591, 36091, 43558 } },
        { "swing 0.0", { { "seq1set_swing", 0.0f } }, { 0, 3690, 11905, 15725, 23858, 27749, 35842, 39757 } },
        { "curve 1, one point low left",
          { { "seqrow1_clkcurv", 1 }, { "curve1_x1", 0.1f }, { "curve1_y1", 0.1f } },
          { 0, 2586, 5498, 8752, 12370, 16375, 20791, 25647 } },
        { "curve 4, one point high right",
          { { "seqrow1_clkcurv", 4 }, { "curve4_x1", 0.9f }, { "curve4_y1", 0.9f } },
          { 0, 10894, 20836, 29922, 38236, 45848, 52816, 59194 } },
        { "curve 8 at the parameter ends",
          { { "seqrow1_clkcurv", 8 }, { "curve8_x1", 0.0f }, { "curve8_y1", 0.0f } },
          { 0, 636, 1673, 3150, 5104, 7578, 10624, 14301 } },
        { "curve 2, two points",
          { { "seqrow1_clkcurv", 2 }, { "curve2_mode", 1 }, { "curve2_x1", 0.2f }, { "curve2_y1", 0.2f },
            { "curve2_x2", 0.8f }, { "curve2_y2", 0.8f } },
          { 0, 5249, 10572, 15988, 21524, 27229, 33196, 39653 } },
        { "curve then swing",
          { { "seqrow1_clkcurv", 1 }, { "curve1_x1", 0.1f }, { "curve1_y1", 0.1f }, { "seq1set_swing", 2.0f } },
          { 0, 3948, 5529, 10406, 12442, 18382, 20913, 28077 } },
        { "selection 9 is no curve",
          { { "seqrow1_clkcurv", 9 }, { "curve1_x1", 0.0f }, { "curve8_x1", 0.0f } },
          { 0, 6000, 12000, 18000, 24000, 30000, 36000, 42000 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineRig rig ({ .sampleRate = 48000.0, .bpm = 120.0, .playing = true });

        for (auto& [id, value] : c.settings)
            rig.set (id, value);

        rig.render (100000);
        EXPECT_EQ (rig.noteOnTimes (8), c.ons);
    }
}

TEST (RowsClock, DirectionsOverStartAndSizeWindows)
{
    // The step for clock steps 0, 1, 2 .. of the first two passes.
    struct Case { int direction, start, size; std::vector<int> steps; };

    const Case cases[] = {
        { 0, 12, 7, { 12, 13, 14, 15, 0, 1, 2, 3, 12, 13, 14, 15, 0, 1, 2, 3, 12, 13, 14, 15 } },
        { 0, 0, 2, { 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1 } },   // the tick runs on over passes
        { 1, 0, 15, { 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12 } },
        { 1, 14, 3, { 1, 0, 15, 14, 1, 0, 15, 14, 1, 0, 15, 14, 1, 0, 15, 14, 1, 0, 15, 14 } },
        { 2, 0, 3, { 0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2, 1, 0, 1 } },
        { 3, 0, 3, { 0, 1, 2, 3, 3, 2, 1, 0, 0, 1, 2, 3, 3, 2, 1, 0, 0, 1, 2, 3 } },
        { 2, 10, 0, { 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10 } },
        { 3, 7, 0, { 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7 } },
        { 2, 13, 4, { 13, 14, 15, 0, 1, 0, 15, 14, 13, 14, 15, 0, 1, 0, 15, 14, 13, 14, 15, 0 } },
    };

    EngineRig rig ({ .sampleRate = 48000.0, .bpm = 120.0, .playing = true });
    auto& row = *rig.engine.getRow (0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("direction " + juce::String (c.direction) + ", start " + juce::String (c.start)
                      + ", size " + juce::String (c.size));
        std::vector<int> steps;

        for (int i = 0; i < (int) c.steps.size(); ++i)
            steps.push_back (row.nextStepIndex (i % 16, c.direction, c.start, c.size + 1, i / 16, EngineTestAccess::stepWrap (row).data()));

        EXPECT_EQ (steps, c.steps);
    }

    // Random (4) and random walk (5) stay inside the window; the walk moves by one.
    row.setRandomSeed (5);

    for (int direction : { 4, 5 })
    {
        for (auto [start, size] : { std::pair { 12, 7 }, std::pair { 3, 0 }, std::pair { 0, 1 } })
        {
            std::set<int> window;
            for (int j = 0; j <= size; ++j)
                window.insert ((start + j) % 16);

            int last = -1;

            for (int i = 0; i < 200; ++i)
            {
                const int step = row.nextStepIndex (i % 16, direction, start, size + 1, i / 16, EngineTestAccess::stepWrap (row).data());
                EXPECT_EQ (window.count (step), 1u) << "direction " << direction << " step " << step;

                if (direction == 5 && last >= 0 && size > 0)
                {
                    EXPECT_TRUE ((step - last + 16) % 16 == 1 || (last - step + 16) % 16 == 1);
                }

                last = step;
            }
        }
    }
}

TEST (RowsClock, HostLoopRestartsTheRowsAtTheLoopStart)
{
    // Loop from quarter note 1 to 3 at 120 bpm, 48 kHz: after the jump back
    // the row restarts on step 5 (index 4) at the first sample of the loop.
    // Pitch i / 15 on step i + 1 with knob range 12.
    EngineRig rig ({ .sampleRate = 48000.0, .bpm = 120.0, .playing = true });

    for (int s = 1; s <= 16; ++s)
        rig.set ("seqrow1_stp_ptch" + juce::String (s), (float) (s - 1) / 15.0f);

    rig.transport.setLoop (true, 1.0, 3.0);
    rig.render (4 * 24000 + 30000);

    const std::vector<std::pair<juce::int64, int>> expected {
        { 0, 48 }, { 6000, 48 }, { 12000, 49 }, { 18000, 50 }, { 24000, 51 }, { 30000, 52 }, { 36000, 52 },
        { 42000, 53 }, { 48000, 54 }, { 54000, 55 }, { 60000, 56 }, { 66000, 56 },
        { 72000, 51 }, { 78000, 52 }, { 84000, 52 }, { 90000, 53 }, { 96000, 54 }, { 102000, 55 },
        { 108000, 56 }, { 114000, 56 }, { 120000, 51 },
    };

    std::vector<std::pair<juce::int64, int>> ons;
    for (auto& e : rig.noteOns())
        ons.emplace_back (e.sample, e.data1);

    EXPECT_EQ (ons, expected);
}

TEST (RowsClock, StopStartTempoChangeAndRelocation)
{
    {
        // Stop after 12 blocks: the sounding note ends on the last sample of
        // the first stopped block, all 128 notes on sample 0 of the second.
        // Playing again resets the rows: the step under the (unmoved) host
        // position begins on the first sample.
        EngineRig rig ({ .sampleRate = 48000.0, .bpm = 120.0, .playing = true });

        for (int s = 1; s <= 16; ++s)
            rig.set ("seqrow1_stp_ptch" + juce::String (s), (float) (s - 1) / 15.0f);

        rig.render (12 * 512);
        rig.transport.setPlaying (false);
        rig.render (3 * 512);
        rig.transport.setPlaying (true);
        rig.render (14 * 512);

        Notes notes = rig.notes();
        Notes allOff;
        Notes others;

        for (auto& n : notes)
            (std::get<0> (n) == 6656 && ! std::get<1> (n) ? allOff : others).push_back (n);

        EXPECT_EQ (allOff.size(), 128u);
        const Notes expected {
            { 0, true, 48 }, { 3000, false, 48 }, { 6000, true, 48 }, { 6655, false, 48 },
            { 7680, true, 48 }, { 10680, false, 48 }, { 13536, true, 49 },
        };
        EXPECT_EQ (others, expected);
    }

    {
        // 120 bpm, then 90 bpm from sample 10240 (quarter note 0.42667): step 3
        // begins at quarter note 0.5, 2346 samples of 90 bpm later.
        EngineRig rig ({ .sampleRate = 48000.0, .bpm = 120.0, .playing = true });
        rig.render (20 * 512);
        rig.transport.setTempo (90.0);
        rig.render (30 * 512);
        EXPECT_EQ (rig.noteOnTimes (4), (std::vector<juce::int64> { 0, 6000, 12586, 20586 }));
    }

    {
        // A jump back to quarter note 1 starts step 5 on the block's first sample.
        EngineRig rig ({ .sampleRate = 48000.0, .bpm = 120.0, .playing = true });

        for (int s = 1; s <= 16; ++s)
            rig.set ("seqrow1_stp_ptch" + juce::String (s), (float) (s - 1) / 15.0f);

        rig.render (30 * 512);
        rig.transport.setPositionPpq (1.0);
        rig.render (21 * 512);

        std::vector<std::pair<juce::int64, int>> ons;
        for (auto& e : rig.noteOns())
            ons.emplace_back (e.sample, e.data1);

        EXPECT_EQ (ons, (std::vector<std::pair<juce::int64, int>> { { 0, 48 }, { 6000, 48 }, { 12000, 49 },
                                                                     { 15360, 51 }, { 21360, 52 } }));
    }
}
