#include <gtest/gtest.h>

#include "engine/ModAssignState.h"
#include "engine/QelTrivexv2_Engine_Main.h"
#include "engine/QelTrivexv2_SEQ1_Engine.h"
#include "engine/QelTrivexv2_SEQ23_Engine.h"
#include "engine/SharedScaleState.h"
#include "engine/modulation/ModUnitSet.h"
#include "host/TransportPlayHead.h"
#include "support/EngineRig.h"

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <vector>
#include "support/EngineTestAccess.h"

namespace
{
// Notes of the "all notes off" burst: note-off of every note at sample 0.
bool hasAllNotesOff (const std::vector<MidiEvent>& events, int channel)
{
    std::set<int> notes;

    for (const auto& e : events)
        if (e.sample == 0 && e.status == (0x80 | (channel - 1)) && e.data2 == 0)
            notes.insert (e.data1);

    return notes.size() == 128;
}

juce::MidiBuffer noteMessages (std::initializer_list<std::tuple<int, int, int, int>> list)   // channel, note, velocity (0 = off), sample
{
    juce::MidiBuffer buffer;

    for (const auto& [channel, note, velocity, sample] : list)
        buffer.addEvent (velocity > 0 ? juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity)
                                      : juce::MidiMessage::noteOff (channel, note),
                         sample);

    return buffer;
}

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct EngineBlock : ::testing::Test, EngineRig
{
};
} // namespace

TEST (EngineBlockPreparation, ABlockBeforePrepareOutputsNothing)
{
    auto scale = std::make_shared<SharedScaleState>();
    QelTrivexv2_Engine_Main engine (scale);
    TransportPlayHead transport (sampleRate);
    transport.setPlaying (true);
    engine.setPlayHead (&transport);

    juce::MidiKeyboardState keyboard;
    ModUnitDisplay d1, d2;
    juce::MidiBuffer out;

    for (int i = 0; i < 4; ++i)
        engine.processEngineBlock (noteMessages ({ { 1, 40, 100, 0 } }), out, keyboard, d1, d2, 512);

    EXPECT_TRUE (out.isEmpty());
    EXPECT_FALSE (engine.isPrepared());

    // Preparing at the initial rate with a small block still creates the buffers.
    engine.prepareToPlay (1000.0, 4);
    EXPECT_TRUE (engine.isPrepared());
    EXPECT_EQ (engine.getMaximumBlockSize(), 10);
    EXPECT_EQ (EngineTestAccess::modulationBuffer (engine).getNumSamples(), 10);
}

TEST (EngineBlockPreparation, RepreparesOnlyForANewRateOrALargerBlock)
{
    auto scale = std::make_shared<SharedScaleState>();
    QelTrivexv2_Engine_Main engine (scale);

    engine.prepareToPlay (44100.0, 256);
    EXPECT_EQ (engine.getMaximumBlockSize(), 256);

    // The control buffer starts zero-filled.
    const auto& buffer = EngineTestAccess::modulationBuffer (engine);
    ASSERT_EQ (buffer.getNumChannels(), 2);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (c, i), 0.0f);

    const float* before = buffer.getReadPointer (0);
    engine.prepareToPlay (44100.0, 128);
    EXPECT_EQ (buffer.getReadPointer (0), before);
    EXPECT_EQ (engine.getMaximumBlockSize(), 256);

    engine.prepareToPlay (96000.0, 64);      // a new rate keeps the larger maximum
    EXPECT_EQ (engine.getMaximumBlockSize(), 256);
    EXPECT_DOUBLE_EQ (engine.getRow (0)->getSampleRate(), 96000.0);

    engine.prepareToPlay (96000.0, 1024);
    EXPECT_EQ (EngineTestAccess::modulationBuffer (engine).getNumSamples(), 1024);

    // Nonsense is refused.
    engine.prepareToPlay (0.0, 512);
    engine.prepareToPlay (std::numeric_limits<double>::quiet_NaN(), 512);
    engine.prepareToPlay (48000.0, 0);
    EXPECT_DOUBLE_EQ (engine.getRow (0)->getSampleRate(), 96000.0);
}

