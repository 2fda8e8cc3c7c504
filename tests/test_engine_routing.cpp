/*
 * Sends parameter changes into the engine and checks which object ends up holding them. The
 * routing test compares the engine's route for every table index with a second layout written out
 * in expectedRoute, then turns the route's position back into an index to prove the round trip.
 * The other tests change a parameter by index or by ID and read the stored value from its owner,
 * often beside a neighbour that must stay as it was. Each test gets a new engine, so no change
 * carries over.
 */
#include <gtest/gtest.h>

#include "engine/ClockCurve.h"
#include "engine/ModAssignState.h"
#include "engine/QelTrivexv2_Engine_Main.h"
#include "engine/QelTrivexv2_SEQ1_Engine.h"
#include "engine/QelTrivexv2_SEQ23_Engine.h"
#include "engine/SharedScaleState.h"
#include "engine/modulation/ModUnitSet.h"
#include "engine/modulation/QelModEng_DrawLFO.h"
#include "engine/modulation/QelModEng_LFO.h"
#include "engine/modulation/QelModEng_ProbLFO.h"
#include "engine/modulation/QelModEng_SAH.h"
#include "engine/modulation/QelModEng_StepLFO.h"
#include "processor/ParameterTables.h"
#include "support/EngineTestAccess.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using Engine = QelTrivexv2_Engine_Main;
using Kind = Engine::RouteKind;

// The receiver each table index must reach, derived from the table layout.
Engine::Route expectedRoute (int index)
{
    // Both value rows share this layout of 57 entries. Offsets 6 to 8 and 41 to 56 give a default
    // Route, so index 148 (142 + 6) has no receiver while 151 (142 + 9) reaches seq2.
    auto valueRow = [] (int offset, Kind kind) -> Engine::Route
    {
        // onoff..size, then the randomize settings, values, switches, locks
        if (offset <= 5 || (offset >= 9 && offset <= 40))
            return { kind, 0, 0 };
        return {};
    };

    if (index <= 5) return { Kind::seq1, 0, 0 };
    if (index <= 13) return {};                                  // randomize range and targets
    if (index <= 125) return { Kind::seq1, 0, 0 };                // step pitch .. mute
    if (index <= 141) return {};                                 // step locks
    if (index <= 198) return valueRow (index - 142, Kind::seq2);
    if (index <= 255) return valueRow (index - 199, Kind::seq3);
    // Eight curves of five settings: index 263 gives (263 - 256) / 5 = 1, the second curve. The
    // setting is checked through the route's position instead.
    if (index <= 295) return { Kind::clockCurve, (index - 256) / 5, 0 };

    if (index <= 633)
    {
        // The two units have 169 entries each, 296 to 464 and 465 to 633, so both reduce to one
        // offset. Index 470 becomes unit 1, offset 5, the last entry with detail 0.
        const int unit = index >= 465 ? 1 : 0;
        const int offset = index - (unit == 0 ? 296 : 465);

        if (offset == 0) return { Kind::engineIndex, unit, 0 };
        if (offset == 1) return { Kind::smoothing, unit, 0 };
        if (offset <= 5) return { Kind::modEngine, unit, 0 };
        if (offset <= 42) return { Kind::modEngine, unit, 1 };
        if (offset <= 59) return { Kind::modEngine, unit, 2 };
        if (offset <= 161) return { Kind::modEngine, unit, 3 };
        return { Kind::modEngine, unit, 4 };
    }

    // Eight slots of eight settings, with the setting in detail: index 669 is 35 past the start,
    // so slot 4, setting 3.
    if (index <= 697) return { Kind::matrixSlot, (index - 634) / 8, (index - 634) % 8 };
    if (index <= 701) return { Kind::seq1, 0, 0 };
    if (index == 702) return { Kind::swing, 0, 0 };
    if (index <= 705) return { Kind::seq2, 0, 0 };
    if (index <= 708) return { Kind::seq3, 0, 0 };
    if (index <= 724) return { Kind::seq1, 0, 0 };
    if (index <= 729) return { Kind::keyControl, 0, 0, index - 725 };
    if (index == 730) return { Kind::snapIndex, 0, 0 };
    return { Kind::snapBank, 0, 0 };
}

