#pragma once

#include "engine/ModMatrixAssign.h"
#include "engine/ParameterIds.h"

#include <juce_core/juce_core.h>
#include <atomic>

// One slot of the eight-slot modulation matrix: where the slot takes its value
// from, how the value is scaled, and which kind of target it drives.
//
// The parameter router stores values from whichever thread changed them (often
// the audio thread); the SEQ1 row and the matrix output read them every block.
// Every field is an atomic, and the activity flags are recomputed on the
// changing thread right after the store, so the matrix follows its parameters
// even when no message thread runs (offline rendering) or it is busy.
class ModAssignState : public ModMatrixAssign
{
public:
    // Positions in parameterIds: the list is built in ParamIndex::MatrixSetting
    // order, so each position is the setting of that number.
    enum Position
    {
        positionSource      = (int) ParamIndex::MatrixSetting::source,
        positionSourceMin   = (int) ParamIndex::MatrixSetting::sourceMin,
        positionSourceRange = (int) ParamIndex::MatrixSetting::sourceMax,
        positionTargetType  = (int) ParamIndex::MatrixSetting::destMain,
        positionSeqTarget   = (int) ParamIndex::MatrixSetting::destSeq,
        positionMidiTarget  = (int) ParamIndex::MatrixSetting::destMidi,
        positionCcTarget    = (int) ParamIndex::MatrixSetting::destCc,
        positionDepth       = (int) ParamIndex::MatrixSetting::depth,
        numPositions
    };

    enum Source { sourceNone = 0, sourceSeq2 = 1, sourceSeq3 = 2, sourceMod1 = 3, sourceMod2 = 4 };
    enum TargetType { targetNone = 0, targetSeq = 1, targetMidi = 2, targetCc = 3 };
    enum MidiTarget { midiNone = 0, midiModWheel = 1, midiPitchBend = 2 };
    enum SeqTarget { seqNone = 0, seqOctave = 1, seqPitch = 2, seqVelocity = 3, seqGate = 4, seqProbability = 5 };   // 6..13 drive nothing

    explicit ModAssignState (int number);   // 0..7 for slot 1..8
    ~ModAssignState() override = default;

    // Stores one of the slot's parameters (position in parameterIds, plain value
    // in the parameter's own units) and recomputes the activity flags at once.
    // Lock- and allocation-free; safe from any thread.
    void setSlotParameter (int position, float value) noexcept;

    // Position of an ID in this slot's list, -1 when the slot does not own it.
    // For setting up routes, not for each change.
    int findParameterPosition (const juce::String& parameterId) const noexcept;

    // The slot's contribution for a source value s in 0..1:
    // ((1 - sourceMin) * s * sourceRange + sourceMin) * depth.
    float contributionFor (float sourceValue) const noexcept;

    const int slotIndex;

    std::atomic<int> source { 0 };          // 0 none, 1 SEQ2, 2 SEQ3, 3 Mod1, 4 Mod2
    std::atomic<float> sourceMin { 0.0f };  // 0..1
    std::atomic<float> sourceRange { 1.0f };// 0..1 (MatrixSetting::sourceMax)
    std::atomic<int> targetType { 0 };      // 0 none, 1 SEQ, 2 MIDI, 3 CC (MatrixSetting::destMain)
    std::atomic<int> seqTarget { 0 };       // 0 none, 1 Oct, 2 Pitch, 3 Velo, 4 Gate, 5 Prob; 6..13 none
    std::atomic<int> midiTarget { 0 };      // 0 none, 1 mod wheel, 2 pitch bend; 3, 4 none
    std::atomic<int> ccTarget { -1 };       // -1 none, else controller 0..127
    std::atomic<float> depth { 0.0f };      // -1..1

    // Which kind of target the slot drives; at most one of the three is set,
    // anyTargetActive is set together with it.
    std::atomic<bool> anyTargetActive { false };
    std::atomic<bool> seqTargetActive { false };
    std::atomic<bool> midiTargetActive { false };
    std::atomic<bool> ccTargetActive { false };

    // The slot's IDs of its matrix settings, in Position order.
    juce::StringArray parameterIds;

private:
    void recomputeFlags() noexcept;

    std::atomic<uint32_t> changeCount { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModAssignState)
};

static_assert (ModAssignState::numPositions
                   == ParamIndex::matrix (1, ParamIndex::MatrixSetting::source) - ParamIndex::matrix (0, ParamIndex::MatrixSetting::source),
               "a slot's list holds every setting of its slot");
