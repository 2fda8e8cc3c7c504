/*
 * Pins the parameter table's layout by position: 732 entries held as parallel lists of IDs, names,
 * ranges and defaults. A hand-written sample is compared field by field, then loops check rules
 * that hold across the table, such as unique IDs and blocks that repeat for a second unit. The
 * last test comes from the other side, turning ParamIndex expressions into indexes and looking up
 * the ID each one lands on. The tests only read the one shared table, so their order does not
 * matter. Inserting or moving an entry shifts every index after it and shows up here.
 */
#include <gtest/gtest.h>
#include "processor/ParameterTables.h"

#include <set>

namespace
{
// One expected row of the table, written out by hand rather than derived, so that a mistake in the
// code that builds the table cannot repeat itself here. The range start and skew are left out
// because the sampled entries share them: 0 and 1.
struct Entry
{
    // Position shared by the ids, names, ranges and defaults lists.
    int index;
    const char* id;
    // Compared letter for letter, and not derivable from the ID: entry 356 is "Mod1 SLFO Wave"
    // while its counterpart 525 is "MOD2 SLFO Wave".
    const char* name;
    // Inclusive top of the range, so a stepped entry has end + 1 positions: 15 for seqrow1_seqsize
    // means the 16 values 0 to 15.
    float end;
    // 1 steps in whole numbers; 0 leaves the value continuous, whatever the width of the range.
    float interval;
    // In the parameter's own units, not normalised: seqrow1_stp_oct1 has 2 out of 0 to 4, not 0.5.
    float def;
};

// One entry from every block of the index space, with the awkward names.
const Entry expectedEntries[] = {
    { 0, "seqrow1_onoff", "SEQ Row1 On/Off", 1, 1, 1 },
    { 1, "seqrow1_clkcurv", "SEQ1 Clock Curv", 9, 1, 0 },
    { 2, "seqrow1_seqdir", "SEQ Row1 SEQ DIr", 5, 1, 0 },
    { 3, "seqrow1_seqspd", "SEQ Row1 SEQ Spd", 23, 1, 3 },
    { 5, "seqrow1_seqsize", "SEQ Row1 SEQ Size", 15, 1, 15 },
    { 6, "seqrow1_rndrng", "SEQ Row1 Rnd RAnge", 1, 0, 1 },
    { 13, "seqrow1_rndtarget_m", "SEQ1 RndTar Mute", 1, 1, 1 },
    { 14, "seqrow1_stp_ptch1", "SEQ Row1 Ptich1", 1, 0, 0 },
    { 23, "seqrow1_stp_ptch10", "SEQ Row1 Ptich10", 1, 0, 0 },
    { 30, "seqrow1_stp_oct1", "SEQ Row1 Oct1", 4, 1, 2 },
    { 46, "seqrow1_stp_vel1", "SEQ Row1 Vel1", 1, 0, 0.7890625f },
    { 62, "seqrow1_stp_gate1", "SEQ Row1 Gate1", 1, 0, 0.5f },
    { 78, "seqrow1_stp_prob1", "SEQ Row1 Prob1", 1, 0, 1 },
    { 94, "seqrow1_stp_tie1", "SEQ Row1 Tie1", 1, 1, 0 },
    { 110, "seqrow1_stp_mute1", "SEQ Row1 Mute1", 1, 1, 0 },
    { 141, "seqrow1_stp_lock16", "SEQ Row1 Lock16", 1, 1, 0 },
    { 142, "seqrow2_onoff", "SEQ Row2 On/Off", 1, 1, 1 },
    { 143, "seqrow2_clkcurv", "SEQ2 Clock Curv", 9, 1, 0 },
    { 149, "seqrow2_rndtarget_k", "SEQ2 RndTar Knob", 1, 1, 1 },
    { 150, "seqrow2_rndtarget_b", "SEQ2 RndTar Button", 1, 1, 1 },
    { 151, "seqrow2_stp_val1", "SEQ Row2 Val1", 1, 0, 0 },
    { 167, "seqrow2_stp_onoff1", "SEQ Row2 OnOff1", 1, 1, 1 },
    { 198, "seqrow2_stp_lock16", "SEQ Row2 Lock16", 1, 1, 0 },
    { 199, "seqrow3_onoff", "SEQ Row3 On/Off", 1, 1, 1 },
    { 200, "seqrow3_clkcurv", "SEQ3 Clock Curv", 9, 1, 0 },
    { 206, "seqrow3_rndtarget_k", "SEQ3 RndTar Knob", 1, 1, 1 },
    { 255, "seqrow3_stp_lock16", "SEQ Row3 Lock16", 1, 1, 0 },
    { 256, "curve1_mode", "Curve1 Mode", 1, 1, 0 },
    { 257, "curve1_x1", "Curve1 X1", 1, 0, 0.5f },
    { 259, "curve1_x2", "Curve1 X2", 1, 0, 0.75f },
    { 295, "curve8_y2", "Curve8 Y2", 1, 0, 0.75f },
    { 296, "mod1_engine", "Mod1 Engine", 5, 1, 0 },
    { 297, "mod1_smth", "Mod1 Smooth", 1, 0, 0 },
    { 299, "mod1_lfo_rate", "Mod1 LFO Rate", 1, 0, 0.5f },
    { 333, "mod1_dlfo_stp32", "Mod1 D-LFO Step32", 1, 0, 0.5f },
    { 334, "mod1_dlfo_size", "Mod1 D-LFO StepSize", 3, 1, 2 },
    { 339, "mod1_plfo_wp1", "Mod1 P-LFO Prob1", 1, 0, 0.5f },
    { 349, "mod1_plfo_raterngmax", "Mod1 P-LFO RRngMax", 1, 0, 1 },
    { 356, "mod1_slfo_wave", "Mod1 SLFO Wave", 13, 1, 13 },
    { 357, "mod1_slfo_spd", "Mod1 SLFO Spd", 24, 1, 6 },
    { 360, "mod1_slfo_swg", "Mod1 SLFO Swg", 1, 0, 0 },
    { 362, "mod1_slfo_w1", "Mod1 SLFO Wave1", 12, 1, 0 },
    { 426, "mod1_slfo_m1_r1", "Mod1 SLFO Mode1 Rate1", 25, 1, 0 },
    { 457, "mod1_slfo_m2_r16", "Mod1 SLFO Mode2 Rate16", 1, 0, 0.5f },
    { 458, "mod1_sah_srcwave", "Mod1 S&H Wave", 7, 1, 0 },
    { 464, "mod1_sah_dstsmth", "Mod1 S&H Dst Smth", 1, 0, 0 },
    { 465, "mod2_engine", "Mod2 Engine", 5, 1, 0 },
    { 467, "mod2_lfo_wave", "Mod2 LFO Wave", 7, 1, 0 },
    { 470, "mod2_lfo_phase", "Mod2 LFO Phase", 1, 0, 0 },
    { 525, "mod2_slfo_wave", "MOD2 SLFO Wave", 13, 1, 13 },
    { 529, "mod2_slfo_swg", "Mod2 SLFO Swg", 1, 0, 0 },
    { 530, "mod2_slfo_stepratemode", "MOD2 SLFO StepRate Mode", 1, 1, 0 },
    { 627, "mod2_sah_srcwave", "Mod2 S&H Wave", 7, 1, 0 },
    { 633, "mod2_sah_dstsmth", "Mod2 S&H Dst Smth", 1, 0, 0 },
    { 634, "modmtrx_u1_src", "Mod Mtrx1Src", 4, 1, 0 },
    { 640, "modmtrx_u1_dstcc", "Mod Mtrx1Dst CC", 128, 1, 0 },
    { 697, "modmtrx_u8_dstdep", "Mod Mtrx8Mod Dep", 1, 0, 0.5f },
    { 698, "seq1set_goct", "Global Oct", 4, 1, 2 },
    { 699, "seq1set_transp", "Transpose", 24, 1, 12 },
    { 702, "seq1set_swing", "Swing", 2, 0, 1 },
    { 705, "seq2set_tar_main", "SEQ2 Target Main", 12, 1, 0 },
    { 708, "seq3set_tar_main", "SEQ3 Target Main", 12, 1, 0 },
    { 710, "nscale_root", "Root", 11, 0, 0 },
    { 712, "nscale_scale", "Scale", 23, 1, 0 },
    { 713, "cscale_b1", "Custom Scale Button1", 1, 1, 1 },
    { 724, "cscale_b12", "Custom Scale Button12", 1, 1, 1 },
    { 728, "key_seqtrigmode", "SeqTrig Mode", 2, 1, 0 },
    { 729, "key_quantize", "Dummy", 5, 1, 0 },
    { 730, "snap_index", "Snapshots", 11, 1, 0 },
    { 731, "snap_bank", "Snapshots Bank", 3, 1, 0 },
};
} // namespace

