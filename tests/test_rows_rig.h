/*
 * Holds three rows with the curves, slots and shared scale they work on, and turns blocks of
 * playback into one list of note events. The constructor prepares the rows; block() resets them
 * when playback begins, hands the output records of SEQ3 and SEQ2 to SEQ1 and moves the sample
 * counter on. play() cuts a longer stretch into such blocks, and noteOns() and noteOffAfter()
 * search the collected list, so a test sets parameters, plays, and then asks.
 */
#pragma once

// A small stand-in for the engine main that drives the three rows directly:
// it syncs them to a host position, runs SEQ3, SEQ2 and SEQ1 in that order
// and records every MIDI event with its absolute sample time.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "engine/ClockCurve.h"
#include "engine/ModAssignState.h"
#include "engine/QelTrivexv2_SEQ1_Engine.h"
#include "engine/QelTrivexv2_SEQ23_Engine.h"
#include "engine/SharedScaleState.h"

// time counts samples from the rig's start, not from the start of a block.
struct RowEvent
{
    juce::int64 time = 0;
    int channel = 0;
    bool on = false;
    int note = 0;
    int velocity = 0;
};

struct RowRig
{
    explicit RowRig (double rate = 44100.0, int preparedBlock = 512, float tempo = 120.0f)
        : sampleRate (rate), blockSize (preparedBlock), bpm (tempo)
    {
        for (int i = 0; i < 8; ++i)
        {
            curves[(size_t) i] = std::make_unique<ClockCurve> (i);
            curves[(size_t) i]->buildCurveTable();
            // The unique_ptrs own the curves and slots; the rows take plain pointer arrays, which
            // stay valid as long as the rig does.
            curvePointers[(size_t) i] = curves[(size_t) i].get();
            slots[(size_t) i] = std::make_unique<ModAssignState> (i);
            slotPointers[(size_t) i] = slots[(size_t) i].get();
        }

        // AudioBuffer leaves its samples undefined after allocation, so without this the rows
        // would be given random modulation.
        modBuffer.clear();

        for (auto* row : rows())
        {
            row->prepareRow (sampleRate, blockSize);
            row->setBpm (bpm);
            // A fixed seed makes random choices come out alike from run to run.
            row->setRandomSeed (1234);
        }
    }

    std::array<QelTrivexv2_SEQEngineBase*, 3> rows() { return { &seq1, &seq2, &seq3 }; }

    // Routes a parameter like the engine main does.
    void set (const juce::String& id, float value)
    {
        // Curve IDs stop here and are not offered to the rows.
        if (id.startsWith ("curve"))
        {
            for (auto* c : curvePointers)
                c->setCurveParameter (id, value);
            return;
        }

        seq3.setStepFromParameter (id, value);
        seq2.setStepFromParameter (id, value);
        seq1.setStepFromParameter (id, value);
    }

    void setAllSteps (const juce::String& family, float value)
    {
        // Step IDs count from 1: seqrow1_stp_vel becomes seqrow1_stp_vel1 up to seqrow1_stp_vel16.
        for (int s = 1; s <= 16; ++s)
            set (family + juce::String (s), value);
    }

    // 44100 Hz at 120 bpm gives 22050.
    double samplesPerBeat() const { return sampleRate * 60.0 / (double) bpm; }

    // One block. With sync the rows are aligned to the host position of the
    // block start (the rig's own sample counter unless a position is given).
    void block (int n, bool playing = true, bool sync = true, double ppq = -1.0, int restart = -1, bool hold = false)
    {
        // Only the change from stopped to playing resets, and it comes before the sync so that the
        // host position is set last.
        if (playing && ! wasPlaying)
            for (auto* row : rows())
                row->resetRow();

        if (playing && sync)
        {
            // A ppq of 0.0 counts as given; a negative one means the counter, where 11025 samples
            // at the default rate and tempo are 0.5 beats.
            const double position = ppq >= 0.0 ? ppq : (double) samplePosition / samplesPerBeat();
            for (auto* row : rows())
                row->syncToPpq (position);
        }

        juce::MidiBuffer out;
        seq3.processValues (out, out3, curvePointers.data(), modBuffer, slotPointers.data(), snapshotKeys, trigger,
                            snapshot, channel, playing, restart, hold, n);
        seq2.processValues (out, out2, curvePointers.data(), modBuffer, slotPointers.data(), snapshotKeys, trigger,
                            snapshot, channel, playing, restart, hold, n);
        seq1.processNotes (out, curvePointers.data(), out2, out3, modBuffer, slotPointers.data(), transposeKeys,
                           snapshotKeys, trigger, snapshot, channel, playing, restart, hold, n);

        for (const auto metadata : out)
        {
            const auto message = metadata.getMessage();
            EXPECT_GE (metadata.samplePosition, 0);
            EXPECT_LT (metadata.samplePosition, n);

            // isNoteOn (true) counts a note-on with velocity 0 as on, so such an event is not
            // taken for a note-off.
            if (message.isNoteOnOrOff())
                events.push_back ({ samplePosition + metadata.samplePosition, message.getChannel(),
                                    message.isNoteOn (true), message.getNoteNumber(), (int) message.getVelocity() });
        }

        // Stopped blocks move the counter too.
        samplePosition += n;
        wasPlaying = playing;
    }

    // Plays totalSamples in blocks of the given size.
    void play (juce::int64 totalSamples, int n = -1)
    {
        n = n > 0 ? n : blockSize;
        while (totalSamples > 0)
        {
            // The last block takes the rest: 1000 samples in blocks of 512 are 512 and 488.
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
        // Channels are not compared; -1 means no match.
        for (auto& e : events)
            if (! e.on && e.note == note && e.time >= from)
                return e.time;
        return -1;
    }

    double sampleRate;
    int blockSize;
    float bpm;
    // Stands before seq1, whose initialiser reads it: members are built in declaration order.
    std::shared_ptr<SharedScaleState> scale = std::make_shared<SharedScaleState>();
    std::array<std::unique_ptr<ClockCurve>, 8> curves;
    std::array<ClockCurve*, 8> curvePointers {};
    std::array<std::unique_ptr<ModAssignState>, 8> slots;
    std::array<ModAssignState*, 8> slotPointers {};
    juce::AudioBuffer<float> modBuffer { 2, 8192 };
    QelTrivexv2_SEQ1_Engine seq1 { scale };
    QelTrivexv2_SEQ23_Engine seq2 { 0 };
    QelTrivexv2_SEQ23_Engine seq3 { 1 };
    RowOutputRecord out2, out3;
    KeyNoteEventList transposeKeys, snapshotKeys;
    KeyTriggerState trigger;
    int snapshot = 0;
    int channel = 1;
    juce::int64 samplePosition = 0;
    bool wasPlaying = false;
    std::vector<RowEvent> events;
};
