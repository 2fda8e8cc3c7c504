#pragma once

#include "engine/modulation/QelModEng_Base.h"

#include <array>
#include <atomic>
#include <memory>

// Smoothing of one unit's control signal (ModSetting::smooth). The
// engine main computes and runs it; the parameter thread writes on, cutoff and
// coefficient, the audio thread reads them and owns filterState.
struct ModUnitSmoothing
{
    std::atomic<bool> on { false };
    float sampleRate = 1000.0f;            // max (1000, prepared rate)
    float inverseSampleRate = 0.0f;        // set by prepareToPlay
    float filterState = 0.0f;
    std::atomic<float> coefficient { 0.0f };
    std::atomic<float> cutoff { 10.0f };   // Hz
};

// The engine main's container of the two modulation units.
struct ModUnitSet
{
    static constexpr int numUnits = 2;
    // A unit's engines, by the number its engine parameter selects them with.
    enum EngineKind : int { lfoEngine, drawLfoEngine, probLfoEngine, stepLfoEngine, sampleAndHoldEngine, numEngineKinds };
    static constexpr int noEngine = numEngineKinds;

    // [unit][LFO, DrawLFO, ProbLFO, StepLFO, SAH]
    std::array<std::array<std::unique_ptr<QelModEng_Base>, numEngineKinds>, numUnits> engines;
    std::array<std::atomic<int>, numUnits> engineIndex {};    // 0..5, 5 = none
    std::array<ModUnitSmoothing, numUnits> smoothing;

    // List 2k holds unit 1's IDs of engine kind k, list 2k + 1 unit 2's: the
    // engine's own list, but for the step LFO, whose list in the unit also
    // holds its wave and step locks (for the panel; the engine ignores them).
    std::array<juce::StringArray, 2 * numEngineKinds> parameterIds;

    ~ModUnitSet();
};

// Creates unit 1's five engines, then unit 2's, in the order LFO, draw-LFO,
// probability-LFO, step-LFO, sample-and-hold (message thread, construction).
void createModUnitEngines (ModUnitSet& set);

// Fills the ten ID lists. Called once after the engines exist.
void bindModUnitParameters (ModUnitSet& set);
