#pragma once

#include "processor/ParameterTables.h"
#include "processor/SnapshotTreeText.h"
#include "engine/EngineTypes.h"
#include <array>

// The data side of the parameters: the framework parameter tree, the undo
// history, the snapshot tree and the lock that keeps multi-parameter edits whole.
class QelValueTreeHandler
{
public:
    QelValueTreeHandler();
    virtual ~QelValueTreeHandler();

    // Writes the extra state properties into the parameter tree and returns it.
    virtual juce::AudioProcessorValueTreeState* writeExtraStateProperties() = 0;

    int currentSnapshotSlot = 0;
    std::unique_ptr<juce::AudioProcessorValueTreeState> valueTreeState;
    juce::UndoManager undoManager { 30000, 30 };
    ParameterTables parameterTables;
    bool constructionFinished = false;
    juce::StringArray parameterIds;
    std::vector<float> rangeEnds;          // by table index; every range starts at 0
    juce::ValueTree snapshotTree;
    SnapshotTreeText snapshotTreeText { snapshotTree };   // its text between saves
    juce::CriticalSection parameterTableLock;
    const std::array<juce::String, 6> uiStateKeys { "ui_centerpanel", "ui_modunit", "ui_bottompanel",
                                                   "ui_seq1_bottompanel", "ui_seq2_bottompanel",
                                                   "ui_seq3_bottompanel" };

    // The program's one parameter setter: a proportion 0..1 of the entry's range,
    // written through the parameter tree with the undo manager so the host, the
    // engine and the undo history all see it. Message thread.
    void setParamByIndex (int index, float proportion);

    // Hook for the parameter objects (set by the processor once they exist).
    std::function<juce::RangedAudioParameter* (int)> parameterForIndex;
};

// Adds the parameter listener and the step tools' members.
class QelParamBase : public QelValueTreeHandler,
                     public juce::AudioProcessorValueTreeState::Listener
{
public:
    QelParamBase();
    ~QelParamBase() override;

    juce::Random rowRandom;
    const std::array<int, 7> seq1RandomTargets { 7, 8, 9, 10, 11, 12, 13 };
    std::array<float, 64> rowScratch {};

    // Current normalised value (0..1) of a table entry; 0 for a bad index.
    float normalisedParameterValue (int index) const;
    // A table entry's default as a proportion of its range.
    float defaultProportion (int index) const;

    // --- snapshot store -------------------------------------------------------
    // A slot is index + 12 x bank (0..47), the tree's child at that position.
    static constexpr int numSnapshotSlots = SnapshotGeometry::numSlots;
    static constexpr int numSnapshotSteps = 224;
    // The step parameters a snapshot holds: 14..141, 151..198, 208..255.
    static const std::array<int, numSnapshotSteps>& snapshotStepIndexes();
    // The table's IDs as identifiers, made once: an identifier made from a
    // string looks the string up in the framework's string pool every time.
    static const std::array<juce::Identifier, ParameterTables::numParameters>& parameterIdentifiers();

    // Copies the live step values into a slot's child. Relies on its caller
    // for the table lock.
    void storeSnapshot (int slot);
    // Writes a slot's stored step values into the parameters (under the lock).
    void recallSnapshot (int slot);
    // A changed snapshot index (selector 0) or bank (selector 1): stores
    // the live values into the old slot and recalls the new one. Message thread.
    void changeSnapshot (int value, int selector);
    // Tops the snapshot tree up to 48 children holding the defaults.
    void restoreSnapshots();
    // A fresh child for a slot, every property at its normalised default.
    juce::ValueTree makeDefaultSnapshot (int slot) const;
    // The snapshot tree an XML element describes, with 1..48 slots of
    // checked numbers (bad or missing ones at their defaults); an invalid
    // tree when the element is not a snapshot tree.
    juce::ValueTree snapshotTreeFromXml (const juce::XmlElement& xml) const;

    // --- row edit operations (rows 0 = SEQ1, 1 = SEQ2, 2 = SEQ3) ---------------
    // mode 0 randomizes, any other value clears to the defaults.
    void randomizeRow (int row, int mode);
    // target: SEQ1 1 pitch .. 7 mute; SEQ2/SEQ3 1 step value, 2 step on/off.
    void setAllSteps (int row, int target, float value);
    // direction 0 left, 1 right, anything else writes the window back unchanged.
    void rotateRow (int row, int direction);
    // Repeats steps 1..count over the whole row; counts outside 1..16 are refused.
    void duplicateRow (int row, int count);

    // The value rows by selector (0 SEQ2, 1 SEQ3).
    void randomizeValueRow (int selector, int mode);
    void setAllValueRowSteps (int selector, int target, float value);
    void rotateValueRow (int selector, int direction);
    void duplicateValueRow (int selector, int count);

private:
    void randomizeNoteRow (int mode);
    void setAllNoteRowSteps (int target, float value);
    void rotateWindow (const int* blockBases, int numBlocks, int startIndex, int sizeIndex, int direction);
    int wholeParameterValue (int index) const;
};