// The table index that the receiving object names its position by; -2 for a
// receiver without positions.
int tableIndexOfPosition (const Engine::Route& route)
{
    // The position comes from the route under test, so a wrong one shows up as a wrong index. -2
    // stays distinct from the -1 expected for the step LFO's wave and step locks.
    const int p = route.position;

    if (route.kind == Kind::seq1)       return NoteRowPosition::tableIndexAt (p);
    if (route.kind == Kind::seq2)       return ValueRowPosition::tableIndexAt (0, p);
    if (route.kind == Kind::seq3)       return ValueRowPosition::tableIndexAt (1, p);
    if (route.kind == Kind::clockCurve) return ParamIndex::curve (route.index, (ParamIndex::CurveSetting) p);
    if (route.kind == Kind::matrixSlot) return ParamIndex::matrix (route.index, (ParamIndex::MatrixSetting) route.detail);
    if (route.kind == Kind::keyControl) return KeyControlState::tableIndexAt (p);

    // Each modulation engine lists its positions per unit, so the unit goes in with p. A detail
    // that matches none of the five falls through to -2 and fails the comparison.
    if (route.kind == Kind::modEngine)
    {
        const int unit = route.index;
        if (route.detail == ModUnitSet::lfoEngine)           return QelModEng_LFO::tableIndexAt (unit, p);
        if (route.detail == ModUnitSet::drawLfoEngine)       return QelModEng_DrawLFO::tableIndexAt (unit, p);
        if (route.detail == ModUnitSet::probLfoEngine)       return QelModEng_ProbLFO::tableIndexAt (unit, p);
        if (route.detail == ModUnitSet::stepLfoEngine)       return QelModEng_StepLFO::tableIndexAt (unit, p);
        if (route.detail == ModUnitSet::sampleAndHoldEngine) return QelModEng_SAH::tableIndexAt (unit, p);
    }

    return -2;
}

struct EngineRouting : ::testing::Test
{
    // Must stay above the engine: members are initialised in the order they are declared, and the
    // engine is built from this pointer.
    std::shared_ptr<SharedScaleState> scale = std::make_shared<SharedScaleState>();
    Engine engine { scale };

    void change (int tableIndex, float value) { engine.engineParameterChanged (tableIndex, value); }
    QelTrivexv2_SEQ1_Engine& seq1() { return EngineTestAccess::noteRow (engine); }
    // Row 0 is the one behind Kind::seq2 and the seqrow2 IDs, row 1 the one behind Kind::seq3 and
    // seqrow3.
    QelTrivexv2_SEQ23_Engine& valueRow (int row) { return EngineTestAccess::valueRow (engine, row); }
};
} // namespace

// The route the processor sends every change by: each table index reaches the
// receiver the table layout names, at the position whose name stands for that
// index in the receiver's own list.
TEST_F (EngineRouting, EveryTableIndexReachesItsReceiverAtItsNamedPosition)
{
    const auto& table = ParameterTables::shared();
    ASSERT_EQ (table.ids.size(), ParamIndex::numParameters);

    for (int index = 0; index < ParamIndex::numParameters; ++index)
    {
        SCOPED_TRACE (juce::String (index) + " " + table.ids[index]);
        const auto expected = expectedRoute (index);
        const auto& actual = EngineTestAccess::route (engine, index);

        // The kind decides which other fields mean anything, so a mismatch ends the test here. The
        // casts let a failure print plain numbers.
        ASSERT_EQ ((int) actual.kind, (int) expected.kind);

        const auto kindIs = [&] (std::initializer_list<Kind> kinds) { return std::find (kinds.begin(), kinds.end(), expected.kind) != kinds.end(); };

        if (kindIs ({ Kind::clockCurve, Kind::matrixSlot, Kind::modEngine, Kind::smoothing, Kind::engineIndex }))
        {
            EXPECT_EQ (actual.index, expected.index);
        }

        if (kindIs ({ Kind::matrixSlot, Kind::modEngine }))
        {
            EXPECT_EQ (actual.detail, expected.detail);
        }

        // The step LFO's wave and step locks reach its engine, which lists them
        // nowhere: the panel keeps them.
        const bool panelOnly = index >= ParamIndex::mod1First && index < ParamIndex::matrixFirst
                               && (table.ids[index].contains ("_slfo_wave") || table.ids[index].contains ("_slfo_lk"));

        if (kindIs ({ Kind::seq1, Kind::seq2, Kind::seq3, Kind::clockCurve, Kind::matrixSlot, Kind::keyControl, Kind::modEngine }))
        {
            EXPECT_EQ (tableIndexOfPosition (actual), panelOnly ? -1 : index);
        }
    }
}

