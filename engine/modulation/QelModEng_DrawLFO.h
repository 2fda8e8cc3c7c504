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

    // Positions among the engine's parameters; its list is built from tableIndexAt.
    enum Position : int
    {
        levelsFirst = 0,   // the 32 drawn levels
        sizePosition = levelsFirst + maxSteps, interpPosition, ratePosition, syncPosition, phasePosition,
        numPositions
    };
    static constexpr int tableIndexAt (int unit, int position) noexcept
    {
        using ParamIndex::ModSetting;
        if (position >= levelsFirst && position < sizePosition)
            return ParamIndex::mod (unit, ParamIndex::ModFamily::drawStep, position - levelsFirst);
        switch (position)
        {
            case sizePosition:   return ParamIndex::mod (unit, ModSetting::drawSize);
            case interpPosition: return ParamIndex::mod (unit, ModSetting::drawInterp);
            case ratePosition:   return ParamIndex::mod (unit, ModSetting::drawRate);
            case syncPosition:   return ParamIndex::mod (unit, ModSetting::drawSync);
            case phasePosition:  return ParamIndex::mod (unit, ModSetting::drawPhase);
            default:             return -1;
        }
    }

    explicit QelModEng_DrawLFO (int unitIndex);

    void setEngineParameterAt (int position, float value) override;

    const PhaseRamp& getRamp() const noexcept { return ramp; }

    // The mode's table with every entry worked out (blocks work out only the
    // entries they read). For tests and tools: not while the audio thread renders.
    const FloatCurveTable& getCycleTable (int mode) noexcept;

    // Table builders over the levels levels[0..count-1] (count 2..32), written
    // into fixed storage. Public so the shapes can be checked on their own; the
    // engine works out the same entries one at a time with the same expressions.
    static void buildLinearValues (const float* levels, int count, std::array<float, 128>& values) noexcept;
    static void buildSplineValues (const float* levels, int count, std::array<float, 256>& values) noexcept;
    static void buildStepValues (const float* levels, int count, std::array<float, 128>& values) noexcept;

protected:
    void renderPiece (float* output, ModUnitDisplay& display, bool playing, int numSamples, float ppq) override;
    bool canSkipRendering() const noexcept override { return true; }
    void skipPiece (ModUnitDisplay& display, bool playing, int numSamples, float ppq) override;

private:
    // The start of a piece, rendered or skipped: rate, position, table.
    void beginPiece (bool resync, float ppq) noexcept;
    // Reads phases into output through the playing mode's table.
    void readTable (const float* phases, float* output, int n) noexcept;
    // The part of one of the spline's 256 points that depends only on the
    // count: its segment and the Hermite weights of the segment's two levels
    // and two tangents (tangent weights already times the knot spacing).
    struct SplinePoint
    {
        int segment = 0;
        float levelWeight = 0.0f, tangentWeight = 0.0f, nextLevelWeight = 0.0f, nextTangentWeight = 0.0f;
    };

    // What a mode's table was last built from, and which of its entries have
    // been worked out since: a change only takes the levels (and, for the
    // spline, its tangents); the entries follow as blocks read them.
    struct TableSource
    {
        int count = 2;                                  // levels in use, 2..32
        std::array<float, maxSteps> levels {};
        std::array<float, maxSteps> tangents {};        // the spline's, one per level
        std::array<uint64_t, 5> known {};               // a bit per entry, guard included
        int missing = 0;                                // entries not worked out yet
        int blocksIncomplete = 0;                       // blocks read since the change
    };

    // Blocks after which a table still incomplete is completed: by then the
    // blocks' asking for their entries has cost about as much as all of them.
    static constexpr int blocksBeforeCompleting = 64;

    // One entry of a table, each by the expressions the whole-table builders use.
    static float linearEntry (const float* levels, int count, int j) noexcept;
    static float stepEntry (const float* levels, int count, int j) noexcept;
    static SplinePoint splinePoint (int count, int j) noexcept;
    static void splineTangents (const float* levels, int count, float* tangents) noexcept;
    static float splineEntry (const SplinePoint& point, const float* levels, const float* tangents) noexcept;

    void startWithEmptyTables() noexcept;
    void rebuildTable (int mode) noexcept;
    void workOutEntries (int mode, int first, int last) noexcept;
    const SplinePoint& splinePointFor (int j) noexcept;   // of the count splinePointCount

    std::array<std::atomic<float>, maxSteps> stepLevels;   // 1 - the level parameter
    std::atomic<int> stepCount { 16 };
    std::atomic<int> interpModeParameter { 2 };
    std::atomic<bool> tablesDirty { false };

    int interpMode = 2;
    std::array<FloatCurveTable, 3> cycleTables;
    std::array<TableSource, 3> sources;
    std::array<SplinePoint, 256> splinePoints {};   // of the count splinePointCount
    std::array<uint64_t, 4> splinePointKnown {};
    int splinePointCount = 0;
    PhaseRamp ramp;
    RampRate rate;
};
