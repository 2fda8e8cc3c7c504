/*
 * Drives the modulation engines with extreme input and checks the samples and display values that
 * come back. An engine set is built, an engine is prepared with a sample rate and block size,
 * parameters are set, and modtest::render returns the block while filling a ModUnitDisplay. The
 * cases are out-of-range values, engines that skip prepare, and blocks longer than the prepared
 * size. Each test makes its own engines, so no phase or level carries over between tests.
 */
#include "support/ModulationEngineDriver.h"

#include "engine/modulation/ModUnitSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Every engine under wild parameters, tempos, positions, sample rates and block
// sizes: the control signal stays finite and within 0..1, and nothing hangs or
// reads outside a table.
TEST (ModulationBadInput, WildValuesNeverLeaveTheControlRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> wildValues { nan, inf, -inf, -1.0e9f, 1.0e9f, -1.0f, 0.0f, 0.5f, 1.0f, 3.0f, 26.0f, 128.0f };
    const std::vector<float> tempos { 0.0f, -30.0f, nan, inf, 1.0e9f, 5.0f, 300.0f };
    const std::vector<float> positions { -4.0f, 0.0f, 3.3f, 1.0e7f, nan, inf, -inf };
    const std::vector<int> blockSizes { 1, 7, 64, 200 };   // 200: beyond the prepared size

    // The fixed seed gives the same sequence of choices in each run, so a failing round can be
    // reproduced from its message.
    juce::Random dice (99);

    for (double sampleRate : { 8000.0, 44100.0, 384000.0 })
    {
        ModUnitSet set;
        createModUnitEngines (set);
        bindModUnitParameters (set);

        for (int kind = 0; kind < ModUnitSet::numEngineKinds; ++kind)
        {
            auto& engine = *set.engines[0][(size_t) kind];
            engine.setRandomSeed (kind);
            modtest::prepare (engine, sampleRate, 64);
            ModUnitDisplay display;

            for (int round = 0; round < 40; ++round)
            {
                // Each id has one chance in three of a new value per round, so wild values from
                // earlier rounds stay in force and build up combinations. For kind 3 the ids come
                // from list 6.
                for (auto& id : set.parameterIds[(size_t) (2 * kind)])
                    if (dice.nextInt (3) == 0)
                        modtest::setParameter (engine, id, wildValues[(size_t) dice.nextInt ((int) wildValues.size())]);

                engine.setBpm (tempos[(size_t) dice.nextInt ((int) tempos.size())]);

                if (round % 7 == 0)
                    engine.resetPhase();

                const int n = blockSizes[(size_t) dice.nextInt ((int) blockSizes.size())];
                const float ppq = positions[(size_t) dice.nextInt ((int) positions.size())];
                // The request has to come before the block, because a block without one publishes
                // nothing and the checks below would read an earlier round's values.
                engine.requestDisplay();
                const auto out = modtest::render (engine, display, n, dice.nextBool(), ppq, 0.0f);

                for (int i = 0; i < n; ++i)
                {
                    // A comparison with NaN is false, so this one condition also fails for a
                    // sample that is not a number.
                    ASSERT_TRUE (out[(size_t) i] >= 0.0f && out[(size_t) i] <= 1.0f)
                        << "engine " << kind << " at " << sampleRate << " Hz, round " << round << ", sample " << i << ": " << out[(size_t) i];
                }

                ASSERT_TRUE (std::isfinite (display.phase.load()));
                ASSERT_TRUE (std::isfinite (display.level.load()));
                ASSERT_TRUE (std::isfinite (display.holdOutput.load()));
                ASSERT_GE (display.step.load(), 0);
                ASSERT_LE (display.step.load(), 15);
            }
        }
    }
}

// The second unit's engines are rendered without a call to prepare, and each sample has to be
// exactly 0.
TEST (ModulationBadInput, UnpreparedEnginesRenderSilence)
{
    ModUnitSet set;
    createModUnitEngines (set);

    for (auto& engine : set.engines[1])
    {
        ModUnitDisplay display;
        const auto out = modtest::render (*engine, display, 100, true, 1.0f);

        for (float v : out)
            ASSERT_EQ (v, 0.0f);
    }
}

// A block longer than the prepared size plays as the same signal as the
// prepared-size pieces it is cut into.
TEST (ModulationBadInput, LongBlocksRunInPreparedSizePieces)
{
    ModUnitSet a, b;
    createModUnitEngines (a);
    createModUnitEngines (b);

    for (auto* set : { &a, &b })
    {
        auto& lfo = *set->engines[0][0];
        modtest::prepare (lfo, 48000.0, 64);
        modtest::setParameter (lfo, "mod1_lfo_rate", 0.9f);
    }

    ModUnitDisplay display;
    const auto whole = modtest::render (*a.engines[0][0], display, 256);
    std::vector<float> pieces;

    // The second engine keeps its phase from call to call, so four blocks of 64 line up with the
    // 256 samples rendered at once.
    for (int p = 0; p < 4; ++p)
    {
        const auto out = modtest::render (*b.engines[0][0], display, 64);
        pieces.insert (pieces.end(), out.begin(), out.end());
    }

    ASSERT_EQ (whole.size(), pieces.size());
    for (size_t i = 0; i < whole.size(); ++i)
        ASSERT_EQ (whole[i], pieces[i]) << i;
}
} // namespace