TEST_F (EngineBlock, TempoChangesOnlyWhilePlaying)
{
    transport.setTempo (133.0);
    run();
    EXPECT_EQ (EngineTestAccess::tempo (engine), 10.0f);       // stopped: untouched

    transport.setPlaying (true);
    run();
    EXPECT_EQ (EngineTestAccess::tempo (engine), 133.0f);
    EXPECT_DOUBLE_EQ (engine.getRow (0)->getBpm(), 133.0);
    EXPECT_DOUBLE_EQ (engine.getRow (2)->getBpm(), 133.0);

    // Re-preparing the rows keeps the host's tempo in them.
    engine.prepareToPlay (44100.0, blockSize);
    EXPECT_DOUBLE_EQ (engine.getRow (1)->getBpm(), 133.0);

    // A host tempo that is not a number above 0 is ignored.
    ScriptedPlayHead scripted;
    engine.setPlayHead (&scripted);

    for (const double bad : { 0.0, -120.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        scripted.next = playingAt (4.0, bad);
        run();
        EXPECT_EQ (EngineTestAccess::tempo (engine), 133.0f) << bad;
    }
}

TEST_F (EngineBlock, SecondStoppedBlockSendsAllNotesOff)
{
    rowsOff();
    engine.setOutputChannel (5);

    // Stopped from the start: never played, so nothing to switch off.
    EXPECT_FALSE (hasAllNotesOff (run(), 5));
    EXPECT_FALSE (hasAllNotesOff (run(), 5));

    transport.setPlaying (true);
    run();
    run();
    EXPECT_TRUE (EngineTestAccess::wasLastBlockPlaying (engine));

    transport.setPlaying (false);
    EXPECT_FALSE (hasAllNotesOff (run(), 5));
    EXPECT_TRUE (hasAllNotesOff (run(), 5));
    EXPECT_FALSE (hasAllNotesOff (run(), 5));

    // A host that falls silent while playing keeps playing (the adapter
    // continues its last report); one that never reported is stopped.
    transport.setPlaying (true);
    run();
    ScriptedPlayHead nothing;
    engine.setPlayHead (&nothing);
    run();
    EXPECT_TRUE (EngineTestAccess::wasLastBlockPlaying (engine));

    QelTrivexv2_Engine_Main fresh (scale);
    fresh.prepareToPlay (sampleRate, blockSize);
    fresh.setPlayHead (&nothing);
    juce::MidiBuffer o;
    fresh.processEngineBlock ({}, o, keyboard, display1, display2, blockSize);
    EXPECT_FALSE (EngineTestAccess::wasLastBlockPlaying (fresh));
}

TEST_F (EngineBlock, KeepsPlayingWhenTheHostReportsOnlyOnChange)
{
    rowsOff();
    changeParameter (engine, "modmtrx_u1_src", 3.0f);
    changeParameter (engine, "modmtrx_u1_dstmain", 2.0f);
    changeParameter (engine, "modmtrx_u1_dstmidi", 1.0f);
    changeParameter (engine, "modmtrx_u1_dstdep", 1.0f);

    transport.setReporting (TransportPlayHead::Reporting::onChangeOnly);
    transport.setReportsPpqPosition (false);
    transport.setPlaying (true);

    int ticks = 0;

    for (int block = 0; block < 50; ++block)
    {
        for (const auto& e : run())
        {
            if (e.status == 0xb0 && e.data1 == 1)
            {
                EXPECT_EQ (block * blockSize + e.sample, 132 * ticks++);
            }
        }

        EXPECT_TRUE (EngineTestAccess::wasLastBlockPlaying (engine)) << block;
    }

    EXPECT_EQ (ticks, (50 * blockSize - 1) / 132 + 1);

    transport.setPlaying (false);
    run();
    EXPECT_FALSE (EngineTestAccess::wasLastBlockPlaying (engine));
    run();
    EXPECT_FALSE (EngineTestAccess::wasLastBlockPlaying (engine));
}

TEST_F (EngineBlock, NegativePositionsDoNotPlay)
{
    rowsOff();
    transport.setPositionPpq (-1.0);
    transport.setPlaying (true);
    run();
    EXPECT_FALSE (EngineTestAccess::wasLastBlockPlaying (engine));

    transport.setPositionPpq (0.0);
    run();
    EXPECT_TRUE (EngineTestAccess::wasLastBlockPlaying (engine));
}

TEST_F (EngineBlock, StartClearsTheKeyGate)
{
    EngineTestAccess::keyControl (engine).gate.store (true);
    transport.setPlaying (true);
    run();
    EXPECT_FALSE (EngineTestAccess::keyControl (engine).gate.load());

    // Only the first playing block after a stop restarts.
    EngineTestAccess::keyControl (engine).gate.store (true);
    run();
    EXPECT_TRUE (EngineTestAccess::keyControl (engine).gate.load());
}

TEST_F (EngineBlock, LogicAndCubaseWaitForTheStartWindow)
{
    engine.setHostIsLogicOrCubase (true);
    transport.setPositionPpq (0.5);
    transport.setPlaying (true);
    run();    // the first playing block sets the tempo that the window uses

    // From 0.5 the window 0.017 < phase < 0.1 is first reached by block 24
    // (phase increment = tempo / (120 * rate) per sample).
    int firstPlaying = -1;

    transport.setPositionPpq (0.5);
    transport.setPlaying (false);
    run();
    transport.setPlaying (true);

    for (int block = 0; block < 40; ++block)
    {
        run();

        if (EngineTestAccess::wasLastBlockPlaying (engine) && firstPlaying < 0)
            firstPlaying = block;

        if (firstPlaying >= 0)
        {
            EXPECT_TRUE (EngineTestAccess::wasLastBlockPlaying (engine)) << block;
        }
    }

    EXPECT_EQ (firstPlaying, 24);

    // Without the flag the rows play from the first block.
    engine.setHostIsLogicOrCubase (false);
    transport.setPlaying (false);
    run();
    transport.setPositionPpq (0.5);
    transport.setPlaying (true);
    run();
    EXPECT_TRUE (EngineTestAccess::wasLastBlockPlaying (engine));
}

TEST_F (EngineBlock, LoopRestartAfterTheJumpBack)
{
    rowsOff();
    transport.setLoop (true, 4.0, 8.0);
    transport.setPositionPpq (7.5);
    transport.setPlaying (true);

    std::vector<int> restarts;
    std::vector<bool> flags;
    std::vector<double> positions;

    for (int block = 0; block < 60; ++block)
    {
        positions.push_back (transport.getPpqPosition());
        const int length = (int) std::min<int64_t> (480, transport.samplesUntilLoopEnd());
        run (length);
        restarts.push_back (EngineTestAccess::lastLoopRestart (engine));
        flags.push_back (EngineTestAccess::loopEndFlag (engine));
    }

    // Exactly one restart, in the first block after the wrap, which also clears the flag.
    int wrapBlock = -1;
    for (size_t i = 1; i < positions.size(); ++i)
        if (positions[i] < positions[i - 1])
            wrapBlock = (int) i;

    ASSERT_GT (wrapBlock, 0);
    for (size_t i = 0; i < restarts.size(); ++i)
        EXPECT_EQ (restarts[i], (int) i == wrapBlock ? 0 : -1) << i;

    EXPECT_TRUE (flags[(size_t) wrapBlock - 1]);
    EXPECT_FALSE (flags[(size_t) wrapBlock]);

    // The flag was raised within 0.05 quarter notes of the end, not before.
    for (int i = 0; i < wrapBlock; ++i)
    {
        const double blockEnd = i + 1 == wrapBlock ? 8.0 : positions[(size_t) i + 1];
        EXPECT_EQ (flags[(size_t) i], 8.0 - blockEnd < 0.05 + 1.0e-9) << i;
    }
}

TEST_F (EngineBlock, LoopPointsThatMakeNoSenseLeaveTheFlagClear)
{
    rowsOff();
    ScriptedPlayHead scripted;
    engine.setPlayHead (&scripted);

    struct Case { double start, end, p; };

    for (const auto c : { Case { 8.0, 4.0, 7.99 }, Case { 4.0, 4.0, 3.99 }, Case { 4.0, 8.0, 8.5 }, Case { 4.0, 8.0, 3.9 } })
    {
        auto info = playingAt (c.p, 120.0);
        info.setIsLooping (true);
        info.setLoopPoints (juce::AudioPlayHead::LoopPoints { c.start, c.end });

        for (int block = 0; block < 3; ++block)
        {
            scripted.next = info;
            run();
            EXPECT_FALSE (EngineTestAccess::loopEndFlag (engine));
            EXPECT_EQ (EngineTestAccess::lastLoopRestart (engine), -1);
            info.setPpqPosition (c.p - 2.0);   // a jump back
        }
    }

    // A jump back without the warning block gives no restart.
    auto info = playingAt (6.0, 120.0);
    info.setIsLooping (true);
    info.setLoopPoints (juce::AudioPlayHead::LoopPoints { 4.0, 8.0 });
    scripted.next = info;
    run();
    info.setPpqPosition (4.0);
    scripted.next = info;
    run();
    EXPECT_EQ (EngineTestAccess::lastLoopRestart (engine), -1);
}

TEST_F (EngineBlock, SnapshotAndTransposeKeys)
{
    changeParameter (engine, "key_snapchange", 1.0f);
    changeParameter (engine, "key_transp", 1.0f);

    run (blockSize, noteMessages ({ { 1, 38, 100, 10 }, { 3, 41, 90, 100 }, { 16, 67, 1, 200 }, { 2, 84, 64, 300 },
                             { 1, 59, 100, 5 }, { 1, 85, 100, 6 } }));

    const auto& snaps = EngineTestAccess::snapshotKeyEvents (engine);
    ASSERT_EQ (snaps.size(), 2);
    EXPECT_EQ (snaps[0].value, 2);
    EXPECT_EQ (snaps[0].samplePosition, 10);
    EXPECT_EQ (snaps[1].value, 5);
    EXPECT_EQ (snaps[1].samplePosition, 100);
    EXPECT_EQ (EngineTestAccess::keySnapshotIndex (engine), 5);

    const auto& transposes = EngineTestAccess::transposeKeyEvents (engine);
    ASSERT_EQ (transposes.size(), 2);
    EXPECT_EQ (transposes[0].value, -5);
    EXPECT_EQ (transposes[1].value, 12);

    // The keyboard state gets the last of each, once the message thread runs.
    EXPECT_FALSE (keyboard.isNoteOnForChannels (0xffff, 41));
    engine.publishToMessageThread();
    EXPECT_TRUE (keyboard.isNoteOn (1, 41));
    EXPECT_FALSE (keyboard.isNoteOnForChannels (0xffff, 38));
    EXPECT_TRUE (keyboard.isNoteOn (1, 84));
    EXPECT_FALSE (keyboard.isNoteOnForChannels (0xffff, 67));

    // Note-offs reach the keyboard state (velocity 0 counts as one), last first.
    run (blockSize, noteMessages ({ { 1, 41, 0, 20 } }));
    ASSERT_EQ (EngineTestAccess::noteOffEvents (engine).size(), 1);
    EXPECT_EQ (EngineTestAccess::noteOffEvents (engine)[0].value, 41);
    engine.publishToMessageThread();
    EXPECT_FALSE (keyboard.isNoteOn (1, 41));

    // Switched off: the keys do nothing.
    changeParameter (engine, "key_snapchange", 0.0f);
    changeParameter (engine, "key_transp", 0.0f);
    run (blockSize, noteMessages ({ { 1, 36, 100, 0 }, { 1, 60, 100, 0 } }));
    EXPECT_TRUE (EngineTestAccess::snapshotKeyEvents (engine).isEmpty());
    EXPECT_TRUE (EngineTestAccess::transposeKeyEvents (engine).isEmpty());
    EXPECT_EQ (EngineTestAccess::keySnapshotIndex (engine), 5);
}

TEST_F (EngineBlock, TriggerKeyModes)
{
    changeParameter (engine, "key_seqtrig", 1.0f);
    auto& keys = EngineTestAccess::keyControl (engine);

    // Mode 0: each note 48 toggles.
    changeParameter (engine, "key_seqtrigmode", 0.0f);
    run (blockSize, noteMessages ({ { 7, 48, 100, 33 } }));
    EXPECT_EQ (EngineTestAccess::triggerState (engine).mode, 1);
    EXPECT_TRUE (EngineTestAccess::triggerState (engine).gate);
    EXPECT_EQ (EngineTestAccess::triggerState (engine).sample, 33);
    run();
    EXPECT_TRUE (EngineTestAccess::triggerState (engine).gate);       // latched
    EXPECT_EQ (EngineTestAccess::triggerState (engine).sample, -1);
    run (blockSize, noteMessages ({ { 1, 48, 100, 7 } }));
    EXPECT_FALSE (EngineTestAccess::triggerState (engine).gate);
    EXPECT_FALSE (keys.gate.load());

    // Mode 1: runs while held; a note-off of another note changes nothing.
    changeParameter (engine, "key_seqtrigmode", 1.0f);
    run (blockSize, noteMessages ({ { 1, 48, 100, 12 } }));
    EXPECT_EQ (EngineTestAccess::triggerState (engine).mode, 2);
    EXPECT_TRUE (EngineTestAccess::triggerState (engine).gate);
    run (blockSize, noteMessages ({ { 1, 50, 0, 40 } }));
    EXPECT_TRUE (EngineTestAccess::triggerState (engine).gate);
    run (blockSize, noteMessages ({ { 1, 48, 0, 99 } }));
    EXPECT_FALSE (EngineTestAccess::triggerState (engine).gate);
    EXPECT_EQ (EngineTestAccess::triggerState (engine).sample, 99);

    // Mode 2: one step per note, the gate lasts one block.
    changeParameter (engine, "key_seqtrigmode", 2.0f);
    run (blockSize, noteMessages ({ { 1, 48, 100, 300 } }));
    EXPECT_EQ (EngineTestAccess::triggerState (engine).mode, 3);
    EXPECT_TRUE (EngineTestAccess::triggerState (engine).gate);
    EXPECT_EQ (EngineTestAccess::triggerState (engine).sample, 300);
    EXPECT_FALSE (keys.gate.load());
    run();
    EXPECT_FALSE (EngineTestAccess::triggerState (engine).gate);

    // The trigger key reaches the keyboard state when the gate is on.
    engine.publishToMessageThread();
    EXPECT_TRUE (keyboard.isNoteOn (1, 48));

    // Trigger off: mode 0 handed over, note 48 ignored.
    changeParameter (engine, "key_seqtrig", 0.0f);
    run (blockSize, noteMessages ({ { 1, 48, 100, 0 } }));
    EXPECT_EQ (EngineTestAccess::triggerState (engine).mode, 0);
    EXPECT_FALSE (EngineTestAccess::triggerState (engine).gate);
}

TEST_F (EngineBlock, OverLongBlocksRunInPiecesWithEventsInPlace)
{
    rowsOff();
    changeParameter (engine, "key_snapchange", 1.0f);
    changeParameter (engine, "modmtrx_u1_src", 3.0f);
    changeParameter (engine, "modmtrx_u1_dstmain", 3.0f);
    changeParameter (engine, "modmtrx_u1_dstcc", 21.0f);
    changeParameter (engine, "modmtrx_u1_dstdep", 1.0f);

    transport.setPlaying (true);
    const int longBlock = 5 * blockSize + 100;
    const auto blockEvents = run (longBlock, noteMessages ({ { 1, 44, 100, 5 * blockSize + 50 } }));

    // Matrix ticks on the 132-sample grid across the whole block, and nothing outside it.
    int tick = 0;
    for (const auto& e : blockEvents)
    {
        ASSERT_GE (e.sample, 0);
        ASSERT_LT (e.sample, longBlock);

        if (e.status == 0xb0 && e.data1 == 20)
        {
            EXPECT_EQ (e.sample, 132 * tick++);
        }
    }

    EXPECT_EQ (tick, (longBlock - 1) / 132 + 1);

    // The key note landed in the last piece, at its place within that piece.
    ASSERT_EQ (EngineTestAccess::snapshotKeyEvents (engine).size(), 1);
    EXPECT_EQ (EngineTestAccess::snapshotKeyEvents (engine)[0].samplePosition, 50);
    EXPECT_EQ (EngineTestAccess::keySnapshotIndex (engine), 8);

    const auto one = run (1);
    for (const auto& e : one)
        EXPECT_EQ (e.sample, 0);
}

TEST_F (EngineBlock, ModulationUnitDrivesAControllerThroughASlot)
{
    rowsOff();
    changeParameter (engine, "mod1_engine", 0.0f);   // LFO
    changeParameter (engine, "mod1_lfo_rate", 0.9f);
    changeParameter (engine, "modmtrx_u2_src", 3.0f);
    changeParameter (engine, "modmtrx_u2_dstmain", 3.0f);
    changeParameter (engine, "modmtrx_u2_dstcc", 75.0f);
    changeParameter (engine, "modmtrx_u2_dstdep", 1.0f);
    engine.setOutputChannel (9);

    transport.setPlaying (true);
    int ticks = 0;
    std::set<int> values;

    for (int block = 0; block < 20; ++block)
    {
        const auto blockEvents = run();
        const auto& buffer = EngineTestAccess::modulationBuffer (engine);

        for (const auto& e : blockEvents)
        {
            ASSERT_EQ (e.status, 0xb8);
            ASSERT_EQ (e.data1, 74);
            EXPECT_EQ (e.data2, juce::jlimit (0, 127, (int) std::floor (buffer.getSample (0, (int) e.sample) * 127.99f)));
            values.insert (e.data2);
            ++ticks;
        }
    }

    EXPECT_EQ (ticks, (20 * blockSize - 1) / 132 + 1);
    EXPECT_GT (values.size(), 10u);   // the LFO moves

    // An engine index outside 0..4 renders silence.
    changeParameter (engine, "mod1_engine", 7.0f);
    run();
    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ (EngineTestAccess::modulationBuffer (engine).getSample (0, i), 0.0f);
}

TEST_F (EngineBlock, TheTimerPublishesTheRowsCurrentSteps)
{
    auto value = engine.getRow (1)->getStepPositionValue();
    engine.getRow (1)->currentStep.store (6);
    engine.publishToMessageThread();
    EXPECT_EQ ((int) value.getValue(), 6);
}

TEST_F (EngineBlock, SoakWithJumpsAndParameterChangesStaysInsideTheBlock)
{
    juce::Random random (1234);
    const auto& ids = EngineTestAccess::seq1Ids (engine);
    changeParameter (engine, "key_snapchange", 1.0f);
    changeParameter (engine, "key_transp", 1.0f);
    changeParameter (engine, "key_seqtrig", 1.0f);
    changeParameter (engine, "modmtrx_u1_src", 1.0f);
    changeParameter (engine, "modmtrx_u1_dstmain", 2.0f);
    changeParameter (engine, "modmtrx_u1_dstmidi", 2.0f);
    changeParameter (engine, "modmtrx_u1_dstdep", 0.9f);
    engine.getRow (0)->setRandomSeed (1);
    engine.getRow (1)->setRandomSeed (2);
    engine.getRow (2)->setRandomSeed (3);

    for (int block = 0; block < 600; ++block)
    {
        switch (random.nextInt (12))
        {
            case 0: transport.setPlaying (! transport.isPlaying()); break;
            case 1: transport.setPositionPpq (random.nextDouble() * 64.0 - 1.0); break;
            case 2: transport.setTempo (20.0 + random.nextDouble() * 400.0); break;
            case 3: changeParameter (engine, ids[random.nextInt (ids.size())], random.nextFloat() * 4.0f); break;
            case 4: changeParameter (engine, "mod1_engine", (float) random.nextInt (6)); break;
            case 5: engine.setOutputChannel (random.nextInt (20) - 2); break;
            default: break;
        }

        const int length = 1 + random.nextInt (3 * blockSize);
        juce::MidiBuffer in;
        for (int n = random.nextInt (4); --n >= 0;)
            in.addEvent (juce::MidiMessage::noteOn (1 + random.nextInt (16), 30 + random.nextInt (60), (juce::uint8) random.nextInt (128)),
                         random.nextInt (length));

        for (const auto& e : run (length, in))
        {
            ASSERT_GE (e.sample, 0);
            ASSERT_LT (e.sample, length);
            ASSERT_GE (e.status, 0x80);
            ASSERT_LT (e.data1, 128);
            ASSERT_LT (e.data2, 128);
        }

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < std::min (length, blockSize); ++i)
                ASSERT_TRUE (std::isfinite (EngineTestAccess::modulationBuffer (engine).getSample (c, i)));
    }
}

