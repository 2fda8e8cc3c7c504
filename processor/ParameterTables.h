#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The fixed table of the plug-in's 732 parameters. The index order is part of
// the saved state, the snapshot layout and the host's parameter list: entries
// are never inserted, removed or moved.
struct ParameterTables
{
    static constexpr int numParameters = 732;

    juce::Array<juce::String> ids;
    juce::Array<juce::String> names;
    juce::Array<juce::NormalisableRange<float>> ranges;
    juce::Array<float> defaults;
    juce::Array<int> nonAutomatable;

    // One read-only table for the whole process (built on first use).
    static const ParameterTables& shared();

    // Table index of an ID, or -1 when the table has no such entry.
    int indexOf (const juce::String& parameterId) const;

    bool isAutomatable (int index) const { return ! nonAutomatable.contains (index); }

private:
    std::unordered_map<juce::String, int> indexById;
    friend void createParams (ParameterTables&);
};

void createParams (ParameterTables& tables);

// Table indexes with a fixed role elsewhere.
namespace ParamIndex
{
    constexpr int seq1Start = 4, seq1Size = 5;
    constexpr int seq1StepsFirst = 14, seq1StepsLast = 141;
    constexpr int seq2First = 142, seq3First = 199;
    constexpr int stepsPerRow = 16;
    // A value row's step values, on/off switches and locks: 48 entries from
    // the tenth of the row's parameters.
    constexpr int valueRowStepsOffset = 9, valueRowStepCount = 3 * stepsPerRow;
    constexpr int seq2StepsFirst = seq2First + valueRowStepsOffset, seq2StepsLast = seq2StepsFirst + valueRowStepCount - 1;
    constexpr int seq3StepsFirst = seq3First + valueRowStepsOffset, seq3StepsLast = seq3StepsFirst + valueRowStepCount - 1;
    constexpr int curvesFirst = 256;
    constexpr int mod1First = 296, mod2First = 465;
    constexpr int matrixFirst = 634;
    constexpr int transpose = 699;
    constexpr int scaleFirst = 709, scaleLast = 724;
    constexpr int snapIndex = 730, snapBank = 731;
}
