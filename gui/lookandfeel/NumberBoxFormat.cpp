/*
 * Turns a slider value into the text and relative font height of a number box. Both formatters
 * sanitise the value first, then compare the name with one key after another and return at the
 * first exact match. Trailing spaces count, so "Min" and "Min " are different keys. The two key
 * sets overlap, but a shared key can scale its value differently in each formatter.
 */
#include "NumberBoxFormat.h"

#include "engine/modulation/ValueCurves.h"

#include <cmath>

namespace qelnumbox
{
namespace
{
// Percent: the product taken in double, floored in single precision, so that
// 0.29 shows 29 and not 28.
float percentOf (double v) noexcept
{
    // 0.29 * 100.0 is slightly under 29 in double; the cast to float rounds it to 29 before the
    // floor.
    return std::floor ((float) (v * 100.0)) + 0.0f;   // + 0 turns -0 into 0
}

juce::String number (double v)         { return juce::String (v + 0.0); }
juce::String pad3 (const juce::String& t) { return t.paddedLeft ('0', 3); }
juce::String signedNumber (double v)   { return (v > 0 ? "+" : "") + number (v); }
}

double sanitiseValue (double value) noexcept
{
    // Must come before the clamp: NaN fails both comparisons in jlimit and would reach the integer
    // casts, where converting it is undefined.
    if (! std::isfinite (value))
        return 0.0;

    // At this limit a percentage is 1e8, which still fits an int.
    return juce::jlimit (-1.0e6, 1.0e6, value);
}

BoxText formatRowBox (const juce::String& name, double value)
{
    const auto v = sanitiseValue (value);
    const auto P = percentOf (v);
    const auto n = (int) v;

    if (name == "Start " || name == "Size ")
        return { name + " " + juce::String ((int) (v + 1.0)), 0.65f };

    if (name == "loopSpdHz")
    {
        // Linear from 0.01 to 5 Hz, cut down to hundredths: 0.5 gives 2.505, then 250 steps, then
        // 2.5 Hz.
        const auto steps = std::floor ((float) ((v * 4.99 + 0.01) * 100.0));
        return { number (steps * 0.01f) + "Hz", 0.65f };
    }

    if (name == "LFO Rate")
    {
        const auto hz = qelutils::logInterpolate ((float) v, 0.01f, 20.0f);
        return { number (std::floor (hz * 1000.0f) * 0.001f) + "Hz", 0.6f };
    }

    if (name == "Smth")           return { name + " " + number (P) + "%", 0.6f };
    if (name == "Percent")        return { number (P) + "%", 0.65f };
    if (name == "Rnd Range")      return { "Range  " + pad3 (number (P)) + "%", 0.86f };
    if (name == "Dual Smth")      return { "Smth : " + pad3 (number (P)) + "%", 0.65f };
    if (name == "Reso")           return { "Reso : " + pad3 (number (P)), 0.65f };
    if (name == "Drive")          return { "Drive : " + pad3 (number (P)), 0.65f };
    if (name == "Cutoff Smooth")  return { "Cutoff Smooth  :  " + pad3 (number (P)) + "%", 0.65f };

    if (name == "Gain" || name == "Attack" || name == "Release")
        return { number (P), 0.65f };

    // These settings count from zero, so an offset centres them: 0 shows -2 oct and 4 shows +2
    // oct. Zero itself gets no sign.
    if (name == "Goct")           return { signedNumber (n - 2) + " oct", 0.78f };
    if (name == "Transp")         return { signedNumber (n - 12) + " st", 0.78f };
    if (name == "Knob Range")     return { juce::String (n + 1) + " oct", 0.78f };
    // A value of 1.0 is the neutral point: 1.25 gives P = 125 and shows +25%.
    if (name == "Swing")          return { signedNumber (P - 100.0f) + "%", 0.78f };
    if (name == "Min")            return { "Min " + pad3 (number (P)), 0.65f };
    if (name == "Range")          return { "Range " + pad3 (number (P)) + "%", 0.65f };

    if (name == "Min " || name == "Rng ")
        return { name + pad3 (number (P)), 0.61f };

    if (name == "None")           return { pad3 (number (P)), 0.65f };
    if (name == "Oct")            return { juce::String (n - 2), 0.65f };

    // The factor stays just under 128 so that 1.0 floors to 127 and not 128.
    if (name == "Vel")
        return { pad3 (number (std::floor ((float) (v * 127.9999)))), 0.65f };

    // Only exactly 1.0 shows 100. A value such as 0.99999999 rounds up to P = 100 in single
    // precision, and the limit holds it at 099.
    if (name == "Gate" || name == "Prob")
    {
        if (v == 1.0)
            return { "100", 0.65f };

        return { pad3 (juce::String (juce::jlimit (0, 99, (int) P))), 0.65f };
    }

    if (name == "Tie" || name == "Mute")
        return { v > 0 ? "ON" : "OFF", 0.65f };

    return { name, 0.65f };
}

BoxText formatModuleBox (const juce::String& name, double value)
{
    const auto v = sanitiseValue (value);

    if (name == "Start " || name == "Size ")
        return { name + " " + juce::String ((int) v + 1), 0.65f };

    if (name == "loopSpdHz")
    {
        const auto hz = qelutils::logInterpolate ((float) v, 0.01f, 10.0f);
        return { number (std::floor (hz * 1000.0f) * 0.001f) + "Hz", 0.65f };
    }

    if (name == "stepratemode2")
    {
        // Two straight lines meeting at x1 in the middle: 0 gives 0.1, 0.25 gives 0.55, 0.75 gives
        // 10.5 and 1 gives 20.
        const auto m = v > 0.5 ? (2.0 * v - 1.0) * 19.0 + 1.0
                     : v < 0.5 ? 2.0 * v * 0.9 + 0.1
                               : 1.0;
        return { "x" + number (std::floor (m * 100.0) * 0.01), 0.6f };
    }

    // The plain percentage, without the offset of 100 that formatRowBox subtracts: 0.5 shows "Swg
    // 050%".
    if (name == "Swing")
        return { "Swg " + pad3 (number (std::floor (v * 100.0))) + "%", 0.65f };

    return { name, 0.65f };
}
}
