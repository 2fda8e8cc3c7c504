#pragma once

#include "engine/modulation/QelModEng_Base.h"
#include "engine/modulation/WaveformFunctions.h"

#include <optional>

// Engine 4 of a modulation unit: a source oscillator (seven shapes or a random
// value per cycle) sampled once per cycle of a destination clock and held,
// with an optional one-pole low-pass gliding between the held values.
class QelModEng_SAH : public QelModEng_Base
{
public:
    static constexpr int randomWave = 7;

    // Positions among the engine's parameters; its list is built from tableIndexAt.
    enum Position : int
    {
        sourceWavePosition, sourceRatePosition, sourceSyncPosition, sourcePhasePosition,
        destinationRatePosition, destinationSyncPosition, destinationSmoothPosition,
        numPositions
    };
    static constexpr int tableIndexAt (int unit, int position) noexcept
    {
        using ParamIndex::ModSetting;
        switch (position)
        {
            case sourceWavePosition:        return ParamIndex::mod (unit, ModSetting::sahSourceWave);
            case sourceRatePosition:        return ParamIndex::mod (unit, ModSetting::sahSourceRate);
            case sourceSyncPosition:        return ParamIndex::mod (unit, ModSetting::sahSourceSync);
            case sourcePhasePosition:       return ParamIndex::mod (unit, ModSetting::sahSourcePhase);
            case destinationRatePosition:   return ParamIndex::mod (unit, ModSetting::sahDestRate);
            case destinationSyncPosition:   return ParamIndex::mod (unit, ModSetting::sahDestSync);
            case destinationSmoothPosition: return ParamIndex::mod (unit, ModSetting::sahDestSmooth);
            default:                        return -1;
        }
    }

    explicit QelModEng_SAH (int unitIndex);

    void prepareEngine (const EngineSpec& spec) override;
    void setEngineParameterAt (int position, float value) override;
    void finishGlide (ModUnitDisplay& display, float state, float lastOutput) noexcept override;

    // Cutoff in Hz of a "_sah_dstsmth" value: 30 Hz at 0, 0.3 Hz at 1.
    static float smoothingCutoffHz (float value) noexcept;
    // G = g / (1 + g) of the trapezoidal one-pole at that cutoff and sample rate.
    static float smoothingCoefficient (float cutoffHz, float sampleRate) noexcept;

protected:
    void restartCycle() noexcept override;
    void renderPiece (float* output, ModUnitDisplay& display, bool playing, int numSamples, float ppq) override;

private:
    // Tests read the audio-thread state below between blocks.
    friend struct EngineTestAccess;

    void applyParameters() noexcept;
    float smoothPiece (float* output, int n, float x, float s) const noexcept;
    void publish (ModUnitDisplay& display, float lastPhase, float lastOutput) noexcept;

    // Parameters as stored by any thread.
    std::atomic<int> waveParameter { 0 };
    std::atomic<float> sourceRateValue { 0.5f };
    std::atomic<bool> sourceSync { false };
    std::atomic<bool> sourceRateConfigured { false };
    std::atomic<float> sourcePhaseParameter { 0.0f };
    std::atomic<float> destinationRateValue { 0.5f };
    std::atomic<bool> destinationSync { false };
    std::atomic<bool> destinationRateConfigured { false };
    std::atomic<bool> smoothingOn { false };
    std::atomic<float> filterCutoff { 10.0f };

    // Audio-thread state.
    int wave = 0;
    const std::array<qelmod::WaveTable, 7>& waveTables = qelmod::lfoWaveTables();
    float heldRandomValue = 0.0f;
    float previousSourcePhase = 1.0f;
    PhaseRamp sourceClock;
    PhaseRamp destinationClock;
    RateMemo sourceRateMemo, destinationRateMemo;
    float heldValue = 0.0f;
    float previousDestinationPhase = 1.0f;
    float filterSampleRate = 1000.0f;
    float filterState = 0.0f;
    float filterCoefficient = 0.0f;
    float coefficientCutoff = -1.0f;        // cutoff the coefficient was computed for
    float coefficientSampleRate = -1.0f;
    std::optional<float> glideDisplayPhase;   // a display due once the caller's glide is done
};
