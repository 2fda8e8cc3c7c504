#include <gtest/gtest.h>

#include "engine/ModAssignState.h"
#include "engine/QelTrivexv2_Engine_Main.h"
#include "engine/QelTrivexv2_SEQ1_Engine.h"
#include "engine/QelTrivexv2_SEQ23_Engine.h"
#include "engine/SharedScaleState.h"
#include "engine/modulation/ModUnitSet.h"
#include "host/TransportPlayHead.h"

#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace
{
using PositionInfo = juce::AudioPlayHead::PositionInfo;

struct Event
{
    int sample, status, data1, data2;
};

std::vector<Event> eventsOf (const juce::MidiBuffer& buffer)
{
    std::vector<Event> events;

    for (const auto meta : buffer)
        events.push_back ({ meta.samplePosition, meta.data[0], meta.numBytes > 1 ? meta.data[1] : -1,
                            meta.numBytes > 2 ? meta.data[2] : -1 });

    return events;
}

// Notes of the "all notes off" burst: note-off of every note at sample 0.
bool hasAllNotesOff (const std::vector<Event>& events, int channel)
{
    std::set<int> notes;

    for (const auto& e : events)
        if (e.sample == 0 && e.status == (0x80 | (channel - 1)) && e.data2 == 0)
            notes.insert (e.data1);

    return notes.size() == 128;
}

struct ScriptedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> next;
    juce::Optional<PositionInfo> getPosition() const override { return next; }
};

PositionInfo playingAt (double ppq, double bpm)
{
    PositionInfo info;
    info.setIsPlaying (true);
    info.setPpqPosition (ppq);
    info.setBpm (bpm);
    return info;
}

juce::MidiBuffer notes (std::initializer_list<std::tuple<int, int, int, int>> list)   // channel, note, velocity (0 = off), sample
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

struct EngineBlock : ::testing::Test
{
    EngineBlock()
    {
        engine.prepareToPlay (sampleRate, blockSize);
        engine.setPlayHead (&transport);
        transport.setTempo (120.0);
    }

    // Silences the rows so that only the engine's own output remains.
    void rowsOff()
    {
        for (auto* id : { "seqrow1_onoff", "seqrow2_onoff", "seqrow3_onoff" })
            engine.engineParameterChanged (id, 0.0f);
    }

    std::vector<Event> run (int numSamples = blockSize, const juce::MidiBuffer& in = {})
    {
        out.clear();
        engine.processEngineBlock (in, out, keyboard, display1, display2, numSamples);
        transport.advance (numSamples);
        return eventsOf (out);
    }

    std::shared_ptr<SharedScaleState> scale = std::make_shared<SharedScaleState>();
    QelTrivexv2_Engine_Main engine { scale };
    TransportPlayHead transport { sampleRate };
    juce::MidiKeyboardState keyboard;
    ModUnitDisplay display1, display2;
    juce::MidiBuffer out;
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
        engine.processEngineBlock (notes ({ { 1, 40, 100, 0 } }), out, keyboard, d1, d2, 512);

    EXPECT_TRUE (out.isEmpty());
    EXPECT_FALSE (engine.isPrepared());

    // Preparing at the initial rate with a small block still creates the buffers.
    engine.prepareToPlay (1000.0, 4);
    EXPECT_TRUE (engine.isPrepared());
    EXPECT_EQ (engine.getMaximumBlockSize(), 10);
    EXPECT_EQ (engine.getModulationBuffer().getNumSamples(), 10);
}

TEST (EngineBlockPreparation, RepreparesOnlyForANewRateOrALargerBlock)
{
    auto scale = std::make_shared<SharedScaleState>();
    QelTrivexv2_Engine_Main engine (scale);

    engine.prepareToPlay (44100.0, 256);
    EXPECT_EQ (engine.getMaximumBlockSize(), 256);

    // The control buffer starts zero-filled.
    const auto& buffer = engine.getModulationBuffer();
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
    EXPECT_DOUBLE_EQ (engine.seq1->getSampleRate(), 96000.0);

    engine.prepareToPlay (96000.0, 1024);
    EXPECT_EQ (engine.getModulationBuffer().getNumSamples(), 1024);

    // Nonsense is refused.
    engine.prepareToPlay (0.0, 512);
    engine.prepareToPlay (std::numeric_limits<double>::quiet_NaN(), 512);
    engine.prepareToPlay (48000.0, 0);
    EXPECT_DOUBLE_EQ (engine.seq1->getSampleRate(), 96000.0);
}

