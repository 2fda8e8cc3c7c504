#pragma once

#include "engine/EngineTypes.h"
#include "engine/modulation/QelModEng_Base.h"

#include <vector>

// Small helpers for driving one modulation engine block by block.
namespace modtest
{
// A change by ID reaches the engine the way the engine main routes it: at the
// position the ID has in the engine's list (-1, none, for an ID not there).
inline void setParameter (QelModEng_Base& engine, const juce::String& parameterId, float value)
{
    engine.setEngineParameterAt (engine.findParameterPosition (parameterId), value);
}

inline void prepare (QelModEng_Base& engine, double sampleRate, int blockSize)
{
    engine.prepareEngine (EngineSpec { sampleRate, blockSize });
}

inline std::vector<float> render (QelModEng_Base& engine, ModUnitDisplay& display, int numSamples,
                                  bool playing = false, float ppq = 0.0f, float fill = -1.0f)
{
    std::vector<float> out ((size_t) numSamples, fill);
    engine.renderBlock (out.data(), display, playing, numSamples, ppq);
    return out;
}

// Value of a normalised rate parameter that selects tempo division index i.
inline float divisionValue (int index) { return ((float) index + 0.5f) / 27.0f; }

// Number of runs of equal consecutive values.
inline int runsOfEqualValues (const std::vector<float>& values)
{
    int count = values.empty() ? 0 : 1;

    for (size_t i = 1; i < values.size(); ++i)
        if (values[i] != values[i - 1])
            ++count;

    return count;
}
} // namespace modtest