// A host hands a block's events on in the order they come, so they must be in
// time order: through stops (notes cut, then the all-notes-off burst at the
// block start), loop wraps and jumps, with the matrix's controllers among the
// notes, key notes coming in, and blocks longer than prepared that run in pieces.
TEST_F (EngineBlock, EveryBlocksEventsAreInTimeOrderThroughStopsLoopsAndJumps)
{
    enum class Case { stop, loop, jump };

    for (const auto c : { Case::stop, Case::loop, Case::jump })
    {
        for (const int length : { 97, blockSize, 1023, 5 * blockSize + 100 })
        {
            EngineRig rig;
            rig.set ("modmtrx_u1_src", 3.0f);
            rig.set ("modmtrx_u1_dstmain", 2.0f);
            rig.set ("modmtrx_u1_dstmidi", 1.0f);
            rig.set ("modmtrx_u1_dstdep", 1.0f);
            rig.set ("key_transp", 1.0f);
            rig.set ("key_snapchange", 1.0f);

            if (c == Case::loop)
                rig.transport.setLoop (true, 1.0, 3.3);

            rig.transport.setPlaying (true);
            juce::Random random (length);
            int notesSeen = 0, bursts = 0;

            for (int block = 0; block < 160; ++block)
            {
                if (c == Case::stop && block % 9 == 8)
                    rig.transport.setPlaying (! rig.transport.isPlaying());
                if (c == Case::jump && block % 5 == 4)
                    rig.transport.setPositionPpq (random.nextDouble() * 16.0);

                const int n = (int) juce::jmin ((juce::int64) length, (juce::int64) rig.transport.samplesUntilLoopEnd());
                juce::MidiBuffer in;
                in.addEvent (juce::MidiMessage::noteOn (1, 72 + random.nextInt (24), (juce::uint8) 100), random.nextInt (n));
                in.addEvent (juce::MidiMessage::noteOff (1, 40), n - 1);

                const auto blockEvents = rig.run (n, in);
                for (size_t i = 1; i < blockEvents.size(); ++i)
                    ASSERT_GE (blockEvents[i].sample, blockEvents[i - 1].sample)
                        << "case " << (int) c << ", blocks of " << length << ", block " << block << ", event " << i;

                // The burst sits at the start of the second stopped piece:
                // 128 note-offs at one sample.
                std::map<juce::int64, int> offsAt;
                for (const auto& e : blockEvents)
                {
                    notesSeen += e.isNoteOn() ? 1 : 0;
                    if (e.isNoteOff() && ++offsAt[e.sample] == 128)
                        ++bursts;
                }
            }

            // The cases did what they are for: notes played, and a stop sent its burst.
            EXPECT_GT (notesSeen, 0) << (int) c << " " << length;
            if (c == Case::stop)
            {
                EXPECT_GT (bursts, 0) << length;
            }
        }
    }
}

