#include <gtest/gtest.h>

#include "engine/modulation/QelModEng_DrawLFO.h"
#include "engine/modulation/QelModEng_LFO.h"
#include "engine/modulation/QelModEng_ProbLFO.h"
#include "engine/modulation/QelModEng_SAH.h"
#include "engine/modulation/QelModEng_StepLFO.h"

#include <cmath>
#include <numeric>
#include <vector>

// Engine behaviour checked against values worked out by hand from the
// engines' definitions: rates, phase sync, drawn tables, weighted choice,
// step order and swing, held values.
namespace
{
std::vector<float> renderOnce (QelModEng_Base& engine, ModUnitDisplay& display, int n, bool resync = false,
                               float ppq = 0.0f, float fill = -1.0f)
{
    std::vector<float> out ((size_t) n, fill);
    engine.renderBlock (out.data(), display, resync, n, ppq);
    return out;
}

void prepareEngine (QelModEng_Base& engine, double sampleRate, int blockSize)
{
    engine.prepareEngine (EngineSpec { sampleRate, blockSize });
}

// Value of a normalised rate parameter that selects tempo division index i.
float divisionValue (int index) { return ((float) index + 0.5f) / 27.0f; }
} // namespace

//==============================================================================
TEST (ReviewModulationLFO, FreeRateAdvancesThePhase)
{
    struct Case { float rateValue; double hz; };

    for (const auto c : { Case { 1.0f, 20.0 }, Case { 0.5f, 0.4472136 }, Case { 0.75f, 2.9906976 } })
    {
        QelModEng_LFO lfo (0);
        ModUnitDisplay display;
        prepareEngine (lfo, 48000.0, 4000);
        lfo.setEngineParameter ("mod1_lfo_wave", 2.0f);   // Up
        lfo.setEngineParameter ("mod1_lfo_rate", c.rateValue);
        const auto out = renderOnce (lfo, display, 4000);

        const double cycles = c.hz * 4000.0 / 48000.0;
        EXPECT_NEAR (lfo.getRamp().rateHz.getTargetValue(), c.hz, c.hz * 2e-6);
        EXPECT_NEAR (lfo.getRamp().phase, cycles - std::floor (cycles), 1e-5) << c.rateValue;
        EXPECT_NEAR (out[0], 0.0f, 1e-7);
        const double atSample100 = c.hz * 100.0 / 48000.0;
        EXPECT_NEAR (out[100], atSample100 - std::floor (atSample100), 1e-5);
    }
}

// With sync on, the phase at the block start follows the host position:
// cycles = Hz x 60 / bpm x ppq.
TEST (ReviewModulationLFO, SyncedPhaseFollowsTheHostPosition)
{
    struct Case { double bpm; int division; double hz; double ppq; };

    for (const auto c : { Case { 120.0, 14, 2.0, 1.25 },          // "1/4"
                          Case { 120.0, 12, 1.333334, 1.0 },      // "1/4D"
                          Case { 120.0, 16, 3.0, 0.5 },           // "1/4T"
                          Case { 90.0, 14, 1.5, 0.5 },
                          Case { 90.0, 8, 0.375, 7.0 },           // "1/1"
                          Case { 137.0, 26, 36.533333, 3.3 } })   // "1/64"
    {
        QelModEng_LFO lfo (0);
        ModUnitDisplay display;
        prepareEngine (lfo, 48000.0, 512);
        lfo.setBpm ((float) c.bpm);
        lfo.setEngineParameter ("mod1_lfo_wave", 2.0f);
        lfo.setEngineParameter ("mod1_lfo_sync", 1.0f);
        lfo.setEngineParameter ("mod1_lfo_rate", divisionValue (c.division));

        renderOnce (lfo, display, 512, true, 0.0f);   // somewhere else first
        const auto out = renderOnce (lfo, display, 512, true, (float) c.ppq);

        const double cycles = c.hz * 60.0 / c.bpm * c.ppq;
        const double expected = cycles - std::floor (cycles);
        EXPECT_NEAR (lfo.getRamp().rateHz.getTargetValue(), c.hz, c.hz * 2e-6) << c.bpm << " " << c.division;
        EXPECT_NEAR (out[0], expected, 2e-4) << c.bpm << " " << c.division;
    }
}

