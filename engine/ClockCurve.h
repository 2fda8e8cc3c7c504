#pragma once

#include <array>
#include <atomic>
#include <juce_core/juce_core.h>

#include "engine/PhaseWarpTable.h"

// One clock curve: a monotonic map of the row phase 0..1 that makes steps
// crowd in one part of the cycle and spread in another. The engine owns eight
// (numbers 0..7, parameters "curve1_..." .. "curve8_...").
class ClockCurve
{
public:
    static constexpr int numPoints = 512;

    explicit ClockCurve (int number);

    // Rebuilds and publishes the table when a parameter changed since the last
    // build; otherwise returns at once. Runs on the audio thread (the row that
    // uses the curve, once per block) and once after construction. Writes the
    // fixed-size tables in place: never allocates.
    void buildCurveTable();

    // Any thread, lock- and allocation-free. An ID that is not one of this
    // curve's five is ignored.
    void setCurveParameter (const juce::String& parameterId, float value);

    // The table the rows read (interpolated, 513 entries, scale 511.0).
    const PhaseWarpTable& getCurveTable() const noexcept { return curveTable; }

    // The cubic shaping of a control parameter: ((2v - 1)^3 + 1) / 2 limited
    // to 0.05 .. 0.95, in single precision.
    static float shapeControlValue (float v) noexcept;

    const int number;
    std::atomic<int> mode { 0 };           // 0 = one control point, 1 = two
    std::atomic<bool> tableDirty { true };
    std::atomic<float> x1 { 0.5f }, y1 { 0.5f }, x2 { 0.5f }, y2 { 0.5f };
    PhaseWarpTable curveTable { numPoints, 511.0, true };
    std::array<double, numPoints> workTable {};
    juce::StringArray parameterIds;        // mode, x1, y1, x2, y2
};
