/*
 * Checks how modulation slots and the two modulation units turn parameter changes into state the
 * engine can use. The slot tests feed raw parameter values through setSlotParameter, then read
 * back the stored atomics, the derived activity flags and the scaled contribution. The unit tests
 * build a ModUnitSet and compare its ten parameter lists with the engines that receive those
 * parameters. The last test goes through the main engine, from a parameter change by ID to a
 * rendered sample.
 */
#include "engine/ModAssignState.h"
#include "engine/QelTrivexv2_Engine_Main.h"
#include "engine/SharedScaleState.h"
#include "engine/modulation/ModUnitSet.h"
#include "engine/modulation/QelModEng_DrawLFO.h"
#include "engine/modulation/QelModEng_StepLFO.h"

#include <gtest/gtest.h>

#include "support/EngineTestAccess.h"

#include <set>
#include <thread>

namespace
{
// Expected or observed activity flags of one slot. The tests fill it by position, so the order
// any, seq, midi, cc has to stay in step with flagsOf and with every braced list below.
struct Flags
{
    bool any, seq, midi, cc;
};

Flags flagsOf (const ModAssignState& slot)
{
    // Four separate atomic loads, not one joint snapshot: the result is only coherent while no
    // other thread is changing the slot.
    return { slot.anyTargetActive.load(), slot.seqTargetActive.load(), slot.midiTargetActive.load(), slot.ccTargetActive.load() };
}

// Compares all four flags even after a mismatch, since EXPECT does not stop the test. Failures are
// reported at the lines in here, so the text in what is what identifies the calling step.
void expectFlags (const ModAssignState& slot, Flags expected, const char* what)
{
    const auto f = flagsOf (slot);
    EXPECT_EQ (f.any, expected.any) << what;
    EXPECT_EQ (f.seq, expected.seq) << what;
    EXPECT_EQ (f.midi, expected.midi) << what;
    EXPECT_EQ (f.cc, expected.cc) << what;
}

TEST (ModulationMatrixSlot, IdsDefaultsAndConversions)
{
    // The slot index counts from zero but the IDs count from one, so index 2 yields
    // "modmtrx_u3_...".
    ModAssignState slot (2);
    EXPECT_EQ (slot.slotIndex, 2);
    // ASSERT rather than EXPECT, because the reads up to index 7 below need all eight entries.
    ASSERT_EQ (slot.parameterIds.size(), 8);
    EXPECT_EQ (slot.parameterIds[0], "modmtrx_u3_src");
    EXPECT_EQ (slot.parameterIds[2], "modmtrx_u3_srcmax");
    EXPECT_EQ (slot.parameterIds[7], "modmtrx_u3_dstdep");
    EXPECT_EQ (slot.findParameterPosition ("modmtrx_u3_dstcc"), 6);
    EXPECT_EQ (slot.findParameterPosition ("modmtrx_u1_dstcc"), -1);

    EXPECT_EQ (slot.source.load(), 0);
    EXPECT_EQ (slot.sourceRange.load(), 1.0f);
    EXPECT_EQ (slot.ccTarget.load(), -1);
    expectFlags (slot, { false, false, false, false }, "defaults");

    // Depth arrives as 0 to 1 and is stored as 2 * value - 1: 0 gives -1, 0.75 gives 0.5, and the
    // midpoint 0.5 means no modulation.
    slot.setSlotParameter (ModAssignState::positionDepth, 0.0f);
    EXPECT_EQ (slot.depth.load(), -1.0f);
    slot.setSlotParameter (ModAssignState::positionDepth, 1.0f);
    EXPECT_EQ (slot.depth.load(), 1.0f);
    slot.setSlotParameter (ModAssignState::positionDepth, 0.75f);
    EXPECT_EQ (slot.depth.load(), 0.5f);
    // The controller parameter is offset by one so that 0 can mean "none": 0 is stored as -1, and
    // 128 as controller 127.
    slot.setSlotParameter (ModAssignState::positionCcTarget, 0.0f);
    EXPECT_EQ (slot.ccTarget.load(), -1);
    slot.setSlotParameter (ModAssignState::positionCcTarget, 128.0f);
    EXPECT_EQ (slot.ccTarget.load(), 127);
    // Fractions are cut off, not rounded: 3.9 selects source 3.
    slot.setSlotParameter (ModAssignState::positionSource, 3.9f);
    EXPECT_EQ (slot.source.load(), 3);

    // Wild values stay within the parameters' ranges.
    slot.setSlotParameter (ModAssignState::positionCcTarget, 1.0e9f);
    EXPECT_EQ (slot.ccTarget.load(), 127);
    // NaN fails ordinary range comparisons, so it needs its own outcome: source falls back to 0,
    // and depth to a stored 0, both of which leave the slot inactive.
    slot.setSlotParameter (ModAssignState::positionSource, std::nanf (""));
    EXPECT_EQ (slot.source.load(), 0);
    slot.setSlotParameter (ModAssignState::positionDepth, std::nanf (""));
    EXPECT_EQ (slot.depth.load(), 0.0f);
    slot.setSlotParameter (ModAssignState::positionSourceMin, -4.0f);
    EXPECT_EQ (slot.sourceMin.load(), 0.0f);
    slot.setSlotParameter (ModAssignState::positionSeqTarget, 99.0f);
    EXPECT_EQ (slot.seqTarget.load(), 13);
    slot.setSlotParameter (42, 1.0f);   // no such position: nothing happens
}

TEST (ModulationMatrixSlot, FlagsFollowEveryChangeAtOnce)
{
    ModAssignState slot (0);

    // SEQ2 to a controller, controller parameter 0 (none), depth 0.8: nothing active.
    slot.setSlotParameter (ModAssignState::positionSource, 1.0f);
    slot.setSlotParameter (ModAssignState::positionTargetType, 3.0f);
    // Parameter 0 is stored as -1, so the source and the depth of about 0.6 have nothing to drive.
    slot.setSlotParameter (ModAssignState::positionCcTarget, 0.0f);
    slot.setSlotParameter (ModAssignState::positionDepth, 0.8f);
    expectFlags (slot, { false, false, false, false }, "cc none");

    slot.setSlotParameter (ModAssignState::positionCcTarget, 8.0f);
    EXPECT_EQ (slot.ccTarget.load(), 7);
    expectFlags (slot, { true, false, false, true }, "cc 7");

    // Depth 0 turns any slot off, whatever its targets.
    slot.setSlotParameter (ModAssignState::positionDepth, 0.5f);
    expectFlags (slot, { false, false, false, false }, "depth 0");
    // 0.2 is stored as about -0.6. Activity depends on depth being non-zero, not on its sign.
    slot.setSlotParameter (ModAssignState::positionDepth, 0.2f);
    expectFlags (slot, { true, false, false, true }, "negative depth");

    // Target kinds switch without any delay.
    slot.setSlotParameter (ModAssignState::positionSeqTarget, 2.0f);
    // The controller target is still 7 here, yet its flag must drop: only the target belonging to
    // the selected type counts.
    slot.setSlotParameter (ModAssignState::positionTargetType, 1.0f);
    expectFlags (slot, { true, true, false, false }, "seq");
    slot.setSlotParameter (ModAssignState::positionTargetType, 2.0f);
    expectFlags (slot, { false, false, false, false }, "midi without a midi target");
    slot.setSlotParameter (ModAssignState::positionMidiTarget, 2.0f);
    expectFlags (slot, { true, false, true, false }, "pitch bend");
    slot.setSlotParameter (ModAssignState::positionTargetType, 0.0f);
    expectFlags (slot, { false, false, false, false }, "no target type");
    // Selecting type 2 again would bring the pitch bend target back, as its value was kept. The
    // flags are therefore off here because of the source alone.
    slot.setSlotParameter (ModAssignState::positionTargetType, 2.0f);
    slot.setSlotParameter (ModAssignState::positionSource, 0.0f);
    expectFlags (slot, { false, false, false, false }, "no source");
}

TEST (ModulationMatrixSlot, Contribution)
{
    ModAssignState slot (0);
    slot.setSlotParameter (ModAssignState::positionSourceMin, 0.25f);
    slot.setSlotParameter (ModAssignState::positionSourceRange, 0.5f);
    slot.setSlotParameter (ModAssignState::positionDepth, 0.0f);   // depth -1
    // The source is scaled into the space above the minimum, then by the range, then by depth: 1
    // gives (0.75 * 0.5 + 0.25) * -1 = -0.625, while 0 leaves just the minimum, -0.25.
    EXPECT_FLOAT_EQ (slot.contributionFor (1.0f), -((0.75f * 0.5f) + 0.25f));
    EXPECT_FLOAT_EQ (slot.contributionFor (0.0f), -0.25f);
}

// Two threads changing one slot at the same time: once both are done, the
// flags match the slot's final values.
TEST (ModulationMatrixSlot, ConcurrentChangesLeaveConsistentFlags)
{
    // Repeated because thread interleaving differs from run to run. The round number also shifts
    // the final source, so both outcomes are covered.
    for (int round = 0; round < 50; ++round)
    {
        ModAssignState slot (0);
        slot.setSlotParameter (ModAssignState::positionTargetType, 3.0f);
        slot.setSlotParameter (ModAssignState::positionCcTarget, 5.0f);

        std::thread a ([&] {
            // The last write has i = 199, so the source ends at 1 in even rounds and at 0 in odd
            // ones.
            for (int i = 0; i < 200; ++i)
                slot.setSlotParameter (ModAssignState::positionSource, (float) ((i + round) % 2));
        });
        std::thread b ([&] {
            // Alternates between stored depth 0 and about 0.8, ending on 0.8. Whether the slot
            // ends up active thus hangs on the source, though both threads keep toggling the flags
            // on the way.
            for (int i = 0; i < 200; ++i)
                slot.setSlotParameter (ModAssignState::positionDepth, (i % 2) == 0 ? 0.5f : 0.9f);
        });
        // Both joins must come before the reads below; only then are source, depth and flags
        // final.
        a.join();
        b.join();

        // Type and controller target were fixed before the threads started, so source and depth
        // alone decide, and the overall flag must equal the controller flag.
        const bool shouldDrive = slot.source.load() != 0 && slot.depth.load() != 0.0f;
        EXPECT_EQ (slot.ccTargetActive.load(), shouldDrive);
        EXPECT_EQ (slot.anyTargetActive.load(), shouldDrive);
    }
}

class ModulationUnitSet : public ::testing::Test
{
protected:
    // Creates the engines before binding their parameters. GoogleTest builds a new fixture per
    // test, so no test sees another's changes to the set.
    void SetUp() override
    {
        createModUnitEngines (set);
        bindModUnitParameters (set);
    }

