#pragma once

#include "engine/modulation/QelModEng_Base.h"
#include "engine/modulation/WaveformFunctions.h"

// Engine 0 of a modulation unit: one of seven shapes, or a random level held
// for each cycle, at a free rate (0.01..20 Hz) or a tempo division, with a
// start-phase offset.
class QelModEng_LFO : public QelModEng_Base
{
public:
    // Positions among the engine's parameters; its list is built from tableIndexAt.
    enum Position : int { wavePosition, ratePosition, syncPosition, phasePosition, numPositions };
    static constexpr int tableIndexAt (int unit, int position) noexcept
    {
        using ParamIndex::ModSetting;
        switch (position)
        {
            case wavePosition:  return ParamIndex::mod (unit, ModSetting::lfoWave);
            case ratePosition:  return ParamIndex::mod (unit, ModSetting::lfoRate);
            case syncPosition:  return ParamIndex::mod (unit, ModSetting::lfoSync);
            case phasePosition: return ParamIndex::mod (unit, ModSetting::lfoPhase);
            default:            return -1;
        }
    }

    explicit QelModEng_LFO (int unitIndex);

    void setEngineParameterAt (int position, float value) override;

    static constexpr int randomWave = 7;

protected:
    void restartCycle() noexcept override;
    void renderPiece (float* output, ModUnitDisplay& display, bool playing, int numSamples, float ppq) override;
    bool canSkipRendering() const noexcept override { return true; }
    void skipPiece (ModUnitDisplay& display, bool playing, int numSamples, float ppq) override;

private:
    // Tests read the audio-thread state below between blocks.
    friend struct EngineTestAccess;

    void applyParameters() noexcept;
    void publish (ModUnitDisplay& display, float shownPhase) noexcept;

    // Parameters as stored by any thread.
    std::atomic<int> waveParameter { 0 };

    // Audio-thread state.
    int wave = 0;
    const std::array<qelmod::WaveTable, 7>& waveTables = qelmod::lfoWaveTables();
    float heldLevel = 0.0f;
    float lastPhase = 1.0f;
    PhaseRamp ramp;
    RampRate rate;
};
