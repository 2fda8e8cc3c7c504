#include <gtest/gtest.h>

#include "engine/ClockCurve.h"
#include "engine/ModAssignState.h"
#include "engine/QelTrivexv2_Engine_Main.h"
#include "engine/QelTrivexv2_SEQ1_Engine.h"
#include "engine/QelTrivexv2_SEQ23_Engine.h"
#include "engine/SharedScaleState.h"
#include "engine/modulation/ModUnitSet.h"
#include "processor/ParameterTables.h"

#include <cmath>
#include <limits>

namespace
{
using Engine = QelTrivexv2_Engine_Main;
using Kind = Engine::RouteKind;

// The router each table index must reach, derived from the table layout.
Engine::Route expectedRoute (int index)
{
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
    if (index <= 295) return { Kind::clockCurve, (index - 256) / 5, 0 };

    if (index <= 633)
    {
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

    if (index <= 697) return { Kind::matrixSlot, (index - 634) / 8, (index - 634) % 8 };
    if (index <= 701) return { Kind::seq1, 0, 0 };
    if (index == 702) return { Kind::swing, 0, 0 };
    if (index <= 705) return { Kind::seq2, 0, 0 };
    if (index <= 708) return { Kind::seq3, 0, 0 };
    if (index <= 724) return { Kind::seq1, 0, 0 };
    if (index <= 729) return { Kind::keyControl, index - 725, 0 };
    if (index == 730) return { Kind::snapIndex, 0, 0 };
    return { Kind::snapBank, 0, 0 };
}

struct EngineRouting : ::testing::Test
{
    std::shared_ptr<SharedScaleState> scale = std::make_shared<SharedScaleState>();
    Engine engine { scale };
};
} // namespace

TEST_F (EngineRouting, EveryTableIdReachesItsRouter)
{
    const auto& table = ParameterTables::shared();
    ASSERT_EQ (table.ids.size(), 732);

    for (int index = 0; index < table.ids.size(); ++index)
    {
        const auto& id = table.ids.getReference (index);
        const auto expected = expectedRoute (index);
        const auto actual = engine.findRoute (id);

        EXPECT_EQ ((int) actual.kind, (int) expected.kind) << index << " " << id;

        if (expected.kind == Kind::clockCurve || expected.kind == Kind::keyControl || expected.kind == Kind::matrixSlot
            || expected.kind == Kind::modEngine || expected.kind == Kind::smoothing || expected.kind == Kind::engineIndex)
        {
            EXPECT_EQ (actual.index, expected.index) << index << " " << id;
        }

        if (expected.kind == Kind::matrixSlot || expected.kind == Kind::modEngine)
        {
            EXPECT_EQ (actual.detail, expected.detail) << index << " " << id;
        }
    }

    // The owners agree: each curve and slot owns the IDs routed to it.
    for (int index = 256; index <= 295; ++index)
        EXPECT_TRUE (engine.getClockCurve ((index - 256) / 5).parameterIds.contains (table.ids[index]));

    for (int index = 634; index <= 697; ++index)
        EXPECT_EQ (engine.getMatrixSlot ((index - 634) / 8).findParameterPosition (table.ids[index]), (index - 634) % 8);

    // Near misses reach nothing.
    for (auto* id : { "SEQROW1_ONOFF", "Seq1set_swing", "snap_index ", "mod3_engine", "curve9_mode", "modmtrx_u9_src", "" })
        EXPECT_EQ ((int) engine.findRoute (id).kind, (int) Kind::none) << id;
}

TEST_F (EngineRouting, TheSixListsHoldTheirIdsInOrder)
{
    EXPECT_EQ (engine.getSeq1Ids().size(), 138);
    EXPECT_EQ (engine.getSeq2Ids().size(), 41);
    EXPECT_EQ (engine.getSeq3Ids().size(), 41);
    EXPECT_EQ (engine.getCurveIds().size(), 40);
    EXPECT_EQ (engine.getMatrixIds().size(), 64);
    EXPECT_EQ (engine.getKeyIds().size(), 5);

    EXPECT_EQ (engine.getSeq1Ids()[6], "seqrow1_stp_ptch1");
    EXPECT_EQ (engine.getSeq1Ids()[12], "seqrow1_stp_mute1");
    EXPECT_EQ (engine.getSeq1Ids()[13], "seqrow1_stp_ptch2");
    EXPECT_EQ (engine.getSeq1Ids()[117], "seqrow1_stp_mute16");
    EXPECT_EQ (engine.getSeq1Ids()[126], "cscale_b1");
    EXPECT_EQ (engine.getSeq2Ids()[36], "seqrow2_stp_val16");
    EXPECT_EQ (engine.getSeq2Ids()[37], "seqrow2_stp_onoff16");
    EXPECT_EQ (engine.getSeq2Ids()[38], "seq2set_tar_main");
    EXPECT_EQ (engine.getSeq3Ids()[40], "seq3set_rng");
    EXPECT_EQ (engine.getMatrixIds()[35], "modmtrx_u5_dstmain");
    EXPECT_EQ (engine.getMatrixIds()[39], "modmtrx_u5_dstdep");
    EXPECT_EQ (engine.getCurveIds()[39], "curve8_y2");

    for (auto* id : { "seqrow1_stp_lock3", "seqrow2_stp_lock16", "seq1set_swing", "snap_index", "snap_bank" })
        for (auto* list : { &engine.getSeq1Ids(), &engine.getSeq2Ids(), &engine.getSeq3Ids(), &engine.getCurveIds(),
                            &engine.getMatrixIds(), &engine.getKeyIds() })
            EXPECT_FALSE (list->contains (id)) << id;
}

TEST_F (EngineRouting, SnapshotIndexAndBankReachEngineAndAllRows)
{
    engine.engineParameterChanged ("snap_index", 5.0f);
    EXPECT_EQ (engine.keySnapshotIndex.load(), 5);
    EXPECT_EQ (engine.seq1->snapshotIndex.load(), 5);
    EXPECT_EQ (engine.seq2->snapshotIndex.load(), 5);
    EXPECT_EQ (engine.seq3->snapshotIndex.load(), 5);

    engine.engineParameterChanged ("snap_bank", 3.0f);
    EXPECT_EQ (engine.seq1->bank.load(), 3);
    EXPECT_EQ (engine.seq2->bank.load(), 3);
    EXPECT_EQ (engine.seq3->bank.load(), 3);

    // Values from a corrupt state are held where they index.
    engine.engineParameterChanged ("snap_index", 40.0f);
    EXPECT_EQ (engine.keySnapshotIndex.load(), 11);
    engine.engineParameterChanged ("snap_index", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (engine.seq2->snapshotIndex.load(), 0);
    engine.engineParameterChanged ("snap_bank", -2.0f);
    EXPECT_EQ (engine.seq3->bank.load(), 0);
}

TEST_F (EngineRouting, MatrixCurveAndModulationIdsChangeOnlyTheirOwner)
{
    engine.engineParameterChanged ("modmtrx_u3_dstcc", 0.0f);
    EXPECT_EQ (engine.getMatrixSlot (2).ccTarget.load(), -1);
    engine.engineParameterChanged ("modmtrx_u3_dstcc", 128.0f);
    EXPECT_EQ (engine.getMatrixSlot (2).ccTarget.load(), 127);
    engine.engineParameterChanged ("modmtrx_u3_dstdep", 0.0f);
    EXPECT_EQ (engine.getMatrixSlot (2).depth.load(), -1.0f);
    engine.engineParameterChanged ("modmtrx_u3_dstdep", 0.5f);
    EXPECT_EQ (engine.getMatrixSlot (2).depth.load(), 0.0f);

    for (int s = 0; s < 8; ++s)
        if (s != 2)
        {
            EXPECT_EQ (engine.getMatrixSlot (s).ccTarget.load(), -1);
            EXPECT_EQ (engine.getMatrixSlot (s).depth.load(), 0.0f);
        }

    // The flags follow at once, without a message thread.
    engine.engineParameterChanged ("modmtrx_u8_src", 3.0f);
    engine.engineParameterChanged ("modmtrx_u8_dstmain", 3.0f);
    engine.engineParameterChanged ("modmtrx_u8_dstcc", 8.0f);
    engine.engineParameterChanged ("modmtrx_u8_dstdep", 0.8f);
    EXPECT_TRUE (engine.getMatrixSlot (7).ccTargetActive.load());
    EXPECT_EQ (engine.getMatrixSlot (7).ccTarget.load(), 7);

    engine.engineParameterChanged ("curve6_x1", 1.0f);
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ (engine.getClockCurve (c).x1.load(), c == 5 ? ClockCurve::shapeControlValue (1.0f) : 0.5f) << c;

    engine.engineParameterChanged ("mod2_engine", 7.0f);
    EXPECT_EQ (engine.getModUnits().engineIndex[1].load(), 7);
    EXPECT_EQ (engine.getModUnits().engineIndex[0].load(), 0);
    engine.engineParameterChanged ("mod1_engine", 3.0f);
    EXPECT_EQ (engine.getModUnits().engineIndex[0].load(), 3);
}

TEST_F (EngineRouting, SmoothingFollowsItsCutoffFormula)
{
    auto& smoothing = engine.getModUnits().smoothing;

    // Before preparation the inverse rate is 0, so the coefficient is 0.
    engine.engineParameterChanged ("mod1_smth", 0.5f);
    EXPECT_TRUE (smoothing[0].on.load());
    EXPECT_FLOAT_EQ (smoothing[0].cutoff.load(), (1.0f - std::pow (0.5f, 0.2f)) * 29.7f + 0.3f);
    EXPECT_EQ (smoothing[0].coefficient.load(), 0.0f);

    engine.prepareToPlay (48000.0, 256);
    const float r = 48000.0f, inv = 1.0f / r;
    auto coefficientFor = [&] (float cutoff)
    {
        const float g = std::tan (cutoff * juce::MathConstants<float>::twoPi * inv * 0.5f) * (r + r) * inv * 0.5f;
        return g / (g + 1.0f);
    };
    EXPECT_FLOAT_EQ (smoothing[0].coefficient.load(), coefficientFor (smoothing[0].cutoff.load()));

    // 0 switches smoothing off but still sets 30 Hz.
    engine.engineParameterChanged ("mod2_smth", 0.0f);
    EXPECT_FALSE (smoothing[1].on.load());
    EXPECT_FLOAT_EQ (smoothing[1].cutoff.load(), 30.0f);
    EXPECT_FLOAT_EQ (smoothing[1].coefficient.load(), coefficientFor (30.0f));
    engine.engineParameterChanged ("mod2_smth", 1.0f);
    EXPECT_FLOAT_EQ (smoothing[1].cutoff.load(), 0.3f);

    // Below 1 kHz the coefficients are computed at 1 kHz.
    Engine slow { scale };
    slow.engineParameterChanged ("mod1_smth", 0.0f);
    slow.prepareToPlay (500.0, 64);
    EXPECT_EQ (slow.getModUnits().smoothing[0].sampleRate, 1000.0f);

    engine.engineParameterChanged ("mod1_smth", std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE (std::isfinite (smoothing[0].coefficient.load()));
}

TEST_F (EngineRouting, KeyControlSwitches)
{
    auto& keys = engine.getKeyControl();

    engine.engineParameterChanged ("key_snapchange", 1.0f);
    engine.engineParameterChanged ("key_transp", 1.0f);
    EXPECT_TRUE (keys.snapshotChangeOn.load());
    EXPECT_TRUE (keys.transposeOn.load());

    keys.gate.store (true);
    engine.engineParameterChanged ("key_seqtrig", 1.0f);
    EXPECT_TRUE (keys.triggerOn.load());
    EXPECT_FALSE (keys.gate.load());

    keys.gate.store (true);
    engine.engineParameterChanged ("key_seqtrigmode", 2.0f);
    EXPECT_EQ (keys.triggerMode.load(), 2);
    EXPECT_FALSE (keys.gate.load());

    engine.engineParameterChanged ("key_quantize", 4.0f);
    EXPECT_EQ (keys.quantize.load(), 4);

    engine.engineParameterChanged ("key_snapchange", 0.0f);
    EXPECT_FALSE (keys.snapshotChangeOn.load());
}

TEST_F (EngineRouting, RowIdsReachTheirRow)
{
    // Settings that the rows keep once whatever the bank: each ID reaches its own row only.
    engine.engineParameterChanged ("seqrow2_seqspd", 7.0f);
    EXPECT_EQ (engine.seq2->getRowSettings().speed.get(), 7);
    EXPECT_EQ (engine.seq1->getRowSettings().speed.get(), 3);
    EXPECT_EQ (engine.seq3->getRowSettings().speed.get(), 3);

    engine.engineParameterChanged ("seqrow3_seqdir", 4.0f);
    EXPECT_EQ (engine.seq3->getRowSettings().direction.get(), 4);
    EXPECT_EQ (engine.seq2->getRowSettings().direction.get(), 0);

    engine.engineParameterChanged ("seqrow1_seqstrt", 5.0f);
    EXPECT_EQ (engine.seq1->getRowSettings().start.get(), 5);

    // Swing reaches all three rows.
    engine.engineParameterChanged ("seq1set_swing", 2.0f);
    const double swing = 0.2 + 0.3 * 2.0;
    EXPECT_NEAR (engine.seq1->getSwingAmount(), swing, 1.0e-6);
    EXPECT_NEAR (engine.seq2->getSwingAmount(), swing, 1.0e-6);
    EXPECT_NEAR (engine.seq3->getSwingAmount(), swing, 1.0e-6);

    engine.engineParameterChanged ("seq3set_rng", 0.25f);
    EXPECT_FLOAT_EQ (engine.seq3->getOutputRange(), 0.25f);
    EXPECT_FLOAT_EQ (engine.seq2->getOutputRange(), 1.0f);
}