TEST_F (EngineRouting, StepParametersLandInTheirSnapshotRecordByField)
{
    using ParamIndex::NoteStep, ParamIndex::ValueStep;

    // Every step field of every step, each to a value of its own, in bank 2,
    // snapshot 7.
    change (ParamIndex::snapBank, 2.0f);
    // Bank and snapshot come before the step changes because a step change lands in the record
    // selected at that moment.
    change (ParamIndex::snapIndex, 7.0f);

    // Multiples of 1/128 are exact in a float, so EXPECT_EQ can compare them. With 16 steps no two
    // fields share a value and none is 0, the default: field 1, step 2 gives (1 + 16 + 2) / 128 =
    // 19/128.
    const auto unitValue = [] (int field, int step) { return (float) (1 + field * 16 + step) / 128.0f; };

    for (int step = 0; step < ParamIndex::stepsPerRow; ++step)
    {
        for (auto field : { NoteStep::pitch, NoteStep::velocity, NoteStep::gate, NoteStep::probability })
            change (ParamIndex::seq1Step (field, step), unitValue ((int) field, step));
        // These fields repeat every 5, 2 and 3 steps, so a swap between them shows. Step 3 has
        // octave 3, a tie and a mute; step 4 has octave 4 and neither.
        change (ParamIndex::seq1Step (NoteStep::octave, step), (float) (step % 5));
        change (ParamIndex::seq1Step (NoteStep::tie, step), (float) (step % 2));
        change (ParamIndex::seq1Step (NoteStep::mute, step), (float) (step % 3 == 0));

        for (int row = 0; row < 2; ++row)
        {
            // The row number takes the place of the field: row 0 gets 1/128 to 16/128 and row 1
            // gets 17/128 to 32/128, so mixed-up rows cannot pass.
            change (ParamIndex::valueRowStep (row, ValueStep::value, step), unitValue (row, step));
            change (ParamIndex::valueRowStep (row, ValueStep::onOff, step), (float) ((step + row) % 2));
        }
    }

    const auto& note = seq1().getRecord (2, 7);

    for (int step = 0; step < ParamIndex::stepsPerRow; ++step)
    {
        SCOPED_TRACE (step);
        const auto s = (size_t) step;
        EXPECT_EQ (note.pitch[s].get(), unitValue ((int) NoteStep::pitch, step));
        EXPECT_EQ (note.velocity[s].get(), unitValue ((int) NoteStep::velocity, step));
        EXPECT_EQ (note.gate[s].get(), unitValue ((int) NoteStep::gate, step));
        EXPECT_EQ (note.probability[s].get(), unitValue ((int) NoteStep::probability, step));
        EXPECT_EQ (note.octave[s].get(), step % 5);
        EXPECT_EQ (note.tie[s].get(), step % 2 == 1);
        EXPECT_EQ (note.mute[s].get(), step % 3 == 0);

        for (int row = 0; row < 2; ++row)
        {
            const auto& values = valueRow (row).getRecord (2, 7);
            EXPECT_EQ (values.value[s].get(), unitValue (row, step));
            EXPECT_EQ (values.stepOn[s].get(), (step + row) % 2 == 1);
        }
    }

    // Other records keep their defaults.
    EXPECT_EQ (seq1().getRecord (2, 6).pitch[1].get(), 0.0f);
    EXPECT_EQ (valueRow (1).getRecord (1, 7).value[1].get(), 0.0f);
}

