#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// Small value types that travel between the engine main, the row engines and
// the modulation engines within one block. Everything here is fixed-size so
// the audio thread never allocates.

// The snapshot store's shape, shared by the rows, the key notes that choose a
// snapshot (36 and up) and the processor's store: banks of snapshots, a slot
// numbering them all.
struct SnapshotGeometry
{
    static constexpr int perBank = 12;
    static constexpr int numBanks = 4;
    static constexpr int numSlots = perBank * numBanks;

    static constexpr int slot (int snapshot, int bank) noexcept { return snapshot + perBank * bank; }
};

struct KeyNoteEvent
{
    int32_t value = 0;          // note - 36, note - 72 or the note itself, by list
    int32_t samplePosition = 0; // offset within the block
};

// A list of key events for one block with a fixed capacity; events beyond the
// capacity are dropped (a wild MIDI stream must not allocate).
struct KeyNoteEventList
{
    static constexpr int capacity = 256;

    void clear() noexcept { count = 0; }
    bool isEmpty() const noexcept { return count == 0; }
    int size() const noexcept { return count; }
    void add (int32_t value, int32_t samplePosition) noexcept
    {
        if (count < capacity)
            events[(size_t) count++] = { value, samplePosition };
    }
    const KeyNoteEvent& operator[] (int i) const noexcept { return events[(size_t) i]; }
    const KeyNoteEvent& getLast() const noexcept { return events[(size_t) (count - 1)]; }
    const KeyNoteEvent* begin() const noexcept { return events.data(); }
    const KeyNoteEvent* end() const noexcept { return events.data() + count; }

private:
    std::array<KeyNoteEvent, capacity> events {};
    int count = 0;
};

struct KeyTriggerState
{
    // The block's mode: off, or the key trigger mode (KeyControlState::TriggerMode) + 1.
    enum Mode : int { offMode, toggleMode, gateMode, stepMode };

    int mode = offMode;
    bool gate = false; // the block's gate flag
    int sample = -1;   // sample of the last trigger key in the block, -1 none
};

// One value row's output for one block, read by SEQ1 and the matrix output.
struct RowOutputRecord
{
    int target = 0;            // the row's ValueRowOutput::target
    float value = 0.0f;        // current output value
    int changeSample = 0;      // sample at which the value changed, -1 = no change
    float previousValue = 0.0f;
};

struct EngineSpec
{
    double sampleRate = 48000.0;
    int maximumBlockSize = 0;
};

// What a modulation unit shows in the editor. Written on the audio thread,
// copied into the processor's juce::Values on the message thread.
struct ModUnitDisplay
{
    std::atomic<double> phase { 0.0 };    // value 0: a phase
    std::atomic<double> level { 0.0 };    // value 1: held random level or the output
    std::atomic<int> step { 0 };          // value 2: the step the step LFO plays
    std::atomic<float> holdOutput { 0.0f }; // value 3: the sample-and-hold output
    std::atomic<bool> holdOutputValid { false }; // value 3 stays void until written
    std::atomic<uint32_t> serial { 0 };   // bumped on every publication
};
