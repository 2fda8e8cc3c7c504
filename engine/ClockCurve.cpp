#include "engine/ClockCurve.h"

#include <cmath>

ClockCurve::ClockCurve (int curveNumber)
    : number (curveNumber)
{
    const juce::String prefix = "curve" + juce::String (curveNumber + 1);
    parameterIds.add (prefix + "_mode");
    parameterIds.add (prefix + "_x1");
    parameterIds.add (prefix + "_y1");
    parameterIds.add (prefix + "_x2");
    parameterIds.add (prefix + "_y2");
}

float ClockCurve::shapeControlValue (float v) noexcept
{
    if (! std::isfinite (v))
        v = 0.5f;

    const float t = 2.0f * v - 1.0f;
    const float shaped = (t * t * t + 1.0f) / 2.0f;

    if (shaped < 0.05f) return 0.05f;
    if (shaped > 0.95f) return 0.95f;
    return shaped;
}

void ClockCurve::setCurveParameter (const juce::String& parameterId, float value)
{
    const int position = parameterIds.indexOf (parameterId);

    switch (position)
    {
        case 0:  mode.store (std::isfinite (value) ? (int) juce::jlimit (-1.0f, 2.0f, std::trunc (value)) : 0); break;
        case 1:  x1.store (shapeControlValue (value)); break;
        case 2:  y1.store (shapeControlValue (value)); break;
        case 3:  x2.store (shapeControlValue (value)); break;
        case 4:  y2.store (shapeControlValue (value)); break;
        default: return;
    }

    tableDirty.store (true, std::memory_order_release);
}

namespace
{
    double limitControl (double w) noexcept
    {
        if (w < 0.05)
            return 0.05;
        return w < 0.95 ? w : 0.95;
    }

    // One quadratic Bezier segment from (0, 0) to (1, 1) with the control
    // point (a, h): solve x(t) for t, then evaluate y(t).
    struct Segment
    {
        double a, c, k;

        Segment (double controlX, double controlHeight) noexcept
        {
            a = limitControl (controlX);
            if (a == 0.5)
                a = 0.5 + 0.00001;   // keeps k away from zero
            c = 2.0 * limitControl (controlHeight);
            k = 1.0 - 2.0 * a;
        }

        double operator() (double x) const noexcept
        {
            const double t = (std::sqrt (k * x + a * a) - a) / k;
            return t * t * (1.0 - c) + c * t;
        }
    };
}

void ClockCurve::buildCurveTable()
{
    if (! tableDirty.exchange (false, std::memory_order_acq_rel))
        return;

    const double inv511 = 1.0 / 511.0;
    const double inv255 = 1.0 / 255.0;
    const int curveMode = mode.load();

    if (curveMode == 0)
    {
        const Segment segment ((double) x1.load(), 1.0 - (double) y1.load());

        for (int i = 0; i < numPoints; ++i)
        {
            const double x = (double) i * inv511;
            workTable[(size_t) i] = 0.3 * x + 0.7 * segment (x);
        }
    }
    else if (curveMode == 1)
    {
        const Segment first (2.0 * (double) x1.load(), 2.0 * (1.0 - (double) y1.load()));
        const Segment second (2.0 * ((double) x2.load() - 0.5), 2.0 * ((1.0 - (double) y2.load()) - 0.5));

        for (int i = 0; i < 256; ++i)
            workTable[(size_t) i] = 0.3 * ((double) i * inv511) + 0.7 * (0.5 * first ((double) i * inv255));

        for (int i = 256; i < numPoints; ++i)
            workTable[(size_t) i] = 0.3 * ((double) i * inv511)
                                  + 0.7 * (0.5 + 0.5 * second ((double) (i - 256) * inv255));
    }

    copyDoubleArray (curveTable, workTable.data(), numPoints);
}
