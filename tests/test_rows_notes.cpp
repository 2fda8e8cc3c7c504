#include "support/EngineRig.h"

#include <cmath>
#include <set>
#include <map>

namespace
{
    // Pitch knob value that gives k knob semitones with the knob range 12 (at construction).
    float pitchFor (int semitones) { return ((float) semitones + 0.5f) / 12.0f; }

    // Step s plays 48 + s - 1 (knob range 23.9999).
    void setRisingPitches (RowRig& rig)
    {
        rig.set ("seq1set_kbrange", 1.0f);
        for (int s = 1; s <= 16; ++s)
            rig.set ("seqrow1_stp_ptch" + juce::String (s), ((float) s - 0.5f) / 23.9999f);
    }

    std::vector<int> notesOf (const RowRig& rig)
    {
        std::vector<int> notes;
        for (auto& e : rig.noteOns())
            notes.push_back (e.note);
        return notes;
    }
}

//==============================================================================
TEST (RowsNotes, DefaultStep)
{
    RowRig rig;
    rig.play (6000);

    const auto ons = rig.noteOns();
    ASSERT_GE (ons.size(), 2u);
    EXPECT_EQ (ons[0].time, 0);
    EXPECT_EQ (ons[0].note, 48);
    EXPECT_EQ (ons[0].velocity, 100);
    EXPECT_EQ (ons[0].channel, 1);
    EXPECT_EQ (rig.noteOffAfter (48, 1) - ons[0].time, 2756);
    EXPECT_EQ (rig.seq1.currentStep.load(), 1);

    // The display value follows on the message thread.
    auto lights = rig.seq1.getStepPositionValue();
    auto lights2 = rig.seq1.getStepPositionValue();
    rig.seq1.publishStepPosition();
    EXPECT_EQ ((int) lights.getValue(), 1);
    EXPECT_EQ ((int) lights2.getValue(), 1);
}

TEST (RowsNotes, GateLengths)
{
    struct Case { float gate; juce::int64 expectedOff; };
    // Step 0 starts at sample 0 of a 512-sample block; lengths count from the next block.
    const Case cases[] = { { 0.0f, 512 + 10 }, { 0.01f, 512 + 10 }, { 0.25f, 1378 }, { 0.5f, 2756 }, { 1.0f, 5512 } };

    for (auto& c : cases)
    {
        RowRig rig;
        rig.set ("seqrow1_stp_gate1", c.gate);
        rig.play (6000);
        EXPECT_EQ (rig.noteOffAfter (48, 0), c.expectedOff) << c.gate;
    }
}

TEST (RowsNotes, ProbabilityAndMute)
{
    RowRig never;
    never.setAllSteps ("seqrow1_stp_prob", 0.0f);
    never.play (88200);
    EXPECT_TRUE (never.events.empty());
    EXPECT_EQ (never.seq1.currentStep.load(), 15);   // the lights move either way

    RowRig always;
    always.setAllSteps ("seqrow1_stp_prob", 1.0f);
    always.play (88200);
    EXPECT_EQ (always.noteOns().size(), 16u);

    RowRig half;
    half.setAllSteps ("seqrow1_stp_prob", 0.5f);
    half.play (88200 * 8);
    const auto count = half.noteOns().size();
    EXPECT_GT (count, 40u);
    EXPECT_LT (count, 88u);

    RowRig muted;
    muted.set ("seqrow1_stp_mute2", 1.0f);
    muted.set ("seqrow1_stp_mute16", 1.0f);
    setRisingPitches (muted);
    muted.play (88200);
    EXPECT_EQ (notesOf (muted), (std::vector<int> { 48, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62 }));
}

TEST (RowsNotes, MutedStepLeavesAnUntiedNoteAndFailedProbabilityCutsIt)
{
    // Swing 0 makes the first step of each pair 0.6 steps long, so a full-gate
    // note is still sounding when step 2 begins.
    auto makeRig = []
    {
        auto rig = std::make_unique<RowRig>();
        rig->set ("seq1set_swing", 0.0f);
        rig->set ("seqrow1_stp_gate1", 1.0f);
        return rig;
    };

    auto reference = makeRig();
    reference->play (8000);
    const auto step2 = reference->noteOns()[1].time;
    ASSERT_LT (step2, 5000);
    EXPECT_EQ (reference->noteOffAfter (48, 1), step2 - 1);   // cut one sample before the next step

    auto muted = makeRig();
    muted->set ("seqrow1_stp_mute2", 1.0f);
    muted->play (8000);
    EXPECT_EQ (muted->noteOns().size(), 1u);
    EXPECT_EQ (muted->noteOffAfter (48, 1), 5512);              // its own length

    auto failed = makeRig();
    failed->set ("seqrow1_stp_prob2", 0.0f);
    failed->play (8000);
    EXPECT_EQ (failed->noteOns().size(), 1u);
    EXPECT_EQ (failed->noteOffAfter (48, 1), step2 - 1);
}