TEST (ParameterTable, EntriesMatchTheTable)
{
    const auto& t = ParameterTables::shared();
    // The sizes are asserted, not just expected, because the loop below indexes all four lists
    // with the same number; a short list has to end the test before it is read past its end.
    ASSERT_EQ (t.ids.size(), 732);
    ASSERT_EQ (t.names.size(), 732);
    ASSERT_EQ (t.ranges.size(), 732);
    ASSERT_EQ (t.defaults.size(), 732);

    for (const auto& e : expectedEntries)
    {
        // Adds the table index to every failure message of this pass, since the checks below would
        // otherwise not say which entry was wrong.
        SCOPED_TRACE (e.index);
        EXPECT_EQ (t.ids[e.index], juce::String (e.id));
        EXPECT_EQ (t.names[e.index], juce::String (e.name));
        EXPECT_EQ (t.ranges[e.index].start, 0.0f);
        EXPECT_EQ (t.ranges[e.index].end, e.end);
        EXPECT_EQ (t.ranges[e.index].interval, e.interval);
        // A skew of 1 keeps the mapping between the 0 to 1 proportion and the real value linear.
        EXPECT_EQ (t.ranges[e.index].skew, 1.0f);
        // Exact float comparison works here because the fractional defaults in the sample are sums
        // of powers of two, for example 0.7890625 = 101/128.
        EXPECT_EQ (t.defaults[e.index], e.def);
        // The way back: looking up the ID has to return the position it was read from.
        EXPECT_EQ (t.indexOf (e.id), e.index);
    }
}