namespace
{
// The engine's messages of three bytes (controllers, pitch bend) from a list.
std::vector<MidiEvent> threeByteEvents (const std::vector<MidiEvent>& events)
{
    std::vector<MidiEvent> result;
    for (const auto& e : events)
        if (e.data2 >= 0)
            result.push_back (e);
    return result;
}
} // namespace

// The modulation units inside the engine main: smoothing of a unit's control
// signal, the matrix's mod-wheel, pitch-bend and controller messages driven by
// a unit across block boundaries, and the step LFO's restart at a transport start.

// One-pole trapezoidal low-pass on the unit's channel: v = (x - s) G, y = s + v,
// s = y + v, with G = tan (pi fc / fs) / (1 + tan (pi fc / fs)) and
// fc = (1 - v^0.2) x 29.7 + 0.3 Hz.
TEST (EngineModulationUnits, SmoothingFiltersTheUnitsChannel)
{
    struct Case { float smoothing; double coefficient; };

    for (const auto c : { Case { 1.0f, 1.96345686e-5 }, Case { 0.5f, 2.71193036e-4 }, Case { 0.0001f, 1.65267993e-3 } })
    {
        EngineRig e;
        e.rowsOff();
        e.set ("mod2_engine", 0.0f);
        e.set ("mod2_lfo_wave", 6.0f);    // RectDown: 1 for the first half cycle
        e.set ("mod2_lfo_rate", 0.0f);
        e.set ("mod2_smth", c.smoothing);
        e.run (512);

        const double g = c.coefficient;
        EXPECT_NEAR (e.unit (1)[0], g, g * 1e-3) << c.smoothing;
        EXPECT_NEAR (e.unit (1)[1], 3.0 * g - 2.0 * g * g, g * 1e-3) << c.smoothing;
        EXPECT_LT (e.unit (1)[511], 1.0f);
    }

    // Off: the channel passes unchanged (a slot reads it: unread, it is not rendered).
    EngineRig e;
    e.rowsOff();
    e.set ("modmtrx_u1_src", 3.0f);
    e.set ("modmtrx_u1_dstmain", 3.0f);
    e.set ("modmtrx_u1_dstcc", 20.0f);
    e.set ("modmtrx_u1_dstdep", 1.0f);
    e.set ("mod1_engine", 0.0f);
    e.set ("mod1_lfo_wave", 6.0f);
    e.set ("mod1_lfo_rate", 0.0f);
    e.set ("mod1_smth", 0.0f);
    e.run (512);
    EXPECT_EQ (e.unit (0)[0], 1.0f);
    EXPECT_EQ (e.unit (0)[511], 1.0f);
}

