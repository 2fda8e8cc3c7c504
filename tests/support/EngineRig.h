#pragma once

// The rigs that drive the engine in tests, at two levels:
//  - EngineRig plays the whole engine main under a transport that advances
//    block by block, as the command-line host does;
//  - RowRig drives the three rows directly (no engine main), for tests that
//    steer a row's sync, restart and hold themselves.
// Both hand the rows and the matrix the same parts (clock curves, matrix
// slots, the control buffer and the value rows' outputs): EngineParts.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <tuple>
#include <vector>

#include "engine/ClockCurve.h"
#include "engine/ModAssignState.h"
#include "engine/QelTrivexv2_Engine_Main.h"
#include "engine/QelTrivexv2_SEQ1_Engine.h"
#include "engine/QelTrivexv2_SEQ23_Engine.h"
#include "engine/SharedScaleState.h"
#include "host/TransportPlayHead.h"
#include "EngineTestAccess.h"

//==============================================================================
// A MIDI event as bytes; data bytes a message does not have are -1.
struct MidiEvent
{
    juce::int64 sample = 0;
    int status = 0, data1 = -1, data2 = -1;

    bool isNoteOn() const noexcept  { return (status & 0xf0) == 0x90 && data2 > 0; }
    bool isNoteOff() const noexcept { return (status & 0xf0) == 0x80 || ((status & 0xf0) == 0x90 && data2 == 0); }
};

// The events of a buffer, each at its offset plus `offset`.
inline std::vector<MidiEvent> eventsOf (const juce::MidiBuffer& buffer, juce::int64 offset = 0)
{
    std::vector<MidiEvent> events;

    for (const auto meta : buffer)
        events.push_back ({ meta.samplePosition + offset, meta.data[0], meta.numBytes > 1 ? meta.data[1] : -1,
                            meta.numBytes > 2 ? meta.data[2] : -1 });

    return events;
}

//==============================================================================
// A play head that reports exactly what the test gives it for the next block.
struct ScriptedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> next;
    juce::Optional<PositionInfo> getPosition() const override { return next; }
};

inline juce::AudioPlayHead::PositionInfo playingAt (double ppq, double bpm)
{
    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying (true);
    info.setPpqPosition (ppq);
    info.setBpm (bpm);
    return info;
}

//==============================================================================
// What the engine main hands the rows and the matrix each block: the eight
// clock curves, the eight matrix slots, the two-channel control buffer of the
// modulation units and the value rows' outputs.
struct EngineParts
{
    EngineParts()
    {
        for (int i = 0; i < 8; ++i)
        {
            curves[(size_t) i] = std::make_unique<ClockCurve> (i);
            curves[(size_t) i]->buildCurveTable();
            curvePointers[(size_t) i] = curves[(size_t) i].get();
            slots[(size_t) i] = std::make_unique<ModAssignState> (i);
            slotPointers[(size_t) i] = slots[(size_t) i].get();
        }

        modBuffer.clear();
    }

    // Fills a unit's channel of the control buffer with one value.
    void fillUnit (int unit, float value)
    {
        juce::FloatVectorOperations::fill (modBuffer.getWritePointer (unit), value, modBuffer.getNumSamples());
    }

    std::array<std::unique_ptr<ClockCurve>, 8> curves;
    std::array<ClockCurve*, 8> curvePointers {};
    std::array<std::unique_ptr<ModAssignState>, 8> slots;
    std::array<ModAssignState*, 8> slotPointers {};
    juce::AudioBuffer<float> modBuffer { 2, 8192 };
    RowOutputRecord out2, out3;
};

//==============================================================================
// The engine main with a transport that advances block by block and ends a
// block at the loop end (render), as the command-line host does.
struct EngineRig
{
    struct Setup
    {
        double sampleRate = 48000.0;
        int blockSize = 512;
        double bpm = 120.0;
        bool playing = false;
    };

    EngineRig() : EngineRig (Setup {}) {}

