#include "test_rows_rig.h"

#include <cmath>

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
    EXPECT_DOUBLE_EQ (rig.seq1.getPhaseIncrement(), 0.5 / 44100.0 * 0.999999);

    // Sixteen steps of speed 3 at 120 bpm last 2.000002 s.
    EXPECT_NEAR (1.0 / (rig.seq1.getPhaseIncrement() * 44100.0), 2.000002, 1e-9);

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
        EXPECT_NEAR (rig.seq1.getStepLength(), c.sixteenthsPerStep, 1e-4) << c.index;
        EXPECT_STREQ (QelTrivexv2_SEQEngineBase::speedTable[(size_t) c.index].label, c.label);

        // Sixteen steps last 240 / bpm x L / F seconds, a millionth longer.
        const double cycleSeconds = 1.0 / (rig.seq1.getPhaseIncrement() * 44100.0);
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
    EXPECT_NEAR (rig.seq2.getSamplesPerBeat(), 48000.0 * 60.0 / 90.0, 1e-9);

    // Tempos that are not a positive number are ignored.
    const double before = rig.seq2.getPhaseIncrement();
    for (float bad : { 0.0f, -10.0f, std::nanf (""), INFINITY })
        rig.seq2.setBpm (bad);
    EXPECT_EQ (rig.seq2.getPhaseIncrement(), before);

    rig.seq2.prepareRow (44100.0, 128);
    EXPECT_EQ (rig.seq2.getBpm(), 120.0);
    EXPECT_DOUBLE_EQ (rig.seq2.getPhaseIncrement(), 0.5 / 44100.0 * 0.999999);

    // The phase a host position gives does not depend on the tempo.
    rig.seq2.syncToPpq (2.0);
    const double phase = rig.seq2.getPhase();
    rig.seq2.setBpm (173.0f);
    rig.seq2.syncToPpq (2.0);
    EXPECT_NEAR (rig.seq2.getPhase(), phase, 1e-12);
    EXPECT_NEAR (phase, 0.5 * 0.999999, 1e-12);
}

//==============================================================================
TEST (RowsClock, DirectionRule)
{
    QelTrivexv2_SEQ23_Engine row (0);
    row.setRandomSeed (1);
    const int* wrap = row.getStepWrap().data();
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
    const int* wrap = row.getStepWrap().data();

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
    EXPECT_LT (row.getWalkPosition(), 3);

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
    ASSERT_EQ (rig.seq2.getClockStep(), 15);
    EXPECT_TRUE (rig.seq2.isLoopHeld());
    EXPECT_FALSE (rig.seq1.isLoopHeld());   // the note row never holds

    const double phase = rig.seq2.getPhase();
    rig.seq2.syncToPpq (7.5);
    EXPECT_TRUE (rig.seq2.isLoopHeld());
    EXPECT_EQ (rig.seq2.getPhase(), phase);

    rig.seq2.syncToPpq (8.05);
    EXPECT_FALSE (rig.seq2.isLoopHeld());
    EXPECT_EQ (rig.seq2.getPhase(), phase);

    rig.seq2.syncToPpq (8.05);
    EXPECT_NEAR (rig.seq2.getPhase(), std::fmod (0.25 * 0.999999 * 8.05, 1.0), 1e-12);

    // Any other speed never holds.
    RowRig other;
    other.set ("seqrow2_seqspd", 2.0f);
    other.play (60000);
    EXPECT_FALSE (other.seq2.isLoopHeld());

    // resetRow clears the hold, the pass count and the clock step.
    rig.play (84000);
    rig.seq2.resetRow();
    EXPECT_FALSE (rig.seq2.isLoopHeld());
    EXPECT_EQ (rig.seq2.getClockStep(), -1);
    EXPECT_EQ (rig.seq2.getPassCount(), 0);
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

        EXPECT_EQ (rig.seq2.getClockStep(), c.clockStep) << c.stepsIntoCycle;
        EXPECT_EQ (rig.seq2.getPassCount(), 0);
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
            firstStep = rig.seq2.getClockStep();
    }
    EXPECT_EQ (firstStep, 8);

    // With the hold flag no step begins, even across a step border.
    RowRig held;
    held.play (5000);
    const int stepBefore = held.seq2.getClockStep();
    const size_t notesBefore = held.noteOns().size();
    held.block (1024, true, true, -1.0, -1, true);
    EXPECT_EQ (held.seq2.getClockStep(), stepBefore);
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
        EXPECT_GE (rig.seq1.getClockStep(), 4);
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
    EXPECT_NEAR (rig.seq1.getSwingAmount(), 0.8, 1e-7);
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
    EXPECT_EQ (straight.seq1.getSwingAmount(), 0.5);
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
        const double inc = rig.seq1.getPhaseIncrement();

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
        const SwingWarp* swing = c.swing != 1.0f ? &rig.seq1.getSwingWarp() : nullptr;
        const double inc = rig.seq1.getPhaseIncrement();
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