TEST (RowsNotes, Ties)
{
    // A tied step into the same note: one note-on, ended by the second step's own length.
    RowRig same;
    same.set ("seqrow1_stp_tie1", 1.0f);
    same.play (16000);
    auto ons = same.noteOns();
    ASSERT_GE (ons.size(), 2u);
    EXPECT_EQ (ons[0].time, 0);
    EXPECT_EQ (ons[1].time, 11025);
    EXPECT_EQ (same.noteOffAfter (48, 1), 5512 + 2756);

    // A tied step into another note: the notes overlap and the tied one is cut
    // to half the new note's length (counted from the next block).
    RowRig other;
    other.set ("seqrow1_stp_tie1", 1.0f);
    other.set ("seqrow1_stp_ptch2", pitchFor (6));
    other.play (16000);
    ons = other.noteOns();
    ASSERT_GE (ons.size(), 2u);
    EXPECT_EQ (ons[1].time, 5512);
    EXPECT_EQ (ons[1].note, 54);
    const int newLength = (392 - 512) + 2756;   // step 2 begins at sample 392 of block 10
    EXPECT_EQ (other.noteOffAfter (48, 1), 11 * 512 + newLength / 2);
    EXPECT_EQ (other.noteOffAfter (54, 1), 5512 + 2756);

    // A muted step after a tied note stretches it to two step lengths from the muted step.
    RowRig stretched;
    stretched.set ("seqrow1_stp_tie1", 1.0f);
    stretched.set ("seqrow1_stp_mute2", 1.0f);
    stretched.play (11 * 512);
    ASSERT_EQ (EngineTestAccess::numPendingNotes (stretched.seq1), 1);
    EXPECT_EQ (EngineTestAccess::pendingNote (stretched.seq1, 0).samplesLeft, (392 - 512) + 11025);
}

TEST (RowsNotes, StopReleasesEverythingAtTheLastSample)
{
    RowRig rig;
    rig.set ("seqrow1_stp_gate1", 1.0f);
    rig.play (3000);
    ASSERT_EQ (EngineTestAccess::numPendingNotes (rig.seq1), 1);

    rig.block (256, false);
    ASSERT_EQ (rig.events.size(), 2u);
    EXPECT_FALSE (rig.events[1].on);
    EXPECT_EQ (rig.events[1].time, 3000 + 255);
    EXPECT_EQ (EngineTestAccess::numPendingNotes (rig.seq1), 0);
    EXPECT_EQ (rig.seq1.currentStep.load(), -1);
    EXPECT_EQ (rig.seq2.currentStep.load(), -1);
    EXPECT_EQ (rig.out2.target, 0);
    EXPECT_EQ (rig.out2.changeSample, -1);

    // Switching the row off does the same.
    RowRig off;
    off.set ("seqrow1_stp_gate1", 1.0f);
    off.play (3000);
    off.set ("seqrow1_onoff", 0.0f);
    off.block (100);
    EXPECT_EQ (off.noteOffAfter (48, 0), 3099);
}

TEST (RowsNotes, MidiChannelChangeEndsNotesOnTheOldChannelFirst)
{
    RowRig rig;
    rig.set ("seqrow1_stp_gate1", 1.0f);
    rig.play (3000);
    rig.channel = 5;
    rig.play (6000);

    ASSERT_GE (rig.events.size(), 3u);
    EXPECT_EQ (rig.events[1].time, 3000);
    EXPECT_FALSE (rig.events[1].on);
    EXPECT_EQ (rig.events[1].channel, 1);
    EXPECT_TRUE (rig.events[2].on);
    EXPECT_EQ (rig.events[2].channel, 5);
}

//==============================================================================
TEST (RowsNotes, ScaleAndTransposition)
{
    struct Case
    {
        std::vector<std::pair<const char*, float>> settings;
        int expected;
    };

    // Step 1 plays knob semitones k from the pitch; 48 + k before scale and transposition.
    const Case cases[] = {
        { { { "seq1set_kbrange", 1.0f }, { "seqrow1_stp_ptch1", 0.5625f }, { "nscale_scale", 1.0f }, { "seq1set_transp", 13.0f } }, 62 },
        { { { "seq1set_kbrange", 1.0f }, { "seqrow1_stp_ptch1", 0.5625f }, { "nscale_scale", 1.0f }, { "seq1set_transp", 13.0f },
            { "seq1set_transp_prepost", 1.0f } }, 61 },
        { { { "seqrow1_stp_ptch1", pitchFor (4) }, { "nscale_scale", 3.0f } }, 51 },
        { { { "seqrow1_stp_ptch1", pitchFor (1) }, { "nscale_scale", 1.0f }, { "nscale_root", 2.0f }, { "nscale_rootshft", 1.0f } }, 50 },
        { { { "seqrow1_stp_ptch1", pitchFor (4) }, { "scale_mode", 1.0f }, { "cscale_b5", 0.0f }, { "cscale_b6", 0.0f } }, 51 },
        { { { "seq1set_goct", 4.0f }, { "seqrow1_stp_oct1", 4.0f } }, 96 },
        { { { "seq1set_goct", 4.0f }, { "seqrow1_stp_oct1", 4.0f }, { "seq1set_kbrange", 4.0f }, { "seqrow1_stp_ptch1", 1.0f } }, 127 },
        { { { "seq1set_goct", 0.0f }, { "seqrow1_stp_oct1", 0.0f }, { "seq1set_transp", 0.0f } }, 0 },
        { { { "seq1set_kbrange", 4.0f }, { "seqrow1_stp_ptch1", 1.0f } }, 107 },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        RowRig rig;
        for (auto& [id, value] : cases[i].settings)
            rig.set (id, value);
        rig.play (512);
        ASSERT_EQ (rig.noteOns().size(), 1u) << i;
        EXPECT_EQ (rig.noteOns()[0].note, cases[i].expected) << "case " << i;
    }

    // "cscale_b5" is E: with it off, E goes to its upper neighbour F.
    RowRig custom;
    custom.set ("scale_mode", 1.0f);
    custom.set ("cscale_b5", 0.0f);
    EXPECT_EQ (custom.seq1.getScaleHandler().getCustomNoteMap()[4], 5);
}

