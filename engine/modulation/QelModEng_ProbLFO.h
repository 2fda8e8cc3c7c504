#pragma once

#include "engine/modulation/QelModEng_Base.h"
#include "engine/modulation/WaveformFunctions.h"

// Engine 2 of a modulation unit: an LFO that picks a new wave for every cycle
// at random, weighted per wave value, and optionally a random rate and a
// random start phase within set ranges.
class QelModEng_ProbLFO : public QelModEng_Base
{
public:
    static constexpr int numWaves = 8;
    static constexpr int randomWave = 7;

    // Positions among the engine's parameters; its list is built from tableIndexAt.
    enum Position : int
    {
        weightsFirst = 0,   // the eight wave weights
        rateRangeOnPosition = weightsFirst + numWaves, rateRangeMinPosition, rateRangeMaxPosition,
        phaseRangeOnPosition, phaseRangeMinPosition, phaseRangeMaxPosition,
        ratePosition, syncPosition, phasePosition,
        numPositions
    };
    static constexpr int tableIndexAt (int unit, int position) noexcept
    {
        using ParamIndex::ModSetting;
        if (position >= weightsFirst && position < rateRangeOnPosition)
            return ParamIndex::mod (unit, ParamIndex::ModFamily::probWeight, position - weightsFirst);
        switch (position)
        {
            case rateRangeOnPosition:  return ParamIndex::mod (unit, ModSetting::probRateRangeOn);
            case rateRangeMinPosition: return ParamIndex::mod (unit, ModSetting::probRateRangeMin);
            case rateRangeMaxPosition: return ParamIndex::mod (unit, ModSetting::probRateRangeMax);
            case phaseRangeOnPosition: return ParamIndex::mod (unit, ModSetting::probPhaseRangeOn);
            case phaseRangeMinPosition: return ParamIndex::mod (unit, ModSetting::probPhaseRangeMin);
            case phaseRangeMaxPosition: return ParamIndex::mod (unit, ModSetting::probPhaseRangeMax);
            case ratePosition:         return ParamIndex::mod (unit, ModSetting::probRate);
            case syncPosition:         return ParamIndex::mod (unit, ModSetting::probSync);
            case phasePosition:        return ParamIndex::mod (unit, ModSetting::probPhase);
            default:                   return -1;
        }
    }

    explicit QelModEng_ProbLFO (int unitIndex);

    void setEngineParameterAt (int position, float value) override;

protected:
    void restartCycle() noexcept override;
    void renderPiece (float* output, ModUnitDisplay& display, bool playing, int numSamples, float ppq) override;

private:
    // Tests read the audio-thread state below between blocks.
    friend struct EngineTestAccess;

    void applyRate() noexcept;
    void startNewCycle() noexcept;
    void refreshRate() noexcept;
    float pickPhase() noexcept;

    // The steps of a block.
    void applyStoredParameters (bool resync, float ppq) noexcept;
    bool writeWave (float* output, const float* phases, bool unitPhases, int n) const noexcept;
    void startCycleInBlock (float* output, const float* phases, int n, float p, bool limited) noexcept;
    void publishLevel (ModUnitDisplay& display, float lastOutput) noexcept;

    // Parameters as stored by any thread.
    std::array<std::atomic<float>, numWaves> weightValues;
    std::atomic<bool> weightsDirty { true };
    std::atomic<bool> randomRateOn { false };
    std::atomic<bool> rateDirty { false };
    std::atomic<float> rateMin { 0.0f };
    std::atomic<float> rateMax { 1.0f };
    std::atomic<bool> randomPhaseOn { false };
    std::atomic<bool> phaseDirty { false };
    std::atomic<float> phaseMin { 0.0f };
    std::atomic<float> phaseMax { 1.0f };
    std::atomic<float> rateValue { 0.5f };
    std::atomic<bool> syncParameter { false };
    std::atomic<bool> fixedRateChanged { false };   // a rate or sync parameter arrived
    std::atomic<float> phaseValue { 0.0f };
    std::atomic<bool> phaseValueChanged { false };

    // Audio-thread state.
    int wave = -1;
    const std::array<qelmod::WaveTable, 7>& waveTables = qelmod::lfoWaveTables();
    float heldLevel = 0.0f;
    float lastPhase = 1.0f;
    std::array<int, numWaves> weights {};
    float rateSource = 0.5f;          // the rate value the current Hz comes from
    bool rateSourceIsRandom = false;  // a random rate runs on a straight 0.01..20 Hz line
    bool rateSourceKnown = false;     // until then the ramp keeps its 0.1 Hz
    int cycleCount = 0;                               // cycle starts since construction
    std::array<int, numWaves> waveChoiceCounts {};    // how often each wave value was chosen
    PhaseRamp ramp;
};