TEST_F (EngineBlock, TempoChangesOnlyWhilePlaying)
{
    transport.setTempo (133.0);
    run();
    EXPECT_EQ (engine.getTempo(), 10.0f);       // stopped: untouched

    transport.setPlaying (true);
    run();
    EXPECT_EQ (engine.getTempo(), 133.0f);
    EXPECT_DOUBLE_EQ (engine.seq1->getBpm(), 133.0);
    EXPECT_DOUBLE_EQ (engine.seq3->getBpm(), 133.0);

    // Re-preparing the rows keeps the host's tempo in them.
    engine.prepareToPlay (44100.0, blockSize);
    EXPECT_DOUBLE_EQ (engine.seq2->getBpm(), 133.0);

    // A host tempo that is not a number above 0 is ignored.
    ScriptedPlayHead scripted;
    engine.setPlayHead (&scripted);

    for (const double bad : { 0.0, -120.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        scripted.next = playingAt (4.0, bad);
        run();
        EXPECT_EQ (engine.getTempo(), 133.0f) << bad;
    }
}

TEST_F (EngineBlock, SecondStoppedBlockSendsAllNotesOff)
{
    rowsOff();
    engine.midiChannel.store (5);

    // Stopped from the start: never played, so nothing to switch off.
    EXPECT_FALSE (hasAllNotesOff (run(), 5));
    EXPECT_FALSE (hasAllNotesOff (run(), 5));

    transport.setPlaying (true);
    run();
    run();
    EXPECT_TRUE (engine.wasLastBlockPlaying());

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
    EXPECT_TRUE (engine.wasLastBlockPlaying());

    QelTrivexv2_Engine_Main fresh (scale);
    fresh.prepareToPlay (sampleRate, blockSize);
    fresh.setPlayHead (&nothing);
    juce::MidiBuffer o;
    fresh.processEngineBlock ({}, o, keyboard, display1, display2, blockSize);
    EXPECT_FALSE (fresh.wasLastBlockPlaying());
}

TEST_F (EngineBlock, KeepsPlayingWhenTheHostReportsOnlyOnChange)
{
    rowsOff();
    engine.engineParameterChanged ("modmtrx_u1_src", 3.0f);
    engine.engineParameterChanged ("modmtrx_u1_dstmain", 2.0f);
    engine.engineParameterChanged ("modmtrx_u1_dstmidi", 1.0f);
    engine.engineParameterChanged ("modmtrx_u1_dstdep", 1.0f);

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

        EXPECT_TRUE (engine.wasLastBlockPlaying()) << block;
    }

    EXPECT_EQ (ticks, (50 * blockSize - 1) / 132 + 1);

    transport.setPlaying (false);
    run();
    EXPECT_FALSE (engine.wasLastBlockPlaying());
    run();
    EXPECT_FALSE (engine.wasLastBlockPlaying());
}

TEST_F (EngineBlock, NegativePositionsDoNotPlay)
{
    rowsOff();
    transport.setPositionPpq (-1.0);
    transport.setPlaying (true);
    run();
    EXPECT_FALSE (engine.wasLastBlockPlaying());

    transport.setPositionPpq (0.0);
    run();
    EXPECT_TRUE (engine.wasLastBlockPlaying());
}

TEST_F (EngineBlock, StartClearsTheKeyGate)
{
    engine.getKeyControl().gate.store (true);
    transport.setPlaying (true);
    run();
    EXPECT_FALSE (engine.getKeyControl().gate.load());

    // Only the first playing block after a stop restarts.
    engine.getKeyControl().gate.store (true);
    run();
    EXPECT_TRUE (engine.getKeyControl().gate.load());
}

