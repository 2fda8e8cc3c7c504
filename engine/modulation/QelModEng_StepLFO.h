#pragma once

#include "engine/modulation/QelModEng_Base.h"
#include "engine/modulation/WaveformFunctions.h"

// Engine 3 of a modulation unit: a 16-step modulation sequence locked to the
// host's position. A step clock advances through the steps at one of 25
// musical speeds (with optional swing); a window (start, size) chooses which
// steps play, always forward. Each step draws one of 13 shapes scaled by its
// value, at a rate of its own, or 0 when switched off. Runs only while the
// engine main keeps the engines locked to the host position.
class QelModEng_StepLFO : public QelModEng_Base
{
public:
    static constexpr int numSteps = 16;

    struct RateRow
    {
        float stepsPerBar;
        float factor;    // 1, 1.5 for triplets, 0.67 for dotted values
    };

    static constexpr float dottedFactor = 0.67f;
    static constexpr double shapeRateFactor = 1.0000100135803223;

    // Speed rows 0..24 ("_slfo_spd") followed by the mode-1 rate rows 1..25
    // ("_slfo_m1_r"): one array, speed row 24 and rate row 0 are the same pair.
    static const std::array<RateRow, 50> rateRows;
    static const RateRow& speedRow (int index) noexcept;
    static const RateRow& modeOneRateRow (int index) noexcept;   // index 1..25

    // Rate of a row in cycles per second at a tempo: (1 / ((60 / bpm x 4) / steps per bar)) x factor.
    static float rowRateHz (const RateRow& row, float bpm) noexcept;

    // Positions among the engine's parameters: the five unit-wide settings
    // (parameterIds), then 16 steps of each StepField (stepParameterIds).
    // Both lists are built from tableIndexAt.
    enum class StepField { wave, value, modeOneRate, modeTwoRate, on };
    static constexpr int numStepFields = 5;
    enum Position : int
    {
        speedPosition, startPosition, sizePosition, rateModePosition, swingPosition,
        stepsFirst,
        numPositions = stepsFirst + numStepFields * numSteps
    };
    static constexpr int stepPosition (StepField field, int step) noexcept { return stepsFirst + numSteps * (int) field + step; }
    static constexpr int tableIndexAt (int unit, int position) noexcept
    {
        using ParamIndex::ModSetting, ParamIndex::ModFamily;

        if (position >= stepsFirst && position < numPositions)
        {
            const int step = (position - stepsFirst) % numSteps;

            switch ((StepField) ((position - stepsFirst) / numSteps))
            {
                case StepField::wave:        return ParamIndex::mod (unit, ModFamily::stepWaveOf, step);
                case StepField::value:       return ParamIndex::mod (unit, ModFamily::stepValue, step);
                case StepField::modeOneRate: return ParamIndex::mod (unit, ModFamily::stepModeOneRate, step);
                case StepField::modeTwoRate: return ParamIndex::mod (unit, ModFamily::stepModeTwoRate, step);
                case StepField::on:          return ParamIndex::mod (unit, ModFamily::stepOn, step);
            }
        }

        switch (position)
        {
            case speedPosition:    return ParamIndex::mod (unit, ModSetting::stepSpeed);
            case startPosition:    return ParamIndex::mod (unit, ModSetting::stepStart);
            case sizePosition:     return ParamIndex::mod (unit, ModSetting::stepSize);
            case rateModePosition: return ParamIndex::mod (unit, ModSetting::stepRateMode);
            case swingPosition:    return ParamIndex::mod (unit, ModSetting::stepSwing);
            default:               return -1;
        }
    }

    explicit QelModEng_StepLFO (int unitIndex);

    void prepareEngine (const EngineSpec& spec) override;
    void setBpm (float bpm) override;
    void resetPhase() override;
    void setEngineParameterAt (int position, float value) override;
    // parameterIds, then stepParameterIds: the Position.
    int findParameterPosition (const juce::String& parameterId) const noexcept override;

    // The swing map with every entry worked out (blocks work out only the
    // entries they read). For tests and tools: not while the audio thread renders.
    const FloatCurveTable& getSwingMap() noexcept;

    // Mode-2 factor of a "_slfo_m2_r" value: 1..20 above 0.5, 0.1..1 below.
    static float modeTwoFactor (float value) noexcept;

protected:
    void renderPiece (float* output, ModUnitDisplay& display, bool playing, int numSamples, float ppq) override;

private:
    // The step the audio thread is on: tests read it between blocks; the
    // editor reads the unit's published step (ModUnitDisplay).
    friend struct EngineTestAccess;
    int getCurrentStep() const noexcept { return currentStep; }

    struct StepParameters
    {
        std::atomic<int> wave { 0 };
        std::atomic<float> value { 0.0f };
        std::atomic<int> modeOneRateIndex { 0 };
        std::atomic<float> modeTwoFactor { 1.0f };
        std::atomic<bool> on { true };
    };

    void recomputeSpeedRate() noexcept;
    float shapeRateFor (int step) const noexcept;
    void rebuildSwingMap (float factor) noexcept;
    void workOutSwingEntries (int first, int last) noexcept;
    static float swingEntry (float factor, int i) noexcept;
    int stepOfPhase (float phase) const noexcept;
    bool writeLevels (float* output, const float* phases, bool unitPhases, int n, int wave, bool on, float value) const noexcept;

    // A step's shape, on switch and value as a block starts with them.
    struct StepLevels
    {
        int wave;
        bool on;
        float value;
    };

    // The steps of a block.
    void applySwing (float swingAmount) noexcept;
    float advanceStepClock (int n, float swingAmount) noexcept;
    int firstSampleOfStep (int s, float last, int n) const noexcept;
    int windowStep (int s, int windowLength, int start) const noexcept;
    bool renderLevels (float* output, int n, const StepLevels& blockStart, bool newStep, int firstSample, int c) noexcept;

    // Parameters as stored by any thread.
    std::array<StepParameters, numSteps> steps;
    std::atomic<int> rateMode { 0 };
    std::atomic<int> speedIndex { 9 };
    std::atomic<int> windowStart { 0 };
    std::atomic<int> windowSize { 15 };
    std::atomic<float> swing { 0.5f };

    // Per-step IDs from position stepsFirst on: "_slfo_w" 1..16, "_slfo_vl", "_slfo_m1_r", "_slfo_m2_r", "_slfo_on".
    juce::StringArray stepParameterIds;

    // Audio-thread state.
    const std::array<qelmod::WaveTable, 13>& waveTables = qelmod::stepLfoWaveTables();
    static constexpr std::array<int, 64> windowStepTable = []
    {
        std::array<int, 64> table {};
        for (size_t i = 0; i < table.size(); ++i)
            table[i] = (int) (i % 16);
        return table;
    }();
    juce::int64 cycleCount = 0;
    PhaseRamp stepClock;
    int lastStep = -1;
    int currentStep = 0;
    float previousStepClockPhase = -1.0f;
    PhaseRamp shapeClock;
    float stepRate = 0.1f;
    int speedRateIndex = -1;       // speed row the clocks' rates were last set for
    float speedRateBpm = 0.0f;     // tempo they were last set for
    FloatCurveTable swingMap;               // 128 entries and the guard, worked out as reads need them
    std::array<uint64_t, 3> swingKnown {};  // a bit per entry of the map
    float swingMapFactor = 1.0f;            // the factor the map is built for
    float swingFactor = 1.0f;
    float cachedSwingFactor = 0.0f;
};