// A unit smoothing a sample-and-hold that glides runs both filters in one loop:
// its channel is still the unit's filter over what the sample-and-hold puts
// out on its own, block after block, and the display shows the
// sample-and-hold's own output.
TEST (EngineModulationUnits, SmoothingASampleAndHoldGlideGivesTheFilterOfItsOwnOutput)
{
    const EngineRig::Setup setup { 48000.0, 256, 97.0, true };
    EngineRig smoothed (setup), plain (setup);

    for (auto* e : { &smoothed, &plain })
    {
        e->rowsOff();

        for (const juce::String unit : { "mod1", "mod2" })
        {
            e->set (unit + "_engine", 4.0f);
            e->set (unit + "_sah_srcwave", 7.0f);    // a random value per cycle
            e->set (unit + "_sah_dstrate", 0.9f);    // a new value every few hundred samples
            e->set (unit + "_sah_dstsmth", unit == "mod1" ? 0.3f : 0.0f);
        }

        // Slots read both units, so the channels hold them smoothed or not.
        for (const int slot : { 1, 2 })
        {
            const juce::String prefix ("modmtrx_u" + juce::String (slot));
            e->set (prefix + "_src", (float) (2 + slot));   // unit 1, unit 2
            e->set (prefix + "_dstmain", 3.0f);              // a controller
            e->set (prefix + "_dstcc", (float) (20 + slot));
            e->set (prefix + "_dstdep", 1.0f);
        }

        for (auto& unit : e->engine.getModUnits().engines)
            for (auto& engine : unit)
                engine->setRandomSeed (5);
    }

    // Unit 1 glides and is smoothed, unit 2 is smoothed without a glide; then
    // unit 2 smooths no more.
    smoothed.set ("mod1_smth", 0.4f);
    smoothed.set ("mod2_smth", 0.6f);

    const auto& units = smoothed.engine.getModUnits();
    std::array<float, 2> state {};
    const int lengths[] { 256, 100, 37, 5, 256, 200, 1, 256 };

    for (int b = 0; b < 40; ++b)
    {
        if (b == 30)
            smoothed.set ("mod2_smth", 0.0f);

        const int n = lengths[b % 8];

        for (auto* e : { &smoothed, &plain })
        {
            for (auto& unit : e->engine.getModUnits().engines)
                for (auto& engine : unit)
                    engine->requestDisplay();

            e->run (n);
        }

        SCOPED_TRACE (testing::Message() << "block " << b);
        EXPECT_EQ (smoothed.display1.holdOutput.load(), plain.display1.holdOutput.load());
        EXPECT_EQ (smoothed.display1.level.load(), plain.display1.level.load());
        EXPECT_EQ (smoothed.display2.holdOutput.load(), plain.display2.holdOutput.load());

        for (int unit = 0; unit < (b < 30 ? 2 : 1); ++unit)
        {
            const float g = units.smoothing[(size_t) unit].coefficient.load();
            float s = state[(size_t) unit];

            for (int i = 0; i < n; ++i)
            {
                const float v = (plain.unit (unit)[i] - s) * g;
                const float y = s + v;
                s = y + v;
                ASSERT_EQ (smoothed.unit (unit)[i], y) << "unit " << unit << " sample " << i;
            }

            state[(size_t) unit] = ! std::isfinite (s) || std::abs (s) <= 1.0e-8f ? 0.0f : s;
        }

        if (b >= 30)
        {
            ASSERT_TRUE (std::equal (smoothed.unit (1), smoothed.unit (1) + n, plain.unit (1)));
        }
    }

    // The glide moved: the sample-and-hold's output changes from sample to sample.
    int changes = 0;
    for (int i = 1; i < 256; ++i)
        changes += plain.unit (0)[i] != plain.unit (0)[i - 1] ? 1 : 0;
    EXPECT_GT (changes, 100);
}