// A synced LFO takes the new tempo's rate at once (the rate is not left at
// the tempo of its last rate change).
TEST (ReviewModulationLFO, SyncedRateFollowsATempoChange)
{
    QelModEng_LFO lfo (0);
    ModUnitDisplay display;
    prepareEngine (lfo, 48000.0, 4800);
    lfo.setEngineParameter ("mod1_lfo_sync", 1.0f);
    lfo.setEngineParameter ("mod1_lfo_rate", divisionValue (14));   // "1/4": 2 Hz at 120
    renderOnce (lfo, display, 4800);
    EXPECT_NEAR (lfo.getRamp().rateHz.getTargetValue(), 2.0, 1e-6);

    lfo.setBpm (90.0f);
    renderOnce (lfo, display, 4800);
    EXPECT_NEAR (lfo.getRamp().rateHz.getTargetValue(), 1.5, 1e-6);

    lfo.setBpm (5.0f);   // taken as 10
    renderOnce (lfo, display, 4800);
    EXPECT_NEAR (lfo.getRamp().rateHz.getTargetValue(), 1.0 / 6.0, 1e-7);
}

// The phase offset shifts the shape; the shapes come out through the tables.
TEST (ReviewModulationLFO, WaveValuesAtAnOffsetPhase)
{
    struct Case { int wave; float offset; double expected; double tolerance; };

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
        prepareEngine (lfo, 48000.0, 64);
        lfo.setEngineParameter ("mod2_lfo_wave", (float) c.wave);
        lfo.setEngineParameter ("mod2_lfo_rate", 0.0f);
        lfo.setEngineParameter ("mod2_lfo_phase", c.offset);
        const auto out = renderOnce (lfo, display, 64);
        EXPECT_NEAR (out[0], c.expected, c.tolerance) << "wave " << c.wave << " offset " << c.offset;
    }
}