    explicit EngineRig (Setup setup)
        : sampleRate (setup.sampleRate), blockSize (setup.blockSize), transport (setup.sampleRate)
    {
        engine.prepareToPlay (sampleRate, blockSize);
        engine.setPlayHead (&transport);
        transport.setTempo (setup.bpm);
        transport.setPlaying (setup.playing);
    }

    EngineRig (const EngineRig&) = delete;
    EngineRig& operator= (const EngineRig&) = delete;

    void set (const juce::String& id, float value) { changeParameter (engine, id, value); }

    // Steps 1, 2, ... of a family ("seqrow1_stp_ptch") from a list.
    void setSteps (const juce::String& family, std::initializer_list<float> values)
    {
        int step = 1;
        for (auto v : values)
            set (family + juce::String (step++), v);
    }

    // Silences the rows so that only the engine's own output remains.
    void rowsOff()
    {
        for (auto* id : { "seqrow1_onoff", "seqrow2_onoff", "seqrow3_onoff" })
            set (id, 0.0f);
    }

    // One block of n samples (the prepared block size by default) with MIDI
    // in at offsets in the block. Returns the block's events at their offsets
    // in the block; `events` keeps them all at their sample on the timeline.
    std::vector<MidiEvent> run (int n = 0, const juce::MidiBuffer& in = {})
    {
        n = n > 0 ? n : blockSize;
        out.clear();
        engine.processEngineBlock (in, out, keyboard, display1, display2, n);

        const auto block = eventsOf (out);

        for (auto e : block)
        {
            EXPECT_GE (e.sample, 0);
            EXPECT_LT (e.sample, n);
            e.sample += position;
            events.push_back (e);
        }

        transport.advance (n);
        position += n;
        return block;
    }

    // Plays a number of samples in blocks of the prepared size, each ending
    // at the loop end at the latest.
    void render (juce::int64 samples)
    {
        while (samples > 0)
        {
            auto n = juce::jmin ((juce::int64) blockSize, samples, (juce::int64) transport.samplesUntilLoopEnd());
            run ((int) n);
            samples -= n;
        }
    }

    std::vector<MidiEvent> noteOns() const
    {
        std::vector<MidiEvent> result;
        for (auto& e : events)
            if (e.isNoteOn())
                result.push_back (e);
        return result;
    }

    std::vector<juce::int64> noteOnTimes (size_t count) const
    {
        std::vector<juce::int64> times;
        for (auto& e : noteOns())
            if (times.size() < count)
                times.push_back (e.sample);
        return times;
    }

    // Note-ons and note-offs as (sample, on, note), in output order.
    std::vector<std::tuple<juce::int64, bool, int>> notes() const
    {
        std::vector<std::tuple<juce::int64, bool, int>> result;
        for (auto& e : events)
            if (e.isNoteOn() || e.isNoteOff())
                result.emplace_back (e.sample, e.isNoteOn(), e.data1);
        return result;
    }

    // A modulation unit's channel of the control buffer (0 or 1).
    const float* unit (int index) const { return EngineTestAccess::modulationBuffer (engine).getReadPointer (index); }

    double sampleRate;
    int blockSize;
    std::shared_ptr<SharedScaleState> scale = std::make_shared<SharedScaleState>();
    QelTrivexv2_Engine_Main engine { scale };
    TransportPlayHead transport;
    juce::MidiKeyboardState keyboard;
    ModUnitDisplay display1, display2;
    juce::MidiBuffer out;
    juce::int64 position = 0;
    std::vector<MidiEvent> events;
};

//==============================================================================
// The three rows without the engine main: syncs them to a host position,
// runs SEQ3, SEQ2 and SEQ1 in that order (as the engine main does) and
// records every note event with its absolute sample time.
struct RowEvent
{
    juce::int64 time = 0;
    int channel = 0;
    bool on = false;
    int note = 0;
    int velocity = 0;
};