TEST (ParameterTable, MirroredBlocksAndInvariants)
{
    const auto& t = ParameterTables::shared();

    // The first modulation unit fills indexes 296 to 464 and the second 465 to 633, 169 entries
    // each in the same order. With offset 60, "mod1_slfo_wave" at 356 has to become
    // "mod2_slfo_wave" at 525. Names are not compared, because their capitals differ between the
    // units.
    for (int offset = 0; offset < 169; ++offset)
    {
        EXPECT_EQ (t.ids[465 + offset], t.ids[296 + offset].replace ("mod1", "mod2"));
        EXPECT_EQ (t.ranges[465 + offset].end, t.ranges[296 + offset].end);
        EXPECT_EQ (t.defaults[465 + offset], t.defaults[296 + offset]);
    }
    // The second and third rows mirror each other in the same way, 57 entries each: 142 to 198 and
    // 199 to 255. Offset 7 pairs seqrow2_rndtarget_k at 149 with seqrow3_rndtarget_k at 206.
    for (int offset = 0; offset < 57; ++offset)
    {
        EXPECT_EQ (t.ids[199 + offset], t.ids[142 + offset].replace ("seqrow2", "seqrow3"));
        EXPECT_EQ (t.defaults[199 + offset], t.defaults[142 + offset]);
    }

    // Declared outside the loop so that each entry is compared with all those before it.
    std::set<juce::String> ids, names;
    for (int i = 0; i < 732; ++i)
    {
        SCOPED_TRACE (i);
        // insert() returns false in second when the value is already in the set, so a duplicate
        // fails at the later of its two indexes.
        EXPECT_TRUE (ids.insert (t.ids[i]).second);
        EXPECT_TRUE (names.insert (t.names[i]).second);
        // Lower-case letters, digits and underscores only, which also lets an ID serve as a
        // ValueTree property name.
        EXPECT_TRUE (t.ids[i].containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789_"));
        const auto& r = t.ranges[i];
        EXPECT_TRUE (r.interval == 0.0f || r.interval == 1.0f);
        EXPECT_GE (t.defaults[i], 0.0f);
        EXPECT_LE (t.defaults[i], r.end);
        // A stepped entry can only rest on whole numbers, so its default has to be one too;
        // floor() leaves 2 as it is but would turn 2.5 into 2 and fail the comparison.
        if (r.interval == 1.0f)
        {
            EXPECT_EQ (t.defaults[i], std::floor (t.defaults[i]));
        }
    }
}

TEST (ParameterTable, OnlyCurvePointsAreNotAutomatable)
{
    const auto& t = ParameterTables::shared();
    // Eight curves with four point coordinates each; the curve modes are not counted.
    ASSERT_EQ (t.nonAutomatable.size(), 32);
    for (int i = 0; i < 732; ++i)
    {
        // Each curve takes five entries from 256 on, the mode first and then its coordinates.
        // Index 256 gives remainder 0 and is a mode, 257 to 260 give 1 to 4 and are points, and
        // 261 is the next curve's mode. The last entry, 295, gives 39 % 5 = 4, again a point.
        const bool isCurvePoint = i >= 256 && i <= 295 && (i - 256) % 5 != 0;
        EXPECT_EQ (t.isAutomatable (i), ! isCurvePoint) << i;
    }
    // An unknown ID gives -1, which cannot be mistaken for an entry because 0 is a valid index.
    EXPECT_EQ (t.indexOf ("no_such_param"), -1);
}

// Each name the other layers use reaches the entry its ID says.
TEST (ParameterTable, NamedIndexesReachTheirEntries)
{
    using namespace ParamIndex;
    // Pairs an index computed by a ParamIndex helper with the ID expected at that place.
    struct Named { int index; const char* id; };
    // Helper arguments count from 0 while the numbers in IDs count from 1, so seq1Step
    // (NoteStep::velocity, 1) is seqrow1_stp_vel2. The valueRow helpers start at the second row:
    // their row 0 is seqrow2, whereas row (0, ...) is seqrow1. Several families are tried at both
    // their first and last step, which catches a wrong start as well as a wrong length.
    const Named named[] = {
        { row (0, RowSetting::onOff), "seqrow1_onoff" },
        { row (0, RowSetting::clockCurve), "seqrow1_clkcurv" },
        { row (0, RowSetting::direction), "seqrow1_seqdir" },
        { row (0, RowSetting::speed), "seqrow1_seqspd" },
        { row (0, RowSetting::start), "seqrow1_seqstrt" },
        { row (0, RowSetting::size), "seqrow1_seqsize" },
        { row (0, RowSetting::randomRange), "seqrow1_rndrng" },
        { row (1, RowSetting::onOff), "seqrow2_onoff" },
        { row (2, RowSetting::randomRange), "seqrow3_rndrng" },
        { seq1RandomTarget (0), "seqrow1_rndtarget_n" },
        { seq1RandomTarget (seq1RandomTargetCount - 1), "seqrow1_rndtarget_m" },
        { seq1Step (NoteStep::pitch, 0), "seqrow1_stp_ptch1" },
        { seq1Step (NoteStep::octave, 15), "seqrow1_stp_oct16" },
        { seq1Step (NoteStep::velocity, 1), "seqrow1_stp_vel2" },
        { seq1Step (NoteStep::gate, 2), "seqrow1_stp_gate3" },
        { seq1Step (NoteStep::probability, 3), "seqrow1_stp_prob4" },
        { seq1Step (NoteStep::tie, 4), "seqrow1_stp_tie5" },
        { seq1Step (NoteStep::mute, 5), "seqrow1_stp_mute6" },
        { seq1Step (NoteStep::lock, 15), "seqrow1_stp_lock16" },
        { valueRowRandomTarget (0, 0), "seqrow2_rndtarget_k" },
        { valueRowRandomTarget (1, 1), "seqrow3_rndtarget_b" },
        { valueRowStep (0, ValueStep::value, 0), "seqrow2_stp_val1" },
        { valueRowStep (1, ValueStep::onOff, 7), "seqrow3_stp_onoff8" },
        { valueRowStep (1, ValueStep::lock, 15), "seqrow3_stp_lock16" },
        { curve (0, CurveSetting::mode), "curve1_mode" },
        { curve (3, CurveSetting::x1), "curve4_x1" },
        { curve (5, CurveSetting::y1), "curve6_y1" },
        { curve (6, CurveSetting::x2), "curve7_x2" },
        { curve (numCurves - 1, CurveSetting::y2), "curve8_y2" },
        { mod (0, ModSetting::engine), "mod1_engine" },
        { mod (1, ModSetting::smooth), "mod2_smth" },
        { mod (0, ModSetting::lfoWave), "mod1_lfo_wave" },
        { mod (0, ModSetting::lfoRate), "mod1_lfo_rate" },
        { mod (0, ModSetting::lfoSync), "mod1_lfo_sync" },
        { mod (1, ModSetting::lfoPhase), "mod2_lfo_phase" },
        { mod (0, ModFamily::drawStep, 0), "mod1_dlfo_stp1" },
        { mod (1, ModFamily::drawStep, 31), "mod2_dlfo_stp32" },
        { mod (0, ModSetting::drawSize), "mod1_dlfo_size" },
        { mod (0, ModSetting::drawInterp), "mod1_dlfo_interp" },
        { mod (0, ModSetting::drawRate), "mod1_dlfo_rate" },
        { mod (0, ModSetting::drawSync), "mod1_dlfo_sync" },
        { mod (1, ModSetting::drawPhase), "mod2_dlfo_phase" },
        { mod (0, ModFamily::probWeight, 0), "mod1_plfo_wp1" },
        { mod (1, ModFamily::probWeight, 7), "mod2_plfo_wp8" },
        { mod (0, ModSetting::probRateRangeOn), "mod1_plfo_raterngonoff" },
        { mod (0, ModSetting::probRateRangeMin), "mod1_plfo_raterngmin" },
        { mod (0, ModSetting::probRateRangeMax), "mod1_plfo_raterngmax" },
        { mod (0, ModSetting::probPhaseRangeOn), "mod1_plfo_phrngonoff" },
        { mod (0, ModSetting::probPhaseRangeMin), "mod1_plfo_phrngmin" },
        { mod (0, ModSetting::probPhaseRangeMax), "mod1_plfo_phrngmax" },
        { mod (0, ModSetting::probRate), "mod1_plfo_rate" },
        { mod (0, ModSetting::probSync), "mod1_plfo_sync" },
        { mod (1, ModSetting::probPhase), "mod2_plfo_phase" },
        { mod (0, ModSetting::stepWave), "mod1_slfo_wave" },
        { mod (0, ModSetting::stepSpeed), "mod1_slfo_spd" },
        { mod (0, ModSetting::stepStart), "mod1_slfo_start" },
        { mod (0, ModSetting::stepSize), "mod1_slfo_size" },
        { mod (0, ModSetting::stepSwing), "mod1_slfo_swg" },
        { mod (1, ModSetting::stepRateMode), "mod2_slfo_stepratemode" },
        { mod (0, ModFamily::stepWaveOf, 0), "mod1_slfo_w1" },
        { mod (0, ModFamily::stepValue, 15), "mod1_slfo_vl16" },
        { mod (0, ModFamily::stepLock, 0), "mod1_slfo_lk1" },
        { mod (0, ModFamily::stepOn, 15), "mod1_slfo_on16" },
        { mod (0, ModFamily::stepModeOneRate, 0), "mod1_slfo_m1_r1" },
        { mod (1, ModFamily::stepModeTwoRate, 15), "mod2_slfo_m2_r16" },
        { mod (0, ModSetting::sahSourceWave), "mod1_sah_srcwave" },
        { mod (0, ModSetting::sahSourceRate), "mod1_sah_srcrate" },
        { mod (0, ModSetting::sahSourceSync), "mod1_sah_srcsync" },
        { mod (0, ModSetting::sahSourcePhase), "mod1_sah_srcph" },
        { mod (0, ModSetting::sahDestRate), "mod1_sah_dstrate" },
        { mod (0, ModSetting::sahDestSync), "mod1_sah_dstsync" },
        { mod (1, ModSetting::sahDestSmooth), "mod2_sah_dstsmth" },
        { matrix (0, MatrixSetting::source), "modmtrx_u1_src" },
        { matrix (1, MatrixSetting::sourceMin), "modmtrx_u2_srcmin" },
        { matrix (2, MatrixSetting::sourceMax), "modmtrx_u3_srcmax" },
        { matrix (3, MatrixSetting::destMain), "modmtrx_u4_dstmain" },
        { matrix (4, MatrixSetting::destSeq), "modmtrx_u5_dstseq" },
        { matrix (5, MatrixSetting::destMidi), "modmtrx_u6_dstmidi" },
        { matrix (6, MatrixSetting::destCc), "modmtrx_u7_dstcc" },
        { matrix (numMatrixSlots - 1, MatrixSetting::depth), "modmtrx_u8_dstdep" },
        { globalOctave, "seq1set_goct" },
        { transpose, "seq1set_transp" },
        { transposePrePost, "seq1set_transp_prepost" },
        { seq1KnobRange, "seq1set_kbrange" },
        { swing, "seq1set_swing" },
        { valueRowOutput (0, ValueRowOutput::minimum), "seq2set_min" },
        { valueRowOutput (0, ValueRowOutput::range), "seq2set_rng" },
        { valueRowOutput (1, ValueRowOutput::target), "seq3set_tar_main" },
        { scaleMode, "scale_mode" },
        { scaleRoot, "nscale_root" },
        { scaleRootShift, "nscale_rootshft" },
        { scaleName, "nscale_scale" },
        { customScaleButton (0), "cscale_b1" },
        { customScaleButton (11), "cscale_b12" },
        { keySnapshotChange, "key_snapchange" },
        { keyTranspose, "key_transp" },
        { keySequenceTrigger, "key_seqtrig" },
        { keyTriggerMode, "key_seqtrigmode" },
        { keyQuantize, "key_quantize" },
        { snapIndex, "snap_index" },
        { snapBank, "snap_bank" },
    };

    // ParamId::of turns the computed index back into an ID, so a failure means that the helper's
    // arithmetic and the table's order have drifted apart; the printed index shows where the
    // helper landed.
    for (const auto& n : named)
        EXPECT_EQ (ParamId::of (n.index), juce::String (n.id)) << n.index;

    // The block bounds agree with the families they enclose.
    EXPECT_EQ (seq1Step (NoteStep::pitch, 0), seq1StepsFirst);
    // The Last bounds are inclusive. Eight step families of 16 starting at 14 end at 14 + 128 - 1
    // = 141, which is seqrow1_stp_lock16.
    EXPECT_EQ (seq1Step (NoteStep::lock, stepsPerRow - 1), seq1StepsLast);
    EXPECT_EQ (valueRowStep (0, ValueStep::value, 0), seq2StepsFirst);
    // Row argument 1 is the third row, so this is index 255, directly before the first curve at
    // 256.
    EXPECT_EQ (valueRowStep (1, ValueStep::lock, stepsPerRow - 1), seq3StepsLast);
    // Neighbouring blocks have to touch without a gap: the second unit's last entry is 633 and the
    // matrix begins at 634.
    EXPECT_EQ (mod (1, ModSetting::sahDestSmooth) + 1, matrixFirst);
    // Eight slots of eight settings fill 634 to 697, which puts globalOctave at 698. A setting
    // added to the matrix without moving the entries behind it would break this.
    EXPECT_EQ (matrix (numMatrixSlots - 1, MatrixSetting::depth) + 1, globalOctave);
}