TEST_F (EngineBlock, LogicAndCubaseWaitForTheStartWindow)
{
    engine.hostIsLogicOrCubase.store (true);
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

        if (engine.wasLastBlockPlaying() && firstPlaying < 0)
            firstPlaying = block;

        if (firstPlaying >= 0)
        {
            EXPECT_TRUE (engine.wasLastBlockPlaying()) << block;
        }
    }

    EXPECT_EQ (firstPlaying, 24);

    // Without the flag the rows play from the first block.
    engine.hostIsLogicOrCubase.store (false);
    transport.setPlaying (false);
    run();
    transport.setPositionPpq (0.5);
    transport.setPlaying (true);
    run();
    EXPECT_TRUE (engine.wasLastBlockPlaying());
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
        restarts.push_back (engine.getLastLoopRestart());
        flags.push_back (engine.getLoopEndFlag());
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
            EXPECT_FALSE (engine.getLoopEndFlag());
            EXPECT_EQ (engine.getLastLoopRestart(), -1);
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
    EXPECT_EQ (engine.getLastLoopRestart(), -1);
}

TEST_F (EngineBlock, SnapshotAndTransposeKeys)
{
    engine.engineParameterChanged ("key_snapchange", 1.0f);
    engine.engineParameterChanged ("key_transp", 1.0f);

    run (blockSize, notes ({ { 1, 38, 100, 10 }, { 3, 41, 90, 100 }, { 16, 67, 1, 200 }, { 2, 84, 64, 300 },
                             { 1, 59, 100, 5 }, { 1, 85, 100, 6 } }));

    const auto& snaps = engine.getSnapshotKeyEvents();
    ASSERT_EQ (snaps.size(), 2);
    EXPECT_EQ (snaps[0].value, 2);
    EXPECT_EQ (snaps[0].samplePosition, 10);
    EXPECT_EQ (snaps[1].value, 5);
    EXPECT_EQ (snaps[1].samplePosition, 100);
    EXPECT_EQ (engine.keySnapshotIndex.load(), 5);

    const auto& transposes = engine.getTransposeKeyEvents();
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
    run (blockSize, notes ({ { 1, 41, 0, 20 } }));
    ASSERT_EQ (engine.getNoteOffEvents().size(), 1);
    EXPECT_EQ (engine.getNoteOffEvents()[0].value, 41);
    engine.publishToMessageThread();
    EXPECT_FALSE (keyboard.isNoteOn (1, 41));

    // Switched off: the keys do nothing.
    engine.engineParameterChanged ("key_snapchange", 0.0f);
    engine.engineParameterChanged ("key_transp", 0.0f);
    run (blockSize, notes ({ { 1, 36, 100, 0 }, { 1, 60, 100, 0 } }));
    EXPECT_TRUE (engine.getSnapshotKeyEvents().isEmpty());
    EXPECT_TRUE (engine.getTransposeKeyEvents().isEmpty());
    EXPECT_EQ (engine.keySnapshotIndex.load(), 5);
}

