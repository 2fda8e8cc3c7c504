#pragma once

#include "engine/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The fixed table of the plug-in's parameters: for each index of
// ParamIndex, its ID (from ParamId), name, range and default.
struct ParameterTables
{
    static constexpr int numParameters = ParamIndex::numParameters;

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