TEST (ReviewModulationLFO, HeldRandomLevelChangesOncePerCycle)
{
    QelModEng_LFO lfo (0);
    ModUnitDisplay display;
    lfo.setRandomSeed (42);
    prepareEngine (lfo, 48000.0, 512);
    lfo.setEngineParameter ("mod1_lfo_wave", 7.0f);
    lfo.setEngineParameter ("mod1_lfo_rate", 1.0f);   // 20 Hz: 2400 samples per cycle

    // First block after prepare: a new cycle, the first n - 1 samples keep the old level 0.
    auto out = renderOnce (lfo, display, 512);
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_EQ (out[510], 0.0f);
    const float first = out[511];
    EXPECT_GT (first, 0.0f);

    // Blocks within the cycle hold it; the block in which the phase wraps
    // places the new level k = phase after the block / increment samples in.
    int changes = 0;

    for (int b = 1; b < 5; ++b)
    {
        out = renderOnce (lfo, display, 512);
        const double phaseAfter = std::fmod ((b + 1) * 512.0 * 20.0 / 48000.0, 1.0);

        if (phaseAfter < std::fmod (b * 512.0 * 20.0 / 48000.0, 1.0))
        {
            ++changes;
            const int k = (int) (phaseAfter / (20.0 / 48000.0));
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

//==============================================================================
namespace
{
struct DrawFixture
{
    DrawFixture (int mode, std::initializer_list<float> parameterLevels, int sizeValue)
    {
        prepareEngine (lfo, 48000.0, 64);
        lfo.setEngineParameter ("mod1_dlfo_rate", 0.0f);
        lfo.setEngineParameter ("mod1_dlfo_interp", (float) mode);
        lfo.setEngineParameter ("mod1_dlfo_size", (float) sizeValue);
        int n = 1;

        for (float level : parameterLevels)
            lfo.setEngineParameter ("mod1_dlfo_stp" + juce::String (n++), level);
    }

    // Output at the first sample of a block whose ramp starts at phase 0.
    float at (float phase)
    {
        lfo.resetPhase();
        lfo.setEngineParameter ("mod1_dlfo_phase", phase);
        return renderOnce (lfo, display, 8)[0];
    }

    QelModEng_DrawLFO lfo { 0 };
    ModUnitDisplay display;
};
} // namespace

TEST (ReviewModulationDrawLFO, LinearPassesThroughItsLevels)
{
    // Parameters 0.8, 0.2, 0.5, 1.0 play as the levels 0.2, 0.8, 0.5, 0.0 at the phases 0, 1/3, 2/3, 1.
    DrawFixture f (0, { 0.8f, 0.2f, 0.5f, 1.0f }, 0);

    struct Case { float phase; double expected; double tolerance; };

    for (const auto c : { Case { 0.0f, 0.2, 1e-6 }, Case { 1.0f / 6.0f, 0.5, 1e-5 }, Case { 1.0f / 3.0f, 0.8, 0.01 },
                          Case { 0.5f, 0.65, 1e-5 }, Case { 5.0f / 6.0f, 0.25, 1e-5 }, Case { 0.9999f, 0.0, 1e-3 } })
        EXPECT_NEAR (f.at (c.phase), c.expected, c.tolerance) << c.phase;
}

TEST (ReviewModulationDrawLFO, StepsHoldEachLevelForItsShareOfTheCycle)
{
    DrawFixture f (2, { 0.9f, 0.7f, 0.3f, 0.1f }, 0);   // levels 0.1, 0.3, 0.7, 0.9

    struct Case { float phase; double expected; };

    for (const auto c : { Case { 0.0f, 0.1 }, Case { 0.1f, 0.1 }, Case { 0.3f, 0.3 }, Case { 0.6f, 0.7 },
                          Case { 0.9f, 0.9 }, Case { 0.9999f, 0.9 } })
        EXPECT_NEAR (f.at (c.phase), c.expected, 1e-6) << c.phase;

    // 32 levels: level 17 (0-based 16) holds around phase 16.5 / 32.
    DrawFixture g (2, { 0.0f }, 3);
    g.lfo.setEngineParameter ("mod1_dlfo_stp17", 0.25f);
    EXPECT_NEAR (g.at (16.5f / 32.0f), 0.75, 1e-6);
    EXPECT_NEAR (g.at (0.6f), 0.5, 1e-6);
}

// Monotone cubic Hermite (Fritsch-Carlson) worked by hand at mid-segments.
TEST (ReviewModulationDrawLFO, SplineThroughItsKnots)
{
    // Levels 0, 1, 1, 0: tangents 3, 0, 0, -3; the flat middle stays at 1.
    DrawFixture f (1, { 1.0f, 0.0f, 0.0f, 1.0f }, 0);

    struct Case { float phase; double expected; double tolerance; };

    for (const auto c : { Case { 0.0f, 0.0, 1e-6 }, Case { 1.0f / 6.0f, 0.625, 2e-4 }, Case { 0.4f, 1.0, 1e-5 },
                          Case { 0.5f, 1.0, 1e-5 }, Case { 0.6f, 1.0, 1e-5 }, Case { 5.0f / 6.0f, 0.625, 2e-4 } })
        EXPECT_NEAR (f.at (c.phase), c.expected, c.tolerance) << c.phase;

    for (int i = 0; i < 256; ++i)
    {
        const float v = f.lfo.getCycleTable (1).values[(size_t) i];
        EXPECT_GE (v, 0.0f) << i;
        EXPECT_LE (v, 1.0f) << i;
    }

    // Levels 0, 0.05, 1, 1: the first segment's tangents are limited
    // (a = 1, b = 10, s = 101 > 9, tau = 3 / sqrt (101)).
    DrawFixture g (1, { 1.0f, 0.95f, 0.0f, 0.0f }, 0);
    EXPECT_NEAR (g.at (1.0f / 6.0f), 0.0082087, 2e-4);
    EXPECT_NEAR (g.at (0.5f), 0.5436569, 2e-4);
    EXPECT_NEAR (g.at (1.0f / 3.0f), 0.05, 2e-3);
}

//==============================================================================
TEST (ReviewModulationProbLFO, WeightedChoiceOverManyCycles)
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
        lfo.setRandomSeed (1234 + (int) n);
        prepareEngine (lfo, 1000.0, 64);
        lfo.setEngineParameter ("mod1_plfo_rate", 0.95f);   // 13.7 Hz at 1000 Hz: a new cycle in most blocks of 64

        for (int k = 0; k < 8; ++k)
            lfo.setEngineParameter ("mod1_plfo_wp" + juce::String (k + 1), cases[n].weights[(size_t) k]);

        for (int b = 0; b < 6000; ++b)
            renderOnce (lfo, display, 64);

        const auto& counts = lfo.getWaveChoiceCounts();
        const double total = std::accumulate (counts.begin(), counts.end(), 0.0);
        ASSERT_GT (total, 4000.0);

        for (int k = 0; k < 8; ++k)
            EXPECT_NEAR (counts[(size_t) k] / total, cases[n].shares[(size_t) k], 0.03) << "case " << n << " wave " << k;
    }
}

TEST (ReviewModulationProbLFO, RandomRateRunsOnAStraightLine)
{
    struct Case { float lo, hi; bool sync; double hz; };

    for (const auto c : { Case { 0.5f, 0.5f, false, 10.005 }, Case { 0.0f, 0.0f, false, 0.01 },
                          Case { 1.0f, 1.0f, false, 20.0 }, Case { 0.5f, 0.5f, true, 1.5 } })
    {
        QelModEng_ProbLFO lfo (0);
        ModUnitDisplay display;
        lfo.setRandomSeed (7);
        prepareEngine (lfo, 48000.0, 256);
        lfo.setEngineParameter ("mod1_plfo_sync", c.sync ? 1.0f : 0.0f);
        lfo.setEngineParameter ("mod1_plfo_raterngmin", c.lo);
        lfo.setEngineParameter ("mod1_plfo_raterngmax", c.hi);
        lfo.setEngineParameter ("mod1_plfo_raterngonoff", 1.0f);
        renderOnce (lfo, display, 256);
        EXPECT_NEAR (lfo.getRamp().rateHz.getTargetValue(), c.hz, c.hz * 1e-5) << c.lo << " sync " << c.sync;
    }

    // Off again: the fixed rate's curve (0.447 Hz at 0.5).
    QelModEng_ProbLFO lfo (0);
    ModUnitDisplay display;
    prepareEngine (lfo, 48000.0, 256);
    lfo.setEngineParameter ("mod1_plfo_rate", 0.5f);
    renderOnce (lfo, display, 256);
    EXPECT_NEAR (lfo.getRamp().rateHz.getTargetValue(), 0.4472136, 1e-6);
}

//==============================================================================
namespace
{
struct StepFixture
{
    StepFixture (int blockSize = 480) : size (blockSize)
    {
        prepareEngine (lfo, 48000.0, blockSize);
        lfo.resetPhase();

        // Bias shapes with values that name their step.
        for (int n = 0; n < 16; ++n)
        {
            set ("_slfo_w" + juce::String (n + 1), 12.0f);
            set ("_slfo_vl" + juce::String (n + 1), valueOf (n));
        }
    }

    static float valueOf (int step) { return ((float) step + 1.0f) / 32.0f; }

    void set (const juce::String& suffix, float value) { lfo.setEngineParameter ("mod1" + suffix, value); }

    // Renders the block that starts at a host position.
    std::vector<float> blockAt (double ppq)
    {
        return renderOnce (lfo, display, size, true, (float) ppq);
    }

    // Steps in play order over consecutive blocks.
    std::vector<int> stepsFrom (double ppq, int numBlocks)
    {
        std::vector<int> steps;

        for (int b = 0; b < numBlocks; ++b)
        {
            blockAt (ppq + (double) b * size / 24000.0);

            if (steps.empty() || steps.back() != lfo.getCurrentStep())
                steps.push_back (lfo.getCurrentStep());
        }

        return steps;
    }

    QelModEng_StepLFO lfo { 0 };
    ModUnitDisplay display;
    int size;
};
} // namespace

// Steps per second = steps per bar / (240 / bpm) x factor; dotted 0.67 exactly.
TEST (ReviewModulationStepLFO, SpeedRowsAtTwoTempos)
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
            EXPECT_NEAR (f.lfo.getStepRate(), steps * 1.0000100135803223, steps * 1e-6) << "row " << row << " at " << bpm;
            EXPECT_NEAR (f.lfo.getStepClock().rateHz.getTargetValue(), steps / 16.0, steps * 1e-7) << "row " << row;
        }
    }

    StepFixture f;
    f.set ("_slfo_spd", 9.0f);
    f.blockAt (0.0);
    EXPECT_NEAR (f.lfo.getStepClock().rateHz.getTargetValue(), 0.125, 1e-7);
    EXPECT_NEAR (f.lfo.getStepRate(), 2.00002, 1e-5);
}

