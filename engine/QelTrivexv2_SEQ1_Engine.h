#pragma once

#include <array>
#include <memory>
#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/QelTrivexv2_SEQEngineBase.h"
#include "engine/QelRootScaleHandler.h"

struct SharedScaleState;
class OrderedMidiAppender;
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

using NoteRowBank = std::array<NoteRowRecord, SnapshotGeometry::perBank>;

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

// What the note row reads in a block besides its own state.
struct NoteRowInputs
{
    const RowOutputRecord& seq2Output;          // the value rows' outputs of the same block
    const RowOutputRecord& seq3Output;
    const juce::AudioBuffer<float>& modBuffer;  // the modulation units' signals
    ModAssignState* const* matrixSlots;         // the eight matrix slots, or null: no matrix
    const KeyNoteEventList& transposeKeys;      // the block's transposition key notes
};

// SEQ1, the note row.
class QelTrivexv2_SEQ1_Engine : public QelTrivexv2_SEQEngineBase
{
public:
    static constexpr int maxPendingNotes = 8;

    explicit QelTrivexv2_SEQ1_Engine (std::shared_ptr<SharedScaleState> scaleState);
    ~QelTrivexv2_SEQ1_Engine() override;

    // One block on the audio thread: ends the notes due, and when the clock
    // brings a step that sounds, starts its note.
    void processNotes (juce::MidiBuffer& out, const RowBlock& block, const NoteRowInputs& inputs);

    void setStepAt (int position, float value) override;

    // The router: the state restore calls it with any bank and snapshot.
    void setNoteRowParameter (int bankIndex, int snapshot, int position, float value);
    void setNoteRowParameter (int bankIndex, int snapshot, const juce::String& parameterId, float value)
    {
        setNoteRowParameter (bankIndex, snapshot, parameterPosition (parameterId), value);
    }

    QelRootScaleHandler& getScaleHandler();

    const NoteRowRecord& getRecord (int bankIndex, int snapshot) const noexcept;
    int getTranspose() const noexcept              { return transpose.get(); }   // test hook
    int getNumPendingNotes() const noexcept        { return numPendingNotes; }   // test hook
    const PendingNote& getPendingNote (int i) const noexcept { return pendingNotes[(size_t) i]; }   // test hook

private:
    // One step's note as it will sound: the record's values, changed by the
    // value rows and the matrix.
    struct NoteStep
    {
        bool tie = false;
        float range = 12.0f;        // semitones of the pitch knob's travel
        int octave = 2;             // 0..4
        float gate = 0.5f;
        float velocity = 0.0f;
        float probability = 1.0f;
        float pitchOffset = 0.0f;   // the matrix's, -1..1
    };

    // The steps of a block, in the order processNotes takes them.
    void endNotesOnOtherChannels (OrderedMidiAppender& out, int channel, int numSamples);
    void takeValueRowOutputs (const RowOutputRecord& seq2Output, const RowOutputRecord& seq3Output) noexcept;
    int clockCurveForBlock() const noexcept;
    void endNotesDue (OrderedMidiAppender& out, int numSamples);
    void applyKeyTranspose (const KeyNoteEventList& keys, int changeSample, bool publish);
    int stepToPlay (int clockStepNow);
    bool isMuted (const NoteRowRecord& rec, size_t step) const noexcept;
    void stretchTiedNote (int tiedLength) noexcept;
    void cutNotesBeforeStep (OrderedMidiAppender& out, int changeSample, int numSamples);
    NoteStep readStep (const NoteRowRecord& rec, size_t step) const noexcept;
    void applyMatrixTargets (NoteStep& step, const NoteRowInputs& inputs, int changeSample) noexcept;
    int noteNumber (const NoteStep& step, float pitch) const;
    void startNote (OrderedMidiAppender& out, const PendingNote& note, juce::uint8 velocity, int noteOnSample, int numSamples);

    // The value of the first value row (SEQ2 before SEQ3) that drives the target.
    bool valueRowOverride (int targetCode, float& value) const noexcept;

    void buildSeq1IdList();
    void sendNoteOff (OrderedMidiAppender& out, const PendingNote& note, int samplePosition, int numSamples);
    void releaseAllPending (OrderedMidiAppender& out, int samplePosition, int numSamples);
    void removePending (int index) noexcept;
    void addPending (OrderedMidiAppender& out, const PendingNote& note, int numSamples);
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
