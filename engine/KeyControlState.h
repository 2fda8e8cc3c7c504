#pragma once

#include <array>
#include <atomic>

#include "engine/EngineTypes.h"
#include "engine/ParameterIds.h"

// What incoming key notes may do: change the snapshot, transpose SEQ1, or
// start/gate/step the sequencer. The switches are written by parameter changes
// on any thread and read by the audio thread, so they are atomics; the gate is
// shared by both.
struct KeyControlState
{
    static constexpr int numSnapshotNotes = SnapshotGeometry::perBank;
    static constexpr int numTransposeNotes = 25;

    // Positions in the engine's key-control list, which it builds from tableIndexAt.
    enum Position : int { snapshotChangePosition, transposePosition, triggerPosition, triggerModePosition, quantizePosition,
                          numPositions };
    static constexpr int tableIndexAt (int position) noexcept
    {
        switch (position)
        {
            case snapshotChangePosition: return ParamIndex::keySnapshotChange;
            case transposePosition:      return ParamIndex::keyTranspose;
            case triggerPosition:        return ParamIndex::keySequenceTrigger;
            case triggerModePosition:    return ParamIndex::keyTriggerMode;
            case quantizePosition:       return ParamIndex::keyQuantize;
            default:                     return -1;
        }
    }

    // The choices of keyTriggerMode, by index: start/stop toggle, run while held, one step per note.
    enum TriggerMode : int { toggleTrigger, gateTrigger, stepTrigger };

    std::atomic<bool> snapshotChangeOn { false };  // keySnapshotChange > 0
    std::atomic<bool> transposeOn { false };       // keyTranspose > 0
    std::atomic<bool> triggerOn { false };         // keySequenceTrigger > 0
    std::atomic<int> triggerMode { toggleTrigger }; // keyTriggerMode: a TriggerMode
    std::atomic<bool> gate { false };              // the latched toggle / held gate of the trigger key
    std::atomic<int> quantize { 0 };               // keyQuantize; kept, nothing reads it

    std::array<int, numSnapshotNotes> snapshotNotes {};    // note n selects snapshot n - 36
    std::array<int, numTransposeNotes> transposeNotes {};  // note n transposes by n - 72
    int triggerNote = 48;

    KeyControlState() noexcept
    {
        for (int i = 0; i < numSnapshotNotes; ++i)
            snapshotNotes[(size_t) i] = 36 + i;
        for (int i = 0; i < numTransposeNotes; ++i)
            transposeNotes[(size_t) i] = 60 + i;
    }

    bool isSnapshotNote (int note) const noexcept   { return note >= snapshotNotes.front() && note <= snapshotNotes.back(); }
    bool isTransposeNote (int note) const noexcept  { return note >= transposeNotes.front() && note <= transposeNotes.back(); }
    bool anySwitchOn() const noexcept               { return snapshotChangeOn.load() || transposeOn.load() || triggerOn.load(); }
};

static_assert (KeyTriggerState::toggleMode == KeyControlState::toggleTrigger + 1
                   && KeyTriggerState::gateMode == KeyControlState::gateTrigger + 1
                   && KeyTriggerState::stepMode == KeyControlState::stepTrigger + 1,
               "a block's trigger mode is the key trigger mode + 1");