TEST (RowsNotes, TranspositionKeys)
{
    RowRig rig;
    rig.transposeKeys.add (5, 200);   // after the step at sample 0: not taken
    rig.block (512);
    EXPECT_EQ (rig.noteOns()[0].note, 48);
    EXPECT_EQ (EngineTestAccess::transpose (rig.seq1), 0);

    rig.transposeKeys.clear();
    rig.play (9 * 512);
    rig.transposeKeys.add (7, 300);   // step 2 begins at sample 392 of this block
    rig.scale->changed = false;
    rig.block (512);
    rig.transposeKeys.clear();
    ASSERT_EQ (rig.noteOns().size(), 2u);
    EXPECT_EQ (rig.noteOns()[1].note, 55);
    EXPECT_EQ (EngineTestAccess::transpose (rig.seq1), 7);
    EXPECT_EQ (rig.scale->transpose.load(), 7);
    EXPECT_TRUE (rig.scale->changed.load());

    // A key in a block without a step is kept only for a later step in the same block.
    rig.transposeKeys.add (-12, 10);
    rig.block (512);
    rig.transposeKeys.clear();
    EXPECT_EQ (EngineTestAccess::transpose (rig.seq1), 7);

    // The parameter sets and publishes it too.
    rig.set ("seq1set_transp", 0.0f);
    EXPECT_EQ (EngineTestAccess::transpose (rig.seq1), -12);
    EXPECT_EQ (rig.scale->transpose.load(), -12);
    rig.set ("seq1set_kbrange", 4.0f);
    EXPECT_FLOAT_EQ (rig.scale->pitchRange.load(), 59.9999f);
}

TEST (RowsNotes, SnapshotsBanksAndRowSettings)
{
    RowRig rig;
    rig.seq1.setNoteRowParameter (0, 3, rig.seq1.parameterPosition ("seqrow1_stp_oct1"), 4.0f);
    rig.seq1.setNoteRowParameter (2, 0, rig.seq1.parameterPosition ("seqrow1_stp_oct1"), 0.0f);
    rig.seq1.setNoteRowParameter (3, 11, rig.seq1.parameterPosition ("seqrow1_stp_lock1"), 1.0f);   // not a row parameter

    // The snapshot index handed in each block selects the record.
    rig.snapshot = 3;
    rig.block (512);
    EXPECT_EQ (rig.noteOns().back().note, 72);
    EXPECT_EQ (rig.seq1.snapshotIndex.load(), 3);

    // Row settings follow the parameters whatever the bank; step data is per bank.
    rig.set ("seqrow1_seqspd", 15.0f);
    rig.seq1.bank = 2;
    rig.snapshot = 0;
    EXPECT_EQ (EngineTestAccess::rowSettings (rig.seq1).speed.get(), 15);
    EXPECT_NEAR (EngineTestAccess::stepLength (rig.seq1), 16.0, 1e-9);
    rig.seq1.resetRow();
    rig.block (512);
    EXPECT_EQ (rig.noteOns().back().note, 24);
    EXPECT_EQ (rig.seq1.getRecord (0, 0).octave[0].get(), 2);

    // Out-of-range bank and snapshot never index outside the records.
    rig.seq1.bank = 9;
    rig.snapshot = -4;
    rig.seq1.resetRow();
    rig.block (512);
    rig.seq1.setNoteRowParameter (17, 99, rig.seq1.parameterPosition ("seqrow1_stp_vel1"), 0.1f);
    EXPECT_FLOAT_EQ (rig.seq1.getRecord (3, 11).velocity[0].get(), 0.1f);

    // Every record starts at the defaults.
    for (int b = 0; b < 4; ++b)
        for (int s = 0; s < 12; ++s)
        {
            auto& rec = rig.seq2.getRecord (b, s);
            EXPECT_EQ (rec.value[5].get(), 0.0f);
            EXPECT_TRUE (rec.stepOn[5].get());
        }
    EXPECT_EQ (rig.seq1.getParameterIds().size(), 139);
    EXPECT_EQ (rig.seq1.getParameterIds()[21], "seqrow1_stp_oct1");
    EXPECT_EQ (rig.seq1.getParameterIds()[116], "seqrow1_stp_mute16");
    EXPECT_EQ (rig.seq1.getParameterIds()[138], "seqrow1_clkcurv");
    EXPECT_EQ (rig.seq3.getParameterIds()[41], "seqrow3_clkcurv");
    EXPECT_EQ (rig.seq3.getParameterIds()[38], "seq3set_tar_main");
}