TEST (ReviewModulationStepLFO, ShapeRatesOfBothModes)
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
        EXPECT_NEAR (f.lfo.getShapeClock().rateHz.getTargetValue(), expected, expected * 1e-6) << "row " << row;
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
        EXPECT_NEAR (f.lfo.getShapeClock().rateHz.getTargetValue(), c.factor * 2.00002, c.factor * 2e-5) << c.value;
    }
}

TEST (ReviewModulationStepLFO, WindowOrderAndMidBarEntry)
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
TEST (ReviewModulationStepLFO, OutputAndTheSampleWhereAStepBegins)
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
TEST (ReviewModulationStepLFO, SwingLengthensEvenSteps)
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
        EXPECT_EQ (f.lfo.getCurrentStep(), c.step) << c.ppq;
    }

    // No swing at 0: the steps change on the quarter notes.
    StepFixture g (240);
    g.set ("_slfo_spd", 9.0f);
    g.set ("_slfo_swg", 0.0f);

    for (const auto c : { Case { 0.95, 0 }, Case { 1.05, 1 }, Case { 1.95, 1 }, Case { 2.05, 2 } })
    {
        g.lfo.resetPhase();
        g.blockAt (c.ppq);
        EXPECT_EQ (g.lfo.getCurrentStep(), c.step) << c.ppq;
    }
}