// A unit no matrix slot reads skips its samples. Once a slot reads it - here in
// the middle of a cycle, after blocks of odd lengths and blocks longer than
// prepared - its samples are those it gives when read all along, for every
// engine kind, and the display values it publishes meanwhile are the same.
TEST (EngineModulationUnits, AUnitReadLateGivesTheSamplesOfOneReadThroughout)
{
    struct Case { int engine; float wave; };
    const Case cases[] { { 0, 0.0f }, { 0, 3.0f }, { 0, 7.0f }, { 1, 0.0f }, { 2, 0.0f }, { 3, 0.0f }, { 4, 0.0f } };
    constexpr int prepared = 256;
    const int lengths[] { 256, 100, 700, 37, 256, 513, 5, 256 };
    constexpr int switchBlock = 11;

    auto route = [] (EngineRig& e)
    {
        e.set ("modmtrx_u1_src", 3.0f);      // unit 1
        e.set ("modmtrx_u1_dstmain", 3.0f);  // a controller
        e.set ("modmtrx_u1_dstcc", 20.0f);
        e.set ("modmtrx_u1_dstdep", 1.0f);
    };

    for (const auto c : cases)
    {
        const EngineRig::Setup setup { 48000.0, prepared, 97.0, true };
        EngineRig read (setup), late (setup);

        for (auto* e : { &read, &late })
        {
            e->rowsOff();
            e->set ("mod1_engine", (float) c.engine);
            e->set ("mod1_lfo_wave", c.wave);
            e->set ("mod1_lfo_rate", 0.61f);
            e->set ("mod1_dlfo_rate", 0.61f);

            for (auto& engine : e->engine.getModUnits().engines[0])
                engine->setRandomSeed (77);
        }

        route (read);

        for (int b = 0; b < 24; ++b)
        {
            if (b == switchBlock)
                route (late);

            const int n = lengths[b % 8];

            for (auto* e : { &read, &late })
            {
                for (auto& engine : e->engine.getModUnits().engines[0])
                    engine->requestDisplay();

                e->run (n);
            }

            SCOPED_TRACE (testing::Message() << "engine " << c.engine << " wave " << c.wave << " block " << b);
            EXPECT_EQ (late.display1.phase.load(), read.display1.phase.load());
            EXPECT_EQ (late.display1.level.load(), read.display1.level.load());
            EXPECT_EQ (late.display1.step.load(), read.display1.step.load());
            EXPECT_EQ (late.display1.holdOutput.load(), read.display1.holdOutput.load());
            EXPECT_EQ (late.display1.serial.load(), read.display1.serial.load());

            if (b >= switchBlock)
            {
                // The channel holds the last piece of a block longer than prepared.
                const int last = (n - 1) % prepared + 1;
                ASSERT_TRUE (std::equal (late.unit (0), late.unit (0) + last, read.unit (0)));
            }
            else
            {
                EXPECT_EQ (late.unit (0)[0], 0.0f);   // nothing rendered
            }
        }

        // Both drove their controller (the late one only once read).
        EXPECT_FALSE (read.events.empty());
        EXPECT_FALSE (late.events.empty());
    }
}