//==============================================================================
TEST (RowsNotes, ValueRowOutputs)
{
    RowRig rig;
    rig.set ("seqrow1_onoff", 0.0f);
    rig.set ("seq2set_tar_main", 2.0f);
    rig.set ("seq2set_min", 0.25f);
    rig.set ("seq2set_rng", 0.5f);
    rig.set ("seqrow2_stp_val1", 1.0f);
    rig.set ("seqrow2_stp_val2", 0.0f);
    rig.set ("seqrow2_stp_onoff3", 0.5f);   // truncated to 0: off

    rig.block (512);
    EXPECT_EQ (rig.out2.target, 2);
    EXPECT_FLOAT_EQ (rig.out2.value, 0.625f);
    EXPECT_EQ (rig.out2.changeSample, 0);
    EXPECT_FLOAT_EQ (rig.out2.previousValue, 0.0f);

    rig.play (10 * 512);   // step 2 at 5512
    EXPECT_FLOAT_EQ (rig.out2.value, 0.25f);

    rig.play (11025 - rig.samplePosition);
    rig.block (512);       // step 3 (off) begins: value held, no change, light moves
    EXPECT_FLOAT_EQ (rig.out2.value, 0.25f);
    EXPECT_EQ (rig.out2.changeSample, -1);
    EXPECT_EQ (rig.seq2.currentStep.load(), 2);

    // Row off for a block: target 0 and value 0; afterwards the last value again.
    rig.set ("seqrow2_onoff", 0.0f);
    rig.block (512);
    EXPECT_EQ (rig.out2.target, 0);
    EXPECT_EQ (rig.out2.value, 0.0f);
    EXPECT_EQ (rig.seq2.currentStep.load(), -1);
    rig.set ("seqrow2_onoff", 1.0f);
    rig.block (512);
    EXPECT_EQ (rig.out2.target, 2);
    EXPECT_FLOAT_EQ (rig.out2.value, 0.25f);

    RowRig full;
    full.set ("seq3set_min", 1.0f);
    full.set ("seq3set_tar_main", 1.0f);
    full.block (512);
    EXPECT_FLOAT_EQ (full.out3.value, 1.0f);
}

// What the engine-level table of value-row targets (below) leaves out: a
// size value of 0 and the clock-curve target's "no curve" value.
TEST (RowsNotes, ValueRowTargetsOfAOneStepWindowAndNoCurve)
{
    // Size value 0: a window of one step.
    RowRig one;
    setRisingPitches (one);
    one.set ("seq2set_tar_main", 10.0f);
    one.play (30000);
    for (int note : notesOf (one))
        EXPECT_EQ (note, 48);

    // Clock-curve target 0.1 means no curve, even with the row's own curve set.
    RowRig curve;
    curve.set ("curve1_x1", 1.0f);
    curve.set ("curve1_y1", 0.0f);
    curve.set ("seqrow1_clkcurv", 1.0f);
    curve.set ("seq2set_tar_main", 7.0f);
    curve.setAllSteps ("seqrow2_stp_val", 0.1f);
    curve.play (12000);
    EXPECT_EQ (curve.noteOns()[1].time, 5512);
}

TEST (RowsNotes, MatrixSeqTargets)
{
    auto configure = [] (ModAssignState& slot, float target, float seqTarget, float depth)
    {
        slot.setSlotParameter (ModAssignState::positionSource, 3.0f);        // modulation unit 1
        slot.setSlotParameter (ModAssignState::positionSourceMin, 0.0f);
        slot.setSlotParameter (ModAssignState::positionSourceRange, 1.0f);
        slot.setSlotParameter (ModAssignState::positionTargetType, target);
        slot.setSlotParameter (ModAssignState::positionSeqTarget, seqTarget);
        slot.setSlotParameter (ModAssignState::positionMidiTarget, 1.0f);
        slot.setSlotParameter (ModAssignState::positionDepth, depth);
    };

    // "Pitch" with a contribution of 0.5 adds floor(29.99995) = 29 semitones.
    RowRig pitch;
    pitch.modBuffer.clear();
    for (int i = 0; i < pitch.modBuffer.getNumSamples(); ++i)
        pitch.modBuffer.setSample (0, i, 1.0f);
    configure (*pitch.slots[0], 1.0f, 2.0f, 0.75f);
    pitch.block (512);
    EXPECT_EQ (pitch.noteOns()[0].note, 77);

    // A MIDI-target slot contributes its SEQ1 target only while another slot is SEQ1-active.
    RowRig midi;
    for (int i = 0; i < midi.modBuffer.getNumSamples(); ++i)
        midi.modBuffer.setSample (0, i, 1.0f);
    configure (*midi.slots[1], 2.0f, 2.0f, 0.75f);
    midi.block (512);
    EXPECT_EQ (midi.noteOns()[0].note, 48);
    configure (*midi.slots[0], 1.0f, 3.0f, 0.55f);   // velocity + 0.1
    midi.play (6000);
    EXPECT_EQ (midi.noteOns()[1].note, 77);
    EXPECT_EQ (midi.noteOns()[1].velocity, juce::roundToInt ((0.7890625f + 0.1f) * 127.0f));

    // A negative pitch sum is raised to 0 knob semitones; velocity is limited to 0..1.
    RowRig down;
    for (int i = 0; i < down.modBuffer.getNumSamples(); ++i)
        down.modBuffer.setSample (0, i, 1.0f);
    down.set ("seqrow1_stp_ptch1", pitchFor (5));
    configure (*down.slots[0], 1.0f, 2.0f, 0.0f);   // depth -1
    configure (*down.slots[1], 1.0f, 3.0f, 1.0f);   // velocity + 1
    down.block (512);
    EXPECT_EQ (down.noteOns()[0].note, 48);
    EXPECT_EQ (down.noteOns()[0].velocity, 127);
}