TEST_F (EngineBlock, TriggerKeyModes)
{
    engine.engineParameterChanged ("key_seqtrig", 1.0f);
    auto& keys = engine.getKeyControl();

    // Mode 0: each note 48 toggles.
    engine.engineParameterChanged ("key_seqtrigmode", 0.0f);
    run (blockSize, notes ({ { 7, 48, 100, 33 } }));
    EXPECT_EQ (engine.getTriggerState().mode, 1);
    EXPECT_TRUE (engine.getTriggerState().gate);
    EXPECT_EQ (engine.getTriggerState().sample, 33);
    run();
    EXPECT_TRUE (engine.getTriggerState().gate);       // latched
    EXPECT_EQ (engine.getTriggerState().sample, -1);
    run (blockSize, notes ({ { 1, 48, 100, 7 } }));
    EXPECT_FALSE (engine.getTriggerState().gate);
    EXPECT_FALSE (keys.gate.load());

    // Mode 1: runs while held; a note-off of another note changes nothing.
    engine.engineParameterChanged ("key_seqtrigmode", 1.0f);
    run (blockSize, notes ({ { 1, 48, 100, 12 } }));
    EXPECT_EQ (engine.getTriggerState().mode, 2);
    EXPECT_TRUE (engine.getTriggerState().gate);
    run (blockSize, notes ({ { 1, 50, 0, 40 } }));
    EXPECT_TRUE (engine.getTriggerState().gate);
    run (blockSize, notes ({ { 1, 48, 0, 99 } }));
    EXPECT_FALSE (engine.getTriggerState().gate);
    EXPECT_EQ (engine.getTriggerState().sample, 99);

    // Mode 2: one step per note, the gate lasts one block.
    engine.engineParameterChanged ("key_seqtrigmode", 2.0f);
    run (blockSize, notes ({ { 1, 48, 100, 300 } }));
    EXPECT_EQ (engine.getTriggerState().mode, 3);
    EXPECT_TRUE (engine.getTriggerState().gate);
    EXPECT_EQ (engine.getTriggerState().sample, 300);
    EXPECT_FALSE (keys.gate.load());
    run();
    EXPECT_FALSE (engine.getTriggerState().gate);

    // The trigger key reaches the keyboard state when the gate is on.
    engine.publishToMessageThread();
    EXPECT_TRUE (keyboard.isNoteOn (1, 48));

    // Trigger off: mode 0 handed over, note 48 ignored.
    engine.engineParameterChanged ("key_seqtrig", 0.0f);
    run (blockSize, notes ({ { 1, 48, 100, 0 } }));
    EXPECT_EQ (engine.getTriggerState().mode, 0);
    EXPECT_FALSE (engine.getTriggerState().gate);
}

TEST_F (EngineBlock, OverLongBlocksRunInPiecesWithEventsInPlace)
{
    rowsOff();
    engine.engineParameterChanged ("key_snapchange", 1.0f);
    engine.engineParameterChanged ("modmtrx_u1_src", 3.0f);
    engine.engineParameterChanged ("modmtrx_u1_dstmain", 3.0f);
    engine.engineParameterChanged ("modmtrx_u1_dstcc", 21.0f);
    engine.engineParameterChanged ("modmtrx_u1_dstdep", 1.0f);

    transport.setPlaying (true);
    const int longBlock = 5 * blockSize + 100;
    const auto events = run (longBlock, notes ({ { 1, 44, 100, 5 * blockSize + 50 } }));

    // Matrix ticks on the 132-sample grid across the whole block, and nothing outside it.
    int tick = 0;
    for (const auto& e : events)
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
    ASSERT_EQ (engine.getSnapshotKeyEvents().size(), 1);
    EXPECT_EQ (engine.getSnapshotKeyEvents()[0].samplePosition, 50);
    EXPECT_EQ (engine.keySnapshotIndex.load(), 8);

    const auto one = run (1);
    for (const auto& e : one)
        EXPECT_EQ (e.sample, 0);
}

TEST_F (EngineBlock, ModulationUnitDrivesAControllerThroughASlot)
{
    rowsOff();
    engine.engineParameterChanged ("mod1_engine", 0.0f);   // LFO
    engine.engineParameterChanged ("mod1_lfo_rate", 0.9f);
    engine.engineParameterChanged ("modmtrx_u2_src", 3.0f);
    engine.engineParameterChanged ("modmtrx_u2_dstmain", 3.0f);
    engine.engineParameterChanged ("modmtrx_u2_dstcc", 75.0f);
    engine.engineParameterChanged ("modmtrx_u2_dstdep", 1.0f);
    engine.midiChannel.store (9);

    transport.setPlaying (true);
    int ticks = 0;
    std::set<int> values;

    for (int block = 0; block < 20; ++block)
    {
        const auto events = run();
        const auto& buffer = engine.getModulationBuffer();

        for (const auto& e : events)
        {
            ASSERT_EQ (e.status, 0xb8);
            ASSERT_EQ (e.data1, 74);
            EXPECT_EQ (e.data2, juce::jlimit (0, 127, (int) std::floor (buffer.getSample (0, e.sample) * 127.99f)));
            values.insert (e.data2);
            ++ticks;
        }
    }

    EXPECT_EQ (ticks, (20 * blockSize - 1) / 132 + 1);
    EXPECT_GT (values.size(), 10u);   // the LFO moves

    // An engine index outside 0..4 renders silence.
    engine.engineParameterChanged ("mod1_engine", 7.0f);
    run();
    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ (engine.getModulationBuffer().getSample (0, i), 0.0f);
}