struct RowRig : EngineParts
{
    explicit RowRig (double rate = 44100.0, int preparedBlock = 512, float tempo = 120.0f)
        : sampleRate (rate), blockSize (preparedBlock), bpm (tempo)
    {
        for (auto* row : rows())
        {
            row->prepareRow (sampleRate, blockSize);
            row->setBpm (bpm);
            row->setRandomSeed (1234);
        }
    }

    std::array<QelTrivexv2_SEQEngineBase*, 3> rows() { return { &seq1, &seq2, &seq3 }; }

    // Routes a parameter like the engine main does: to the position its ID
    // has in the list of each curve and row that lists it.
    void set (const juce::String& id, float value)
    {
        if (id.startsWith ("curve"))
        {
            for (auto* c : curvePointers)
                c->setCurveParameterAt (c->parameterIds.indexOf (id), value);
            return;
        }

        seq3.setStepAt (seq3.parameterPosition (id), value);
        seq2.setStepAt (seq2.parameterPosition (id), value);
        seq1.setStepAt (seq1.parameterPosition (id), value);
    }

    void setAllSteps (const juce::String& family, float value)
    {
        for (int s = 1; s <= 16; ++s)
            set (family + juce::String (s), value);
    }

    double samplesPerBeat() const { return sampleRate * 60.0 / (double) bpm; }

    // One block. With sync the rows are aligned to the host position of the
    // block start (the rig's own sample counter unless a position is given).
    void block (int n, bool playing = true, bool sync = true, double ppq = -1.0, int restart = -1, bool hold = false)
    {
        if (playing && ! wasPlaying)
            for (auto* row : rows())
                row->resetRow();

        if (playing && sync)
        {
            const double position = ppq >= 0.0 ? ppq : (double) samplePosition / samplesPerBeat();
            for (auto* row : rows())
                row->syncToPpq (position);
        }

        juce::MidiBuffer out;
        const RowBlock rowBlock { n, playing, restart, hold, trigger, curvePointers.data(), snapshot, channel };
        seq3.processValues (out3, rowBlock);
        seq2.processValues (out2, rowBlock);
        seq1.processNotes (out, rowBlock, { out2, out3, modBuffer, slotPointers.data(), transposeKeys });

        for (const auto metadata : out)
        {
            const auto message = metadata.getMessage();
            EXPECT_GE (metadata.samplePosition, 0);
            EXPECT_LT (metadata.samplePosition, n);

            if (message.isNoteOnOrOff())
                events.push_back ({ samplePosition + metadata.samplePosition, message.getChannel(),
                                    message.isNoteOn (true), message.getNoteNumber(), (int) message.getVelocity() });
        }

        samplePosition += n;
        wasPlaying = playing;
    }

    // Plays totalSamples in blocks of the given size.
    void play (juce::int64 totalSamples, int n = -1)
    {
        n = n > 0 ? n : blockSize;
        while (totalSamples > 0)
        {
            const int count = (int) juce::jmin ((juce::int64) n, totalSamples);
            block (count);
            totalSamples -= count;
        }
    }

    std::vector<RowEvent> noteOns() const
    {
        std::vector<RowEvent> result;
        for (auto& e : events)
            if (e.on)
                result.push_back (e);
        return result;
    }

    // The first note-off of the given note at or after a time.
    juce::int64 noteOffAfter (int note, juce::int64 from) const
    {
        for (auto& e : events)
            if (! e.on && e.note == note && e.time >= from)
                return e.time;
        return -1;
    }

    double sampleRate;
    int blockSize;
    float bpm;
    std::shared_ptr<SharedScaleState> scale = std::make_shared<SharedScaleState>();
    QelTrivexv2_SEQ1_Engine seq1 { scale };
    QelTrivexv2_SEQ23_Engine seq2 { 0 };
    QelTrivexv2_SEQ23_Engine seq3 { 1 };
    KeyNoteEventList transposeKeys;
    KeyTriggerState trigger;
    int snapshot = 0;
    int channel = 1;
    juce::int64 samplePosition = 0;
    bool wasPlaying = false;
    std::vector<RowEvent> events;
};