//==============================================================================
TEST (RowsNotes, SoakEveryNoteOnEndsOnItsChannel)
{
    RowRig rig (48000.0, 512, 140.0f);
    juce::Random r (20240613);

    const char* const stepFamilies[] = { "seqrow1_stp_ptch", "seqrow1_stp_oct", "seqrow1_stp_vel", "seqrow1_stp_gate",
                                         "seqrow1_stp_prob", "seqrow1_stp_tie", "seqrow1_stp_mute", "seqrow2_stp_val",
                                         "seqrow3_stp_val", "seqrow2_stp_onoff" };
    struct Setting { const char* id; float maximum; };
    const Setting settings[] = {
        { "seqrow1_seqspd", 23 }, { "seqrow1_seqdir", 5 }, { "seqrow1_seqstrt", 15 }, { "seqrow1_seqsize", 15 },
        { "seqrow2_seqspd", 23 }, { "seqrow2_seqdir", 5 }, { "seqrow3_seqsize", 15 }, { "seqrow3_seqspd", 23 },
        { "seq2set_tar_main", 12 }, { "seq3set_tar_main", 12 }, { "seq2set_min", 1 }, { "seq3set_rng", 1 },
        { "seq1set_swing", 2 }, { "seqrow1_clkcurv", 9 }, { "seqrow2_clkcurv", 9 }, { "curve1_mode", 1 },
        { "curve1_x1", 1 }, { "curve2_y1", 1 }, { "seq1set_goct", 4 }, { "seq1set_transp", 24 },
        { "seq1set_transp_prepost", 1 }, { "seq1set_kbrange", 4 }, { "nscale_scale", 23 }, { "nscale_root", 11 },
        { "scale_mode", 1 }, { "cscale_b3", 1 }, { "seqrow1_onoff", 1 }, { "seqrow2_onoff", 1 },
    };
    const int blockSizes[] = { 1, 2, 37, 256, 512, 513, 1024, 4096, 20000 };
    const float tempos[] = { 120.0f, 60.0f, 300.0f, 0.0f, -20.0f, std::nanf (""), 1.0e9f, 5.0f, 1.0e-30f, 3.0e38f };

    for (int iteration = 0; iteration < 4000; ++iteration)
    {
        for (int change = r.nextInt (4); --change >= 0;)
        {
            if (r.nextBool())
            {
                auto& s = settings[r.nextInt ((int) std::size (settings))];
                rig.set (s.id, std::round (r.nextFloat() * s.maximum * 4.0f) / 4.0f);
            }
            else
            {
                const float wild[] = { 0.0f, -1.0f, 1.0e30f, std::nanf (""), r.nextFloat() * 4.0f };
                rig.set (stepFamilies[r.nextInt ((int) std::size (stepFamilies))] + juce::String (1 + r.nextInt (16)),
                         r.nextFloat() < 0.2f ? wild[r.nextInt (5)] : r.nextFloat() * 4.0f);
            }
        }

        if (r.nextInt (50) == 0) for (auto* row : rig.rows()) row->setBpm (tempos[r.nextInt ((int) std::size (tempos))]);
        if (r.nextInt (80) == 0) rig.channel = 1 + r.nextInt (16);
        if (r.nextInt (60) == 0) rig.snapshot = r.nextInt (14) - 1;
        if (r.nextInt (60) == 0) rig.seq1.bank = r.nextInt (5);
        if (r.nextInt (30) == 0) rig.trigger = { r.nextInt (4), r.nextBool(), r.nextInt (600) - 50 };
        if (r.nextInt (200) == 0) rig.slots[(size_t) r.nextInt (8)]->setSlotParameter (r.nextInt (8), r.nextFloat() * 4.0f);

        rig.transposeKeys.clear();
        if (r.nextInt (20) == 0)
            rig.transposeKeys.add (r.nextInt (25) - 12, r.nextInt (600));

        const int n = blockSizes[r.nextInt ((int) std::size (blockSizes))];
        const bool playing = r.nextInt (40) != 0;
        const int restart = r.nextInt (30) == 0 ? r.nextInt (n + 100) : -1;
        const bool hold = r.nextInt (25) == 0;

        if (r.nextInt (40) == 0)
            for (auto* row : rig.rows())
                row->syncToPpq (r.nextBool() ? (double) r.nextInt (1000) * 0.37 - 50.0 : std::nan (""));

        rig.block (n, playing, r.nextInt (10) != 0, -1.0, restart, hold);
    }

    rig.block (512, false);

    std::map<std::pair<int, int>, int> sounding;
    for (auto& e : rig.events)
    {
        auto& count = sounding[{ e.channel, e.note }];
        count += e.on ? 1 : -1;
        ASSERT_GE (count, 0) << "note-off without note-on: channel " << e.channel << " note " << e.note << " at " << e.time;
    }
    for (auto& [key, count] : sounding)
        EXPECT_EQ (count, 0) << "channel " << key.first << " note " << key.second;

    EXPECT_GT (rig.noteOns().size(), 200u);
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

TEST (RowsNotes, TiesMutesAndFailedProbability)
{
    // Knob range 12 (the row's value at construction): pitch 0.25, 0.5, 0.75
    // give 3, 6, 9 semitones above 48.
    EngineRig rig ({ .sampleRate = 44100.0, .bpm = 120.0, .playing = true });
    rig.setSteps ("seqrow1_stp_ptch", { 0.0f, 0.0f, 0.5f, 0.25f, 0.75f, 0.75f, 0.5f, 0.5f, 0.25f, 0.0f });
    rig.setSteps ("seqrow1_stp_tie", { 1, 0, 1, 0, 1, 0, 1, 0, 0, 0 });
    rig.set ("seqrow1_stp_mute6", 1.0f);
    rig.set ("seqrow1_stp_prob8", 0.0f);
    rig.render (10 * 5513);

    const Notes expected {
        { 0, true, 48 },        // tied into step 2, same note: no second note-on,
        { 8268, false, 48 },    // it ends by step 2's own length
        { 11025, true, 54 },    // tied (two steps), overlapped by step 4's note:
        { 16537, true, 51 },    // cut to half the new note's length counted from the next block
        { 18094, false, 54 },
        { 19293, false, 51 },
        { 22050, true, 57 },    // tied, step 6 muted: stretched to two steps from step 6
        { 33075, true, 54 },    // tied; step 8 fails its probability: stretched to two steps from step 8,
        { 38587, false, 57 },
        { 44100, true, 51 },    // then step 9's note cuts it to half its length
        { 45700, false, 54 },
        { 46856, false, 51 },
        { 49612, true, 48 },
        { 52368, false, 48 },
        { 55125, true, 48 },
    };

    EXPECT_EQ (rig.notes(), expected);
}

TEST (RowsNotes, ScaleFittingAndTransposition)
{
    // The first step's note before fitting is 12 x octave + 24 + global octave
    // shift + the knob semitones; the table gives the note that sounds.
    struct Case
    {
        const char* name;
        int noteBefore;
        std::vector<std::pair<const char*, float>> settings;
        int expected;
    };

    const Case cases[] = {
        { "chromatic", 61, {}, 61 },
        { "major on C", 61, { { "nscale_scale", 1 } }, 60 },
        { "major on C, F sharp", 66, { { "nscale_scale", 1 } }, 65 },
        { "major on D, C sharp is its seventh", 61, { { "nscale_scale", 1 }, { "nscale_root", 2 } }, 61 },
        { "major on D, C", 60, { { "nscale_scale", 1 }, { "nscale_root", 2 } }, 59 },
        { "major on D, root shift", 60, { { "nscale_scale", 1 }, { "nscale_root", 2 }, { "nscale_rootshft", 1 } }, 62 },
        { "major on D, root shift, 61", 61, { { "nscale_scale", 1 }, { "nscale_root", 2 }, { "nscale_rootshft", 1 } }, 62 },
        { "major on D, root shift, 70", 70, { { "nscale_scale", 1 }, { "nscale_root", 2 }, { "nscale_rootshft", 1 } }, 83 },
        { "chromatic, root shift on E flat", 60, { { "nscale_root", 3 }, { "nscale_rootshft", 1 } }, 63 },
        { "Ryukyu moves 62 up", 62, { { "nscale_scale", 20 } }, 64 },
        { "Ryukyu moves 63 up", 63, { { "nscale_scale", 20 } }, 64 },
        { "below the root becomes the root", 3, { { "nscale_root", 5 } }, 5 },
        { "custom, only C", 71, { { "scale_mode", 1 }, { "cscale_b2", 0 }, { "cscale_b3", 0 }, { "cscale_b4", 0 },
                                  { "cscale_b5", 0 }, { "cscale_b6", 0 }, { "cscale_b7", 0 }, { "cscale_b8", 0 },
                                  { "cscale_b9", 0 }, { "cscale_b10", 0 }, { "cscale_b11", 0 }, { "cscale_b12", 0 } }, 60 },
        { "custom C sharp and D sharp, D goes up", 62,
          { { "scale_mode", 1 }, { "cscale_b1", 0 }, { "cscale_b3", 0 }, { "cscale_b5", 0 }, { "cscale_b6", 0 },
            { "cscale_b7", 0 }, { "cscale_b8", 0 }, { "cscale_b9", 0 }, { "cscale_b10", 0 }, { "cscale_b11", 0 },
            { "cscale_b12", 0 } }, 63 },
        { "custom C sharp and D sharp, G sharp wraps to C sharp", 68,
          { { "scale_mode", 1 }, { "cscale_b1", 0 }, { "cscale_b3", 0 }, { "cscale_b5", 0 }, { "cscale_b6", 0 },
            { "cscale_b7", 0 }, { "cscale_b8", 0 }, { "cscale_b9", 0 }, { "cscale_b10", 0 }, { "cscale_b11", 0 },
            { "cscale_b12", 0 } }, 61 },
        { "transpose +1 before a major scale", 61, { { "nscale_scale", 1 }, { "seq1set_transp", 13 } }, 62 },
        { "transpose +1 after a major scale", 61,
          { { "nscale_scale", 1 }, { "seq1set_transp", 13 }, { "seq1set_transp_prepost", 1 } }, 61 },
        { "transpose -12", 61, { { "seq1set_transp", 0 } }, 49 },
        { "global octave up two", 61, { { "seq1set_goct", 4 } }, 85 },
        { "a note above 127 is held at 127", 83,   // 24 + 59 + 48 + 24 = 155
          { { "seq1set_goct", 4 }, { "seq1set_kbrange", 4 }, { "seqrow1_stp_ptch1", 1.0f } }, 127 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineRig rig ({ .sampleRate = 48000.0, .bpm = 120.0, .playing = true });

        // Global octave 0 (-24) and octave 0 reach the lowest notes, else
        // octave 3 with the global octave at its default (no shift).
        const bool low = c.noteBefore < 24;
        int octave = low ? 0 : juce::jmin (4, (c.noteBefore - 24) / 12);
        const int base = 12 * octave + 24 - (low ? 24 : 0);
        const int knob = c.noteBefore - base;
        ASSERT_TRUE (knob >= 0 && knob < 12) << knob;

        rig.set ("seq1set_kbrange", 0.0f);    // 11.9999 semitones
        rig.set ("seq1set_goct", low ? 0.0f : 2.0f);
        rig.set ("seqrow1_stp_oct1", (float) octave);
        rig.set ("seqrow1_stp_ptch1", ((float) knob + 0.5f) / 11.9999f);

        for (auto& [id, value] : c.settings)
            rig.set (id, value);

        rig.render (512);
        const auto ons = rig.noteOns();
        ASSERT_EQ (ons.size(), 1u);
        EXPECT_EQ (ons[0].data1, c.expected);
    }
}

TEST (RowsNotes, ValueRowTargetsDriveSeq1)
{
    // SEQ2 (or SEQ3) step 1 holds the value; SEQ1 step 1 is the default step
    // (note 48, velocity byte 100, 3000 samples at 120 bpm and 48 kHz).
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
        int note, velocity;      // note -1: no note-on
        juce::int64 length;
    };

    const Case cases[] = {
        { "no target", { { "seq2set_tar_main", 0 }, { "seqrow2_stp_val1", 1.0f } }, 48, 100, 3000 },
        { "octave", { { "seq2set_tar_main", 1 }, { "seqrow2_stp_val1", 0.8f } }, 60, 100, 3000 },   // trunc (0.8 x 4.99) = 3
        { "velocity", { { "seq2set_tar_main", 2 }, { "seqrow2_stp_val1", 0.25f } }, 48, 32, 3000 },
        { "velocity through minimum and range", { { "seq2set_tar_main", 2 }, { "seqrow2_stp_val1", 1.0f },
                                                  { "seq2set_min", 0.25f }, { "seq2set_rng", 0.5f } }, 48, 79, 3000 },   // 0.625
        { "gate", { { "seq2set_tar_main", 3 }, { "seqrow2_stp_val1", 0.25f } }, 48, 100, 1500 },
        // Tied into step 2, which plays the same note: one note, ended by step 2's own length.
        { "slur", { { "seq2set_tar_main", 5 }, { "seqrow2_stp_val1", 0.5f } }, 48, 100, 9000 },
        { "mute", { { "seq2set_tar_main", 6 }, { "seqrow2_stp_val1", 0.5f } }, -1, 0, 0 },
        { "not muted below 0.5", { { "seq2set_tar_main", 6 }, { "seqrow2_stp_val1", 0.49f } }, 48, 100, 3000 },
        { "knob range", { { "seq2set_tar_main", 9 }, { "seqrow2_stp_val1", 0.5f }, { "seqrow1_stp_ptch1", 0.5f } }, 65, 100, 3000 },
        { "SEQ3 alone", { { "seq3set_tar_main", 2 }, { "seqrow3_stp_val1", 0.25f } }, 48, 32, 3000 },
        { "SEQ2 wins over SEQ3", { { "seq2set_tar_main", 2 }, { "seqrow2_stp_val1", 0.25f },
                                   { "seq3set_tar_main", 2 }, { "seqrow3_stp_val1", 1.0f } }, 48, 32, 3000 },
        { "SEQ3 acts where SEQ2 has another target", { { "seq2set_tar_main", 1 }, { "seqrow2_stp_val1", 0.0f },
                                                      { "seq3set_tar_main", 6 }, { "seqrow3_stp_val1", 1.0f } }, -1, 0, 0 },
        { "a row that is off has no target", { { "seq2set_tar_main", 6 }, { "seqrow2_stp_val1", 1.0f },
                                               { "seqrow2_onoff", 0 } }, 48, 100, 3000 },
        { "a step that is off gives no value", { { "seq2set_tar_main", 6 }, { "seqrow2_stp_val1", 1.0f },
                                                 { "seqrow2_stp_onoff1", 0.5f } }, 48, 100, 3000 },
        { "targets 11 and 12 do nothing", { { "seq2set_tar_main", 11 }, { "seqrow2_stp_val1", 1.0f },
                                            { "seq3set_tar_main", 12 }, { "seqrow3_stp_val1", 1.0f } }, 48, 100, 3000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineRig rig ({ .sampleRate = 48000.0, .bpm = 120.0, .playing = true });

        for (auto& [id, value] : c.settings)
            rig.set (id, value);

        rig.render (5000);
        const auto notes = rig.notes();

        if (c.note < 0)
        {
            EXPECT_TRUE (notes.empty());
            continue;
        }

        const auto ons = rig.noteOns();
        ASSERT_FALSE (ons.empty());
        EXPECT_EQ (ons[0].sample, 0);
        EXPECT_EQ (ons[0].data1, c.note);
        EXPECT_EQ (ons[0].data2, c.velocity);

        if (c.length < 5000)
        {
            ASSERT_GE (notes.size(), 2u);
            EXPECT_EQ (notes[1], std::make_tuple (c.length, false, c.note));
        }
        else
        {
            EXPECT_EQ (notes.size(), 1u);   // still sounding
            rig.render (12000);
            EXPECT_EQ (rig.notes()[1], std::make_tuple (c.length, false, c.note));
        }
    }

    // Size and direction from SEQ3 over a whole cycle (SEQ2 has no target):
    // value 0.5 on every SEQ3 step makes a window of trunc (15.99 x 0.5) + 1 = 8
    // steps; direction value 0.2 gives trunc (1.198) = 1, backward.
    for (auto [target, value, first] : { std::tuple { 10, 0.5f, std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3 } },
                                         std::tuple { 8, 0.2f, std::vector<int> { 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4 } } })
    {
        SCOPED_TRACE ("SEQ3 target " + juce::String (target));
        EngineRig rig ({ .sampleRate = 48000.0, .bpm = 120.0, .playing = true });
        rig.set ("seq1set_kbrange", 1.0f);   // 23.9999: step s + 1 plays 48 + s
        for (int s = 1; s <= 16; ++s)
        {
            rig.set ("seqrow1_stp_ptch" + juce::String (s), ((float) s - 0.5f) / 23.9999f);
            rig.set ("seqrow3_stp_val" + juce::String (s), value);
        }
        rig.set ("seq3set_tar_main", (float) target);
        rig.render (12 * 6000 - 100);

        std::vector<int> steps;
        for (auto& e : rig.noteOns())
            steps.push_back (e.data1 - 48);
        EXPECT_EQ (steps, first);
    }
}

TEST (RowsNotes, KeyNotesTransposeAndStepTheRow)
{
    // Step 2 begins at sample 6000, 112 samples into the block at 5888.
    auto keyAt = [] (int note, int sample)
    {
        juce::MidiBuffer in;
        in.addEvent (juce::MidiMessage::noteOn (3, note, (juce::uint8) 100), sample);
        return in;
    };

    struct Case { const char* name; int keySample; bool transposeOn; std::vector<int> notes; };

    const Case cases[] = {
        { "key before the step", 100, true, { 48, 55, 55 } },
        { "key on the step", 112, true, { 48, 55, 55 } },
        { "key after the step is not taken in that block", 150, true, { 48, 48, 48 } },
        { "transpose keys switched off", 100, false, { 48, 48, 48 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineRig rig ({ .sampleRate = 48000.0, .bpm = 120.0, .playing = true });
        rig.set ("key_transp", c.transposeOn ? 1.0f : 0.0f);
        rig.render (5888);
        rig.run (512, keyAt (79, c.keySample));   // 79 - 72 = +7
        rig.render (12000 - 6400 + 100);

        std::vector<int> notes;
        for (auto& e : rig.noteOns())
            notes.push_back (e.data1);
        EXPECT_EQ (notes, c.notes);
    }

    {
        // A snapshot key takes effect for the whole block it arrives in: step 2
        // at sample 112 already plays snapshot 2 (octave 4 there), though the
        // key comes at sample 300; the engine keeps the index afterwards.
        EngineRig rig ({ .sampleRate = 48000.0, .bpm = 120.0, .playing = true });
        rig.set ("key_snapchange", 1.0f);
        for (int s = 1; s <= 16; ++s)
            rig.engine.setRowStepRecord (0, 0, 1, ParamIndex::seq1Step (ParamIndex::NoteStep::octave, s - 1), 4.0f);

        rig.render (5888);
        rig.run (512, keyAt (37, 300));
        rig.render (6000);

        std::vector<int> notes;
        for (auto& e : rig.noteOns())
            notes.push_back (e.data1);
        EXPECT_EQ (notes, (std::vector<int> { 48, 72, 72 }));
        EXPECT_EQ (EngineTestAccess::keySnapshotIndex (rig.engine), 1);
    }

    {
        // One step per trigger key: each key press plays the next step at the
        // key's sample, whatever the clock does; a key in the block right after
        // a key is not taken (the row re-arms only in a block without the gate).
        EngineRig rig ({ .sampleRate = 48000.0, .bpm = 120.0, .playing = true });
        rig.set ("seq1set_kbrange", 1.0f);
        for (int s = 1; s <= 16; ++s)
            rig.set ("seqrow1_stp_ptch" + juce::String (s), ((float) s - 0.5f) / 23.9999f);
        rig.set ("key_seqtrig", 1.0f);
        rig.set ("key_seqtrigmode", 2.0f);

        rig.run (512);
        rig.run (512, keyAt (48, 300));
        rig.run (512);
        rig.run (512, keyAt (48, 7));
        rig.run (512, keyAt (48, 511));
        rig.run (512);
        rig.run (512, keyAt (48, 100));

        std::vector<std::pair<juce::int64, int>> ons;
        for (auto& e : rig.noteOns())
            ons.emplace_back (e.sample, e.data1);
        EXPECT_EQ (ons, (std::vector<std::pair<juce::int64, int>> { { 812, 48 }, { 1543, 49 }, { 3172, 50 } }));
    }
}
