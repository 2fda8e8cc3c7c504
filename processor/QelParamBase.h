#pragma once

#include "processor/ParameterTables.h"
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

    // --- snapshot store -------------------------------------------------------
    void storeSnapshot (int slot);
    void recallSnapshot (int slot);
    void changeSnapshot (int value, int selector);

    // --- row edit operations (rows 0 = SEQ1, 1 = SEQ2, 2 = SEQ3) ---------------
    void randomizeRow (int row, int mode);
    void setAllSteps (int row, int target, float value);
    void rotateRow (int row, int direction);
    void duplicateRow (int row, int countItemId);
};