TEST_F (EngineRouting, TheListsHoldEachReceiversOwnIdsButTheSwing)
{
    // The sizes follow from the ranges in expectedRoute: 6 + 112 + 4 + 16 = 138 for seq1 and 6 +
    // 32 + 3 = 41 for each value row. A new row parameter changes both places.
    EXPECT_EQ (EngineTestAccess::seq1Ids (engine).size(), 138);
    EXPECT_EQ (EngineTestAccess::seq2Ids (engine).size(), 41);
    EXPECT_EQ (EngineTestAccess::seq3Ids (engine).size(), 41);
    EXPECT_EQ (EngineTestAccess::curveIds (engine).size(), 40);
    EXPECT_EQ (EngineTestAccess::matrixIds (engine).size(), 64);
    EXPECT_EQ (EngineTestAccess::keyIds (engine).size(), 5);

    // SEQ1's parameters in one order: the row's own, the swing taken out.
    auto rowIds = seq1().getParameterIds();
    // The row names the swing among its own parameters, but the engine routes it by a separate
    // kind, so it must go before the lists can match.
    rowIds.removeString (ParamId::of (ParamIndex::swing));
    EXPECT_EQ (EngineTestAccess::seq1Ids (engine), rowIds);
    EXPECT_EQ (EngineTestAccess::seq1Ids (engine)[NoteRowPosition::step (ParamIndex::NoteStep::mute, 15)], "seqrow1_stp_mute16");
    EXPECT_TRUE (EngineTestAccess::seq2Ids (engine).contains ("seq2set_tar_main"));
    EXPECT_EQ (EngineTestAccess::seq3Ids (engine)[40], "seqrow3_clkcurv");
    // 35 = 4 * 8 + 3 is the fourth setting of the fifth slot; 39 below = 7 * 5 + 4 is the last
    // setting of the last curve.
    EXPECT_EQ (EngineTestAccess::matrixIds (engine)[35], "modmtrx_u5_dstmain");
    EXPECT_EQ (EngineTestAccess::curveIds (engine)[39], "curve8_y2");
    EXPECT_EQ (EngineTestAccess::keyIds (engine).joinIntoString (","), "key_snapchange,key_transp,key_seqtrig,key_seqtrigmode,key_quantize");

    // Step locks have no receiver, and the swing and the two snapshot parameters have route kinds
    // of their own, so none may stand in a list.
    for (auto* id : { "seqrow1_stp_lock3", "seqrow2_stp_lock16", "seq1set_swing", "snap_index", "snap_bank" })
        for (auto* list : { &EngineTestAccess::seq1Ids (engine), &EngineTestAccess::seq2Ids (engine),
                            &EngineTestAccess::seq3Ids (engine), &EngineTestAccess::curveIds (engine),
                            &EngineTestAccess::matrixIds (engine), &EngineTestAccess::keyIds (engine) })
            EXPECT_FALSE (list->contains (id)) << id;

    // Indexes outside the table change nothing.
    change (-1, 1.0f);
    change (ParamIndex::numParameters, 1.0f);
}