TEST_F (EngineBlock, SmoothingFiltersTheUnitsChannel)
{
    // Two engines with the same LFO, one smoothed: the smoothed channel is the
    // one-pole filter of the other's.
    auto otherScale = std::make_shared<SharedScaleState>();
    QelTrivexv2_Engine_Main smoothed (otherScale);
    smoothed.prepareToPlay (sampleRate, blockSize);
    smoothed.setPlayHead (&transport);
    smoothed.engineParameterChanged ("mod2_engine", 0.0f);
    engine.engineParameterChanged ("mod2_engine", 0.0f);
    smoothed.engineParameterChanged ("mod2_smth", 0.6f);
    smoothed.engineParameterChanged ("mod2_lfo_rate", 0.9f);
    engine.engineParameterChanged ("mod2_lfo_rate", 0.9f);

    const float g = smoothed.getModUnits().smoothing[1].coefficient.load();
    float state = 0.0f;
    transport.setPlaying (true);

    for (int block = 0; block < 5; ++block)
    {
        juce::MidiBuffer o;
        smoothed.processEngineBlock ({}, o, keyboard, display1, display2, blockSize);
        run();

        for (int i = 0; i < blockSize; ++i)
        {
            const float x = engine.getModulationBuffer().getSample (1, i);
            const float v = (x - state) * g;
            const float y = state + v;
            state = y + v;
            ASSERT_NEAR (smoothed.getModulationBuffer().getSample (1, i), y, 1.0e-6f) << block << " " << i;
        }

        if (state >= -1.0e-8f && state <= 1.0e-8f)
            state = 0.0f;
    }
}

TEST_F (EngineBlock, TheTimerPublishesTheRowsCurrentSteps)
{
    auto value = engine.seq2->getStepPositionValue();
    engine.seq2->currentStep.store (6);
    engine.publishToMessageThread();
    EXPECT_EQ ((int) value.getValue(), 6);
}

TEST_F (EngineBlock, SoakWithJumpsAndParameterChangesStaysInsideTheBlock)
{
    juce::Random random (1234);
    const auto& ids = engine.getSeq1Ids();
    engine.engineParameterChanged ("key_snapchange", 1.0f);
    engine.engineParameterChanged ("key_transp", 1.0f);
    engine.engineParameterChanged ("key_seqtrig", 1.0f);
    engine.engineParameterChanged ("modmtrx_u1_src", 1.0f);
    engine.engineParameterChanged ("modmtrx_u1_dstmain", 2.0f);
    engine.engineParameterChanged ("modmtrx_u1_dstmidi", 2.0f);
    engine.engineParameterChanged ("modmtrx_u1_dstdep", 0.9f);
    engine.seq1->setRandomSeed (1);
    engine.seq2->setRandomSeed (2);
    engine.seq3->setRandomSeed (3);

    for (int block = 0; block < 600; ++block)
    {
        switch (random.nextInt (12))
        {
            case 0: transport.setPlaying (! transport.isPlaying()); break;
            case 1: transport.setPositionPpq (random.nextDouble() * 64.0 - 1.0); break;
            case 2: transport.setTempo (20.0 + random.nextDouble() * 400.0); break;
            case 3: engine.engineParameterChanged (ids[random.nextInt (ids.size())], random.nextFloat() * 4.0f); break;
            case 4: engine.engineParameterChanged ("mod1_engine", (float) random.nextInt (6)); break;
            case 5: engine.midiChannel.store (random.nextInt (20) - 2); break;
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
                ASSERT_TRUE (std::isfinite (engine.getModulationBuffer().getSample (c, i)));
    }
}