TEST (ReviewModulationStepLFO, IdleWhileStoppedAndPublishesOnStart)
{
    StepFixture f;
    const auto serial = f.display.serial.load();
    const auto out = renderOnce (f.lfo, f.display, f.size, false, 3.0f, 0.123f);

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

//==============================================================================
// Destination clock at 1/1024 per sample (32 Hz at 32768 Hz), block of 512
// from phase 0.625: it wraps at sample 384 and ends at 0.125, so the new
// value holds from k = 128, counted from the block start.
TEST (ReviewModulationSampleHold, NewValueTakesHoldKSamplesIntoTheBlock)
{
    QelModEng_SAH sah (0);
    ModUnitDisplay display;
    prepareEngine (sah, 32768.0, 1024);
    sah.setEngineParameter ("mod1_sah_srcwave", 2.0f);            // Up
    sah.setEngineParameter ("mod1_sah_srcsync", 1.0f);
    sah.setEngineParameter ("mod1_sah_srcrate", divisionValue (8));   // "1/1": 0.5 Hz
    sah.setEngineParameter ("mod1_sah_dstsync", 1.0f);
    sah.setEngineParameter ("mod1_sah_dstrate", divisionValue (26));  // "1/64": 32 Hz

    auto out = renderOnce (sah, display, 640);
    EXPECT_NEAR (sah.getDestinationClock().rateHz.getTargetValue(), 32.0, 1e-5);
    EXPECT_NEAR (sah.getDestinationClock().phase, 0.625, 1e-6);

    // The first block wrapped too (the previous phase starts at 1): k = 640 -> 639.
    EXPECT_EQ (out[638], 0.0f);
    EXPECT_NEAR (out[639], 639.0 * 0.5 / 32768.0, 1e-6);

    out = renderOnce (sah, display, 512);
    const float old = out[0];
    EXPECT_NEAR (old, 639.0 * 0.5 / 32768.0, 1e-6);
    EXPECT_EQ (out[127], old);
    EXPECT_NEAR (out[128], (640.0 + 128.0) * 0.5 / 32768.0, 1e-6);
    EXPECT_EQ (out[511], out[128]);
    EXPECT_NEAR (sah.getDestinationClock().phase, 0.125, 1e-6);

    // Exactly one cycle per block afterwards: never below the previous phase, no new value.
    QelModEng_SAH whole (0);
    prepareEngine (whole, 32768.0, 1024);
    whole.setEngineParameter ("mod1_sah_srcwave", 2.0f);
    whole.setEngineParameter ("mod1_sah_srcph", 0.3f);
    whole.setEngineParameter ("mod1_sah_dstsync", 1.0f);
    whole.setEngineParameter ("mod1_sah_dstrate", divisionValue (26));
    renderOnce (whole, display, 1024);
    EXPECT_NEAR (whole.getHeldValue(), 0.3, 1e-6);
    renderOnce (whole, display, 1024);
    EXPECT_NEAR (whole.getHeldValue(), 0.3, 1e-6);
}

TEST (ReviewModulationSampleHold, RatesAndSmoothing)
{
    struct RateCase { float value; double source, destination; };

    for (const auto c : { RateCase { 0.0f, 0.01, 0.1 }, RateCase { 0.5f, 0.4472136, 1.5811388 },
                          RateCase { 1.0f, 20.0, 25.0 } })
    {
        QelModEng_SAH sah (1);
        ModUnitDisplay display;
        prepareEngine (sah, 48000.0, 64);
        sah.setEngineParameter ("mod2_sah_srcrate", c.value);
        sah.setEngineParameter ("mod2_sah_dstrate", c.value);
        renderOnce (sah, display, 64);
        EXPECT_NEAR (sah.getSourceClock().rateHz.getTargetValue(), c.source, c.source * 2e-6) << c.value;
        EXPECT_NEAR (sah.getDestinationClock().rateHz.getTargetValue(), c.destination, c.destination * 2e-6) << c.value;
    }

    // Cutoff (1 - v^0.2) x 29.7 + 0.3 Hz; G = tan (pi fc / fs) / (1 + tan (pi fc / fs)).
    struct SmoothCase { float value; double cutoff, coefficient; };

    for (const auto c : { SmoothCase { 1.0f, 0.3, 1.96345686e-5 }, SmoothCase { 0.5f, 4.1446483, 2.71193036e-4 },
                          SmoothCase { 0.0f, 30.0, 1.95965016e-3 } })
    {
        EXPECT_NEAR (QelModEng_SAH::smoothingCutoffHz (c.value), c.cutoff, c.cutoff * 1e-5);

        QelModEng_SAH sah (0);
        ModUnitDisplay display;
        prepareEngine (sah, 48000.0, 64);
        sah.setEngineParameter ("mod1_sah_dstsmth", c.value);
        renderOnce (sah, display, 64);
        EXPECT_NEAR (sah.getFilterCoefficient(), c.coefficient, c.coefficient * 1e-4) << c.value;
    }
}

// A synced sample-and-hold takes the new tempo's rates at once.
TEST (ReviewModulationSampleHold, SyncedRatesFollowATempoChange)
{
    QelModEng_SAH sah (0);
    ModUnitDisplay display;
    prepareEngine (sah, 48000.0, 64);
    sah.setEngineParameter ("mod1_sah_srcsync", 1.0f);
    sah.setEngineParameter ("mod1_sah_srcrate", divisionValue (14));   // "1/4"
    sah.setEngineParameter ("mod1_sah_dstsync", 1.0f);
    sah.setEngineParameter ("mod1_sah_dstrate", divisionValue (17));   // "1/8"
    renderOnce (sah, display, 64);
    EXPECT_NEAR (sah.getSourceClock().rateHz.getTargetValue(), 2.0, 1e-6);
    EXPECT_NEAR (sah.getDestinationClock().rateHz.getTargetValue(), 4.0, 1e-6);

    sah.setBpm (150.0f);
    renderOnce (sah, display, 64);
    EXPECT_NEAR (sah.getSourceClock().rateHz.getTargetValue(), 2.5, 1e-6);
    EXPECT_NEAR (sah.getDestinationClock().rateHz.getTargetValue(), 5.0, 1e-6);
}