// Unit 1 (LFO, Up, one cycle per bar at 120 bpm) drives the mod wheel at half
// depth, the pitch bend at depth -1 and controller 20 at full depth, with
// blocks of 500 samples: ticks every 132 samples on the running timeline.
TEST (EngineModulationUnits, MatrixMessagesFromAUnitAcrossBlocks)
{
    EngineRig e ({ .blockSize = 500 });
    e.rowsOff();
    e.set ("mod1_engine", 0.0f);
    e.set ("mod1_lfo_wave", 2.0f);
    e.set ("mod1_lfo_sync", 1.0f);
    e.set ("mod1_lfo_rate", 8.5f / 27.0f);   // "1/1"

    auto route = [&e] (int slot, int main, int midi, int cc, float depthParameter)
    {
        const juce::String p = "modmtrx_u" + juce::String (slot);
        changeParameter (e.engine, p + "_src", 3.0f);
        changeParameter (e.engine, p + "_dstmain", (float) main);
        changeParameter (e.engine, p + "_dstmidi", (float) midi);
        changeParameter (e.engine, p + "_dstcc", (float) cc);
        changeParameter (e.engine, p + "_dstdep", depthParameter);
    };

    route (1, 3, 0, 21, 1.0f);    // controller 20, depth 1
    route (2, 2, 1, 0, 0.75f);    // mod wheel, depth 0.5
    route (3, 2, 2, 0, 0.0f);     // pitch bend, depth -1

    e.transport.setPlaying (true);
    for (int b = 0; b < 40; ++b)
        e.run (500);

    const auto events = threeByteEvents (e.events);

    ASSERT_EQ ((int) events.size(), 3 * ((40 * 500 - 1) / 132 + 1));

    for (size_t i = 0; i < events.size(); i += 3)
    {
        const int tick = (int) (i / 3) * 132;
        const double x = tick / 96000.0;   // the LFO's phase, Up

        ASSERT_EQ (events[i].sample, tick);
        EXPECT_EQ (events[i].status, 0xb0);
        EXPECT_EQ (events[i].data1, 1);
        EXPECT_NEAR (events[i].data2, std::floor (0.5 * x * 127.99), 1.0) << tick;

        EXPECT_EQ (events[i + 1].sample, tick);
        EXPECT_EQ (events[i + 1].status, 0xe0);
        const int bend = events[i + 1].data1 | (events[i + 1].data2 << 7);
        EXPECT_NEAR (bend, std::floor (-x * 8191.99) + 8192, 2.0) << tick;

        EXPECT_EQ (events[i + 2].sample, tick);
        EXPECT_EQ (events[i + 2].status, 0xb0);
        EXPECT_EQ (events[i + 2].data1, 20);
        EXPECT_NEAR (events[i + 2].data2, std::floor (x * 127.99), 1.0) << tick;
    }

    // Stopping: one reset of the wheel and the bend at the block's last sample,
    // nothing for the controller, and no ticks.
    e.transport.setPlaying (false);
    const auto before = e.events.size();
    e.run (500);
    const auto stopped = threeByteEvents ({ e.events.begin() + (long) before, e.events.end() });
    const int last = (int) e.position - 1;
    std::vector<MidiEvent> resets;

    for (const auto& ev : stopped)
        if (ev.status == 0xb0 || ev.status == 0xe0)
            resets.push_back (ev);

    ASSERT_EQ (resets.size(), 2u);
    EXPECT_EQ (resets[0].sample, last);
    EXPECT_EQ (resets[0].data1, 1);
    EXPECT_EQ (resets[0].data2, 0);
    EXPECT_EQ (resets[1].sample, last);
    EXPECT_EQ (resets[1].status, 0xe0);
    EXPECT_EQ (resets[1].data1, 0);
    EXPECT_EQ (resets[1].data2, 64);
}

// The first playing block after a stop restarts the step LFO's cycle count,
// so the window is entered at start + (step mod window length) again.
TEST (EngineModulationUnits, TransportStartRestartsTheStepLfo)
{
    EngineRig e ({ .blockSize = 480 });
    e.rowsOff();
    e.set ("mod1_engine", 3.0f);
    e.set ("mod1_slfo_spd", 9.0f);      // a quarter note per step
    e.set ("mod1_slfo_start", 2.0f);
    e.set ("mod1_slfo_size", 2.0f);     // window of 3: steps 2, 3, 4

    // A host start at ppq 5: step 5 of the cycle, 5 mod 3 = 2, so step 4.
    e.transport.setPositionPpq (5.0);
    e.transport.setPlaying (true);
    e.run (480);
    EXPECT_EQ (e.display1.step.load(), 4);

    // Play past a whole cycle of 16 steps, stop, start again at 0: step 2.
    while (e.transport.getPpqPosition() < 22.0)
        e.run (480);

    e.transport.setPlaying (false);
    e.run (480);
    e.transport.setPositionPpq (0.0);
    e.transport.setPlaying (true);
    e.run (480);
    EXPECT_EQ (e.display1.step.load(), 2);
}