    ModUnitSet set;
};

TEST_F (ModulationUnitSet, ListsHoldEveryUnitIdOnceInOrder)
{
    // List lengths by engine kind, in the order of the kind index. They add up to 167 per unit.
    const int expectedSizes[] = { 4, 37, 17, 102, 7 };
    std::set<juce::String> all;

    for (int kind = 0; kind < 5; ++kind)
    {
        for (int unit = 0; unit < 2; ++unit)
        {
            // Lists are interleaved by unit: kind 3 of the first unit is list 6, and kind 1 of the
            // second is list 3.
            const auto& list = set.parameterIds[(size_t) (2 * kind + unit)];
            EXPECT_EQ (list.size(), expectedSizes[kind]) << kind;

            for (auto& id : list)
            {
                EXPECT_TRUE (id.startsWith ("mod" + juce::String (unit + 1) + "_")) << id;
                // One set spans both units and all kinds, so an ID shared between two lists fails
                // here as well as one repeated within a list.
                EXPECT_TRUE (all.insert (id).second) << "twice: " << id;
            }
        }
    }

    EXPECT_EQ (all.size(), 2u * 167u);
    EXPECT_EQ (all.count ("mod1_engine"), 0u);
    EXPECT_EQ (all.count ("mod1_smth"), 0u);

    // Pins exact positions, so inserting or reordering an ID fails even when the list lengths
    // still match.
    const auto& stepList = set.parameterIds[6];
    EXPECT_EQ (stepList[0], "mod1_slfo_wave");
    EXPECT_EQ (stepList[1], "mod1_slfo_spd");
    EXPECT_EQ (stepList[5], "mod1_slfo_swg");
    EXPECT_EQ (stepList[6], "mod1_slfo_w1");
    EXPECT_EQ (stepList[7], "mod1_slfo_vl1");
    EXPECT_EQ (stepList[100], "mod1_slfo_m1_r16");
    EXPECT_EQ (stepList[101], "mod1_slfo_m2_r16");
    EXPECT_EQ (set.parameterIds[3][31], "mod2_dlfo_stp32");
    EXPECT_EQ (set.parameterIds[4][16], "mod1_plfo_phase");
    EXPECT_EQ (set.parameterIds[9][6], "mod2_sah_dstsmth");

    // Each engine knows the IDs it is handed.
    for (int unit = 0; unit < 2; ++unit)
        for (int kind = 0; kind < 5; ++kind)
            ASSERT_NE (set.engines[(size_t) unit][(size_t) kind], nullptr);

    EXPECT_EQ (set.engineIndex[0].load(), 0);
    EXPECT_EQ (set.engineIndex[1].load(), 0);
}

TEST_F (ModulationUnitSet, UnitListsAreTheEnginesOwnButTheStepLfos)
{
    // Every engine but the step LFO is routed by its own list; the step LFO's
    // list in the unit also names its wave and step locks, which the engine
    // leaves to the panel.
    for (int unit = 0; unit < 2; ++unit)
        for (int kind = 0; kind < 5; ++kind)
        {
            const auto& unitList = set.parameterIds[(size_t) (2 * kind + unit)];
            const auto& engine = *set.engines[(size_t) unit][(size_t) kind];

            for (auto& id : unitList)
            {
                const bool panelOnly = id.contains ("_slfo_wave") || id.contains ("_slfo_lk");
                // Checks both directions: a panel-only ID must be unknown to the engine, and any
                // other ID must be found there.
                EXPECT_EQ (engine.findParameterPosition (id) < 0, panelOnly) << id;
            }

            if (kind != ModUnitSet::stepLfoEngine)
            {
                // The loop above only proves that the engine knows the unit's IDs; comparing whole
                // lists also catches an ID that the engine has and the unit lacks.
                EXPECT_EQ (unitList, engine.getParameterIds()) << kind;
            }
        }
}

TEST (ModulationUnitRouting, AChangeReachesTheEngineOfItsListSelectedOrNot)
{
    QelTrivexv2_Engine_Main main (std::make_shared<SharedScaleState>());
    // Index 0 is not the draw LFO, so the changes below go to an engine that is not selected.
    ASSERT_EQ (main.getModUnits().engineIndex[1].load(), 0);   // unit 2 runs its LFO

    changeParameter (main, "mod2_dlfo_size", 0.0f);
    changeParameter (main, "mod2_dlfo_interp", 2.0f);
    changeParameter (main, "mod2_dlfo_stp1", 0.75f);

    auto& draw = *main.getModUnits().engines[1][ModUnitSet::drawLfoEngine];
    // Prepared after the parameter changes, so the values sent earlier have to survive
    // preparation.
    draw.prepareEngine ({ 48000.0, 64 });
    ModUnitDisplay display;
    // Prefilled with -1, so a render that writes nothing cannot pass for the expected 0.25.
    std::vector<float> out (64, -1.0f);
    draw.renderBlock (out.data(), display, false, 64, 0.0f);
    // The step was sent as 0.75 and the first sample is expected at 1 - 0.75 = 0.25.
    EXPECT_NEAR (out[0], 0.25f, 1e-6f);
}
} // namespace
