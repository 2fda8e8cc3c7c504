#pragma once

#include "engine/modulation/QelModEng_Base.h"

// Engine 1 of a modulation unit: one cycle drawn as 4, 8, 16 or 32 levels,
// played with linear interpolation, a monotone cubic spline or as steps. Rate,
// sync and phase offset work as for the LFO.
class QelModEng_DrawLFO : public QelModEng_Base
{
public:
    enum InterpMode { interpLinear = 0, interpSpline = 1, interpNone = 2 };
    static constexpr int maxSteps = 32;

    explicit QelModEng_DrawLFO (int unitIndex);
    ~QelModEng_DrawLFO() override;

    void prepareEngine (const EngineSpec& spec) override;
    void setBpm (float bpm) override;
    void resetPhase() override;
    void setEngineParameter (const juce::String& parameterId, float value) override;
    void syncPhaseToPpq (float ppq) override;

    const PhaseRamp& getRamp() const noexcept { return ramp; }
    const FloatCurveTable& getCycleTable (int mode) const noexcept { return cycleTables[(size_t) juce::jlimit (0, 2, mode)]; }

    // Table builders over the levels levels[0..count-1] (count 2..32), written
    // into fixed storage. Public so the shapes can be checked on their own.
    static void buildLinearValues (const float* levels, int count, std::array<float, 128>& values) noexcept;
    static void buildSplineValues (const float* levels, int count, std::array<float, 256>& values) noexcept;

    // The parts of the spline's 256 points that depend only on the count: for
    // each point its segment and the Hermite weights of the segment's two
    // levels and two tangents (tangent weights already times the knot spacing).
    struct SplineBasis
    {
        int count = 0;
        std::array<int, 256> segment {};
        std::array<float, 256> levelWeight {}, tangentWeight {}, nextLevelWeight {}, nextTangentWeight {};
    };

    static void buildSplineBasis (int count, SplineBasis& basis) noexcept;
    static void buildSplineValues (const float* levels, int count, const SplineBasis& basis, std::array<float, 256>& values) noexcept;
    static void buildStepValues (const float* levels, int count, std::array<float, 128>& values) noexcept;

protected:
    void buildWaveTables() override;
    void renderChunk (float* output, ModUnitDisplay& display, bool playing, int numSamples, float ppq) override;

private:
    void applyParameters() noexcept;
    void rebuildTable (int mode) noexcept;

    std::array<std::atomic<float>, maxSteps> stepLevels;   // 1 - the level parameter
    std::atomic<int> stepCount { 16 };
    std::atomic<int> interpModeParameter { 2 };
    std::atomic<bool> tablesDirty { false };
    std::atomic<float> rateValue { 0.5f };
    std::atomic<bool> syncParameter { false };
    std::atomic<bool> rateConfigured { false };
    std::atomic<float> phaseParameter { 0.0f };

    int interpMode = 2;
    std::array<FloatCurveTable, 3> cycleTables;
    std::array<float, 128> linearValues {};
    std::array<float, 256> splineValues {};
    SplineBasis splineBasis;   // for the step count the spline was last built with
    std::array<float, 128> stepValues {};
    PhaseRamp ramp;
    RateMemo rateMemo;
};
