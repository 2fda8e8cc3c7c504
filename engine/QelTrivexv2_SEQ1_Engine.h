#pragma once

#include <array>
#include <memory>
#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/QelTrivexv2_SEQEngineBase.h"
#include "engine/QelRootScaleHandler.h"

struct SharedScaleState;
class ModAssignState;

// The step data of one SEQ1 snapshot.
struct NoteRowRecord
{
    std::array<RelaxedAtomic<float>, 16> pitch;        // knob position 0..1
    std::array<RelaxedAtomic<int>, 16> octave;         // 0..4
    std::array<RelaxedAtomic<bool>, 16> tie;
    std::array<RelaxedAtomic<bool>, 16> mute;
    std::array<RelaxedAtomic<float>, 16> velocity;     // 0..1
    std::array<RelaxedAtomic<float>, 16> gate;         // fraction of the step length
    std::array<RelaxedAtomic<float>, 16> probability;  // 0..1
};

using NoteRowBank = std::array<NoteRowRecord, 12>;

// Writes the defaults into the twelve records of one bank.
void initNoteRowBank (NoteRowBank& bankRecords) noexcept;

// A note that has sounded and waits for its note-off.
struct PendingNote
{
    int note = 0;
    int samplesLeft = 0;   // from the start of the next block until the note-off
    bool tie = false;      // started by a tied step
    int channel = 1;       // the channel its note-on went out on
};

// SEQ1, the note row.
class QelTrivexv2_SEQ1_Engine : public QelTrivexv2_SEQEngineBase
{
public:
    static constexpr int maxPendingNotes = 8;

    explicit QelTrivexv2_SEQ1_Engine (std::shared_ptr<SharedScaleState> scaleState);
    ~QelTrivexv2_SEQ1_Engine() override;

    // One block on the audio thread. clockCurves and matrixSlots point to eight
    // entries each (either may be null: no curves, no matrix).
    void processNotes (juce::MidiBuffer& out, ClockCurve* const* clockCurves /*8*/,
                       const RowOutputRecord& seq2Output, const RowOutputRecord& seq3Output,
                       const juce::AudioBuffer<float>& modBuffer, ModAssignState* const* matrixSlots /*8*/,
                       const KeyNoteEventList& transposeKeys, const KeyNoteEventList& snapshotKeys,
                       const KeyTriggerState& trigger, int keySnapshotIndex, int midiChannel,
                       bool playing, int loopRestart, bool loopEndFlag, int numSamples);

    void setStepFromParameter (const juce::String& parameterId, float value) override;

    // The router: the state restore calls it with any bank and snapshot.
    void setNoteRowParameter (int bankIndex, int snapshot, const juce::String& parameterId, float value);

    QelRootScaleHandler& getScaleHandler();

    const NoteRowRecord& getRecord (int bankIndex, int snapshot) const noexcept;
    int getTranspose() const noexcept              { return transpose.get(); }
    int getNumPendingNotes() const noexcept        { return numPendingNotes; }
    const PendingNote& getPendingNote (int i) const noexcept { return pendingNotes[(size_t) i]; }

private:
    void buildSeq1IdList();
    void sendNoteOff (juce::MidiBuffer& out, const PendingNote& note, int samplePosition, int numSamples);
    void releaseAllPending (juce::MidiBuffer& out, int samplePosition, int numSamples);
    void removePending (int index) noexcept;
    void addPending (juce::MidiBuffer& out, const PendingNote& note, int numSamples);
    void publishTranspose (int semitones);

    RelaxedAtomic<float> knobRange { 12.0f };
    RelaxedAtomic<int> octaveShift { 0 };
    RelaxedAtomic<int> transpose { 0 };
    RelaxedAtomic<int> transposeAfterScale { 0 };
    std::array<PendingNote, maxPendingNotes> pendingNotes {};
    int numPendingNotes = 0;
    std::array<NoteRowBank, numBanks> records;
    std::unique_ptr<QelRootScaleHandler> quantiser;
    bool seq2Active = false;
    int seq2Target = 0;
    float seq2Value = 0.0f;
    bool seq3Active = false;
    int seq3Target = 0;
    float seq3Value = 0.0f;
    std::array<int, 8> matrixTargets {};
};
