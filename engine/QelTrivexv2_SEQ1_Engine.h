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

// Where each parameter sits in SEQ1's own ID list. The row builds its list
// from tableIndexAt, so a position always names the ID found there.
struct NoteRowPosition
{
    enum : int
    {
        // 0..4: the row settings, QelTrivexv2_SEQEngineBase::RowSettingPosition.
        stepsFirst = QelTrivexv2_SEQEngineBase::numRowSettingPositions,   // 16 steps of each field, pitch .. mute
        globalOctave = stepsFirst + 7 * ParamIndex::stepsPerRow,
        transpose, transposePrePost, knobRange, swing,
        scaleMode, scaleRoot, scaleRootShift, scaleName,
        customScaleFirst,                                                 // the twelve custom-scale notes
        clockCurve = customScaleFirst + 12,
        count
    };

    static constexpr int step (ParamIndex::NoteStep field, int step) noexcept
    {
        return stepsFirst + ParamIndex::stepsPerRow * (int) field + step;
    }

    // The table index of the parameter at a position, -1 past the list.
    static constexpr int tableIndexAt (int position) noexcept
    {
        namespace index = ParamIndex;

        if (position < 0)
            return -1;
        if (position < stepsFirst)
            return index::row (0, QelTrivexv2_SEQEngineBase::rowSettingAt (position));
        if (position < globalOctave)
            return index::seq1Step ((index::NoteStep) ((position - stepsFirst) / index::stepsPerRow),
                                    (position - stepsFirst) % index::stepsPerRow);
        if (position >= customScaleFirst && position < clockCurve)
            return index::customScaleButton (position - customScaleFirst);

        switch (position)
        {
            case globalOctave:     return index::globalOctave;
            case transpose:        return index::transpose;
            case transposePrePost: return index::transposePrePost;
            case knobRange:        return index::seq1KnobRange;
            case swing:            return index::swing;
            case scaleMode:        return index::scaleMode;
            case scaleRoot:        return index::scaleRoot;
            case scaleRootShift:   return index::scaleRootShift;
            case scaleName:        return index::scaleName;
            case clockCurve:       return index::row (0, index::RowSetting::clockCurve);
            default:               return -1;
        }
    }
};

static_assert (NoteRowPosition::count == 139, "SEQ1's list: 5 settings, 112 step fields, 9 settings, 12 notes, the curve");
static_assert (NoteRowPosition::tableIndexAt (NoteRowPosition::step (ParamIndex::NoteStep::mute, 15))
               == ParamIndex::seq1Step (ParamIndex::NoteStep::mute, 15));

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
    // By NoteRowPosition. The transpose, octave-range and scale settings
    // (transpose .. knobRange, scaleMode .. the custom-scale notes) take the
    // shared scale state's lock, which the editor's timer also takes; all
    // other positions are lock-free.
    void setNoteRowParameter (int bankIndex, int snapshot, int position, float value);

    QelRootScaleHandler& getScaleHandler();

    const NoteRowRecord& getRecord (int bankIndex, int snapshot) const noexcept;

private:
    friend struct EngineTestAccess;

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
