#include "engine/modulation/WaveformFunctions.h"

#include <cmath>

namespace qelmod
{
namespace
{
float sinShape (float x)
{
    const float y = cosf (6.2831855f * x) * -0.5f + 0.46f + cosf (12.566371f * x) * 0.04f;

    if (y < 0.0f)
        return 0.0f;

    if (y > 1.0f)
        return 1.0f;

    return y;
}

// Not limited: rounding may leave it a hair outside 0..1.
float sinRevShape (float x)
{
    const float u = x + 0.5f;
    return 0.46f - cosf (6.2831855f * u) * 0.5f + cosf (12.566371f * u) * 0.04f;
}

float triShape (float x)
{
    const float t = x + x;
    return t <= 1.0f ? t : 2.0f - t;
}

float triRevShape (float x)
{
    float u = x + 0.5f;

    if (! (u < 1.0f))
        u -= 1.0f;

    const float t = u + u;
    return t <= 1.0f ? t : 2.0f - t;
}

float upShape (float x)       { return x; }
float upC1Shape (float x)     { return powf (x, 4.0f); }
float upC2Shape (float x)     { return powf (x, 0.25f); }
float downShape (float x)     { return 1.0f - x; }
float downC1Shape (float x)   { return x < 0.0f ? x : 1.0f - powf (x, 0.25f); }
float downC2Shape (float x)   { return 1.0f - powf (x, 4.0f); }
float rectUpShape (float x)   { return x > 0.5f ? 1.0f : 0.0f; }
float rectDownShape (float x) { return x <= 0.5f ? 1.0f : 0.0f; }
float biasShape (float)       { return 1.0f; }
float silentShape (float)     { return 0.0f; }
} // namespace

WaveFunction getWavetableFunc (int index)
{
    switch (index)
    {
        case Sin:      return sinShape;
        case SinRev:   return sinRevShape;
        case Tri:      return triShape;
        case TriRev:   return triRevShape;
        case Up:       return upShape;
        case UpC1:     return upC1Shape;
        case UpC2:     return upC2Shape;
        case Down:     return downShape;
        case DownC1:   return downC1Shape;
        case DownC2:   return downC2Shape;
        case RectUp:   return rectUpShape;
        case RectDown: return rectDownShape;
        case Bias:     return biasShape;
        default:       return silentShape;
    }
}

void WaveTable::initialise (WaveFunction function)
{
    for (int i = 0; i < numPoints; ++i)
        data[(size_t) i] = function ((float) i / (float) (numPoints - 1));

    data[numPoints] = data[numPoints - 1];
}
} // namespace qelmod