TEST_F (EngineRouting, SnapshotIndexAndBankReachEngineAndAllRows)
{
    changeParameter (engine, "snap_index", 5.0f);
    EXPECT_EQ (EngineTestAccess::keySnapshotIndex (engine), 5);
    EXPECT_EQ (seq1().snapshotIndex.load(), 5);
    EXPECT_EQ (valueRow (0).snapshotIndex.load(), 5);
    EXPECT_EQ (valueRow (1).snapshotIndex.load(), 5);

    changeParameter (engine, "snap_bank", 3.0f);
    EXPECT_EQ (seq1().bank.load(), 3);
    EXPECT_EQ (valueRow (0).bank.load(), 3);
    EXPECT_EQ (valueRow (1).bank.load(), 3);

    // Values from a corrupt state are held where they index.
    changeParameter (engine, "snap_index", 40.0f);
    // 40 is held at 11, the highest snapshot index. NaN then gives 0, and since the index stood at
    // 11 before, that 0 cannot be a leftover.
    EXPECT_EQ (EngineTestAccess::keySnapshotIndex (engine), 11);
    changeParameter (engine, "snap_index", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (valueRow (0).snapshotIndex.load(), 0);
    changeParameter (engine, "snap_bank", -2.0f);
    EXPECT_EQ (valueRow (1).bank.load(), 0);
}

TEST_F (EngineRouting, MatrixCurveAndModulationIdsChangeOnlyTheirOwner)
{
    // The parameter uses 0 for no target, so the stored number is one less: 0 gives -1 and 128
    // gives 127. Depth is spread from 0..1 to -1..1, so 0.5 gives 0. The u3 in the ID is slot 2.
    changeParameter (engine, "modmtrx_u3_dstcc", 0.0f);
    EXPECT_EQ (EngineTestAccess::matrixSlot (engine, 2).ccTarget.load(), -1);
    changeParameter (engine, "modmtrx_u3_dstcc", 128.0f);
    EXPECT_EQ (EngineTestAccess::matrixSlot (engine, 2).ccTarget.load(), 127);
    changeParameter (engine, "modmtrx_u3_dstdep", 0.0f);
    EXPECT_EQ (EngineTestAccess::matrixSlot (engine, 2).depth.load(), -1.0f);
    changeParameter (engine, "modmtrx_u3_dstdep", 0.5f);
    EXPECT_EQ (EngineTestAccess::matrixSlot (engine, 2).depth.load(), 0.0f);

    for (int s = 0; s < 8; ++s)
        if (s != 2)
        {
            EXPECT_EQ (EngineTestAccess::matrixSlot (engine, s).ccTarget.load(), -1);
            EXPECT_EQ (EngineTestAccess::matrixSlot (engine, s).depth.load(), 0.0f);
        }

    // The flags follow at once, without a message thread.
    changeParameter (engine, "modmtrx_u8_src", 3.0f);
    changeParameter (engine, "modmtrx_u8_dstmain", 3.0f);
    changeParameter (engine, "modmtrx_u8_dstcc", 8.0f);
    changeParameter (engine, "modmtrx_u8_dstdep", 0.8f);
    EXPECT_TRUE (EngineTestAccess::matrixSlot (engine, 7).ccTargetActive.load());
    EXPECT_EQ (EngineTestAccess::matrixSlot (engine, 7).ccTarget.load(), 7);

    // curve6 is entry 5. Its x1 goes through shapeControlValue before it is stored, and the other
    // seven must keep 0.5.
    changeParameter (engine, "curve6_x1", 1.0f);
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ (EngineTestAccess::clockCurve (engine, c).x1.load(), c == 5 ? ClockCurve::shapeControlValue (1.0f) : 0.5f) << c;

    changeParameter (engine, "mod2_engine", 7.0f);
    EXPECT_EQ (engine.getModUnits().engineIndex[1].load(), 7);
    EXPECT_EQ (engine.getModUnits().engineIndex[0].load(), 0);
    changeParameter (engine, "mod1_engine", 3.0f);
    EXPECT_EQ (engine.getModUnits().engineIndex[0].load(), 3);
}

TEST_F (EngineRouting, SmoothingFollowsItsCutoffFormula)
{
    auto& smoothing = engine.getModUnits().smoothing;

    // Before preparation the inverse rate is 0, so the coefficient is 0.
    changeParameter (engine, "mod1_smth", 0.5f);
    EXPECT_TRUE (smoothing[0].on.load());
    // A larger value means a lower cutoff. For 0.5, the power is about 0.8706, so the cutoff is
    // 0.1294 * 29.7 + 0.3, about 4.14 Hz.
    EXPECT_FLOAT_EQ (smoothing[0].cutoff.load(), (1.0f - std::pow (0.5f, 0.2f)) * 29.7f + 0.3f);
    EXPECT_EQ (smoothing[0].coefficient.load(), 0.0f);

    // No parameter changes before the next check, so prepareToPlay itself has to work out the
    // coefficient for the cutoff set earlier.
    engine.prepareToPlay (48000.0, 256);
    const float r = 48000.0f, inv = 1.0f / r;
    auto coefficientFor = [&] (float cutoff)
    {
        // The factor (r + r) * inv * 0.5 comes to 1, so g is tan (pi * cutoff / r). At 30 Hz and
        // 48 kHz both g and the coefficient are about 0.00196.
        const float g = std::tan (cutoff * juce::MathConstants<float>::twoPi * inv * 0.5f) * (r + r) * inv * 0.5f;
        return g / (g + 1.0f);
    };
    EXPECT_FLOAT_EQ (smoothing[0].coefficient.load(), coefficientFor (smoothing[0].cutoff.load()));

    // 0 switches smoothing off but still sets 30 Hz.
    changeParameter (engine, "mod2_smth", 0.0f);
    EXPECT_FALSE (smoothing[1].on.load());
    EXPECT_FLOAT_EQ (smoothing[1].cutoff.load(), 30.0f);
    EXPECT_FLOAT_EQ (smoothing[1].coefficient.load(), coefficientFor (30.0f));
    changeParameter (engine, "mod2_smth", 1.0f);
    EXPECT_FLOAT_EQ (smoothing[1].cutoff.load(), 0.3f);

    // Below 1 kHz the coefficients are computed at 1 kHz.
    Engine slow { scale };
    changeParameter (slow, "mod1_smth", 0.0f);
    slow.prepareToPlay (500.0, 64);
    // Prepared at 500 Hz, the unit keeps 1000 as its rate, so for 30 Hz the tan argument is pi *
    // 30 / 1000, about 0.094.
    EXPECT_EQ (slow.getModUnits().smoothing[0].sampleRate, 1000.0f);

    changeParameter (engine, "mod1_smth", std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE (std::isfinite (smoothing[0].coefficient.load()));
}

TEST_F (EngineRouting, KeyControlSwitches)
{
    auto& keys = EngineTestAccess::keyControl (engine);

    changeParameter (engine, "key_snapchange", 1.0f);
    changeParameter (engine, "key_transp", 1.0f);
    EXPECT_TRUE (keys.snapshotChangeOn.load());
    EXPECT_TRUE (keys.transposeOn.load());

    // The gate is opened by hand so that finding it closed proves the change closed it. It has to
    // be opened again for the mode, as the first change already cleared it.
    keys.gate.store (true);
    changeParameter (engine, "key_seqtrig", 1.0f);
    EXPECT_TRUE (keys.triggerOn.load());
    EXPECT_FALSE (keys.gate.load());

    keys.gate.store (true);
    changeParameter (engine, "key_seqtrigmode", 2.0f);
    EXPECT_EQ (keys.triggerMode.load(), 2);
    EXPECT_FALSE (keys.gate.load());

    changeParameter (engine, "key_quantize", 4.0f);
    EXPECT_EQ (keys.quantize.load(), 4);

    changeParameter (engine, "key_snapchange", 0.0f);
    EXPECT_FALSE (keys.snapshotChangeOn.load());
}

TEST_F (EngineRouting, RowIdsReachTheirRow)
{
    // Settings that the rows keep once whatever the bank: each ID reaches its own row only.
    changeParameter (engine, "seqrow2_seqspd", 7.0f);
    // The untouched rows still show 3, so a 7 sent to the wrong row or to all of them fails.
    EXPECT_EQ (EngineTestAccess::rowSettings (valueRow (0)).speed.get(), 7);
    EXPECT_EQ (EngineTestAccess::rowSettings (seq1()).speed.get(), 3);
    EXPECT_EQ (EngineTestAccess::rowSettings (valueRow (1)).speed.get(), 3);

    changeParameter (engine, "seqrow3_seqdir", 4.0f);
    EXPECT_EQ (EngineTestAccess::rowSettings (valueRow (1)).direction.get(), 4);
    EXPECT_EQ (EngineTestAccess::rowSettings (valueRow (0)).direction.get(), 0);

    changeParameter (engine, "seqrow1_seqstrt", 5.0f);
    EXPECT_EQ (EngineTestAccess::rowSettings (seq1()).start.get(), 5);

    // Swing reaches all three rows.
    changeParameter (engine, "seq1set_swing", 2.0f);
    // The table value 2 becomes 0.8. The ID names SEQ1, but its route kind is swing, and the rows
    // must all hold the same amount.
    const double swing = 0.2 + 0.3 * 2.0;
    EXPECT_NEAR (EngineTestAccess::swingAmount (seq1()), swing, 1.0e-6);
    EXPECT_NEAR (EngineTestAccess::swingAmount (valueRow (0)), swing, 1.0e-6);
    EXPECT_NEAR (EngineTestAccess::swingAmount (valueRow (1)), swing, 1.0e-6);

    changeParameter (engine, "seq3set_rng", 0.25f);
    EXPECT_FLOAT_EQ (EngineTestAccess::outputRange (valueRow (1)), 0.25f);
    EXPECT_FLOAT_EQ (EngineTestAccess::outputRange (valueRow (0)), 1.0f);
}
