/*
 * Pins down the text and the height factor that the row-box and module-box formatters give for a
 * control name and a raw value. Tables of cases pass through one helper that takes the formatter
 * as a function pointer, with thin wrappers reducing each result to its text. A final test feeds
 * both formatters non-finite and far out-of-range numbers.
 */
#include "gui/lookandfeel/NumberBoxFormat.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// One table row: the exact key, trailing spaces included, the raw control value and the whole text
// expected for it.
struct Case
{
    const char* name;
    double value;
    const char* text;
};

// Both wrappers below must keep this exact signature, since the tables reach them through a plain
// function pointer. Quotes around the name in the failure message make "Min" and "Min "
// distinguishable.
void expectTexts (juce::String (*format) (const juce::String&, double), std::initializer_list<Case> cases)
{
    for (const auto& c : cases)
        EXPECT_EQ (format (c.name, c.value), juce::String (c.text)) << '"' << c.name << "\" at " << c.value;
}

juce::String rowText (const juce::String& name, double v)    { return qelnumbox::formatRowBox (name, v).text; }
juce::String moduleText (const juce::String& name, double v) { return qelnumbox::formatModuleBox (name, v).text; }
}

TEST (NumberBoxFormat, RowBoxTextsFollowTheirKeys)
{
    // Fractions are cut, not rounded: "Goct" at 2.9 counts as 2 and reads "0 oct", and "Vel" at
    // 0.5 is 63.5, shown as "063". Yet 0.29 must give 29 although 0.29 * 100 in doubles falls just
    // below 29, so bare truncation of that product would fail. "LFO Rate" is geometric: halfway
    // between 0.01 and 20 is sqrt(0.2), about 0.447.
    expectTexts (rowText, {
        { "Start ", 0, "Start  1" }, { "Size ", 15, "Size  16" },
        { "Goct", 0, "-2 oct" }, { "Goct", 2, "0 oct" }, { "Goct", 2.9, "0 oct" }, { "Goct", 3, "+1 oct" }, { "Goct", 4, "+2 oct" },
        { "Transp", 0, "-12 st" }, { "Transp", 12, "0 st" }, { "Transp", 24, "+12 st" },
        { "Knob Range", 0, "1 oct" }, { "Knob Range", 4, "5 oct" },
        { "Swing", 0, "-100%" }, { "Swing", 1, "0%" }, { "Swing", 2, "+100%" },
        { "Gate", 0, "000" }, { "Gate", 0.01, "001" }, { "Gate", 0.5, "050" }, { "Gate", 0.999, "099" }, { "Gate", 1, "100" },
        { "Gate", 0.29, "029" },
        { "Prob", 0, "000" }, { "Prob", 0.01, "001" }, { "Prob", 0.5, "050" }, { "Prob", 0.999, "099" }, { "Prob", 1, "100" },
        { "Vel", 0, "000" }, { "Vel", 0.5, "063" }, { "Vel", 1, "127" },
        { "Tie", 0, "OFF" }, { "Tie", 0.001, "ON" }, { "Mute", 0, "OFF" }, { "Mute", 0.001, "ON" },
        { "LFO Rate", 0, "0.01Hz" }, { "LFO Rate", 0.5, "0.447Hz" }, { "LFO Rate", 1, "20Hz" },
        { "loopSpdHz", 0, "0.01Hz" }, { "loopSpdHz", 0.5, "2.5Hz" }, { "loopSpdHz", 1, "5Hz" },
        { "Smth", 0.5, "Smth 50%" }, { "Percent", 0.57, "57%" },
        { "Rnd Range", 0.05, "Range  005%" }, { "Dual Smth", 0.29, "Smth : 029%" },
        { "Reso", 0.5, "Reso : 050" }, { "Drive", 0, "Drive : 000" },
        { "Cutoff Smooth", 0.25, "Cutoff Smooth  :  025%" },
        { "Gain", 0.57, "57" }, { "Attack", 0.57, "57" }, { "Release", 0.57, "57" },
        { "Min", 0.3, "Min 030" }, { "Range", 1, "Range 100%" },
        { "Min ", 0.07, "Min 007" }, { "Rng ", 0.29, "Rng 029" },
        { "None", 0.29, "029" }, { "Oct", 0, "-2" }, { "Oct", 4, "2" },
        // names are matched exactly: case and trailing spaces count
        { "Start", 3, "Start" }, { "gate", 0.5, "gate" }, { "Whatever", 7, "Whatever" }, { "", 1, "" },
    });
}

TEST (NumberBoxFormat, RowBoxPointHeightsFollowTheirKeys)
{
    // A trailing space selects a different key here too: "Min" has 0.65 but "Min " has 0.61. A
    // name without an entry gets 0.65.
    const std::pair<const char*, float> factors[] = {
        { "Start ", 0.65f }, { "Size ", 0.65f }, { "loopSpdHz", 0.65f }, { "LFO Rate", 0.6f }, { "Smth", 0.6f },
        { "Percent", 0.65f }, { "Rnd Range", 0.86f }, { "Dual Smth", 0.65f }, { "Reso", 0.65f }, { "Drive", 0.65f },
        { "Cutoff Smooth", 0.65f }, { "Gain", 0.65f }, { "Attack", 0.65f }, { "Release", 0.65f }, { "Goct", 0.78f },
        { "Transp", 0.78f }, { "Knob Range", 0.78f }, { "Swing", 0.78f }, { "Min", 0.65f }, { "Range", 0.65f },
        { "Min ", 0.61f }, { "Rng ", 0.61f }, { "None", 0.65f }, { "Oct", 0.65f }, { "Vel", 0.65f },
        { "Gate", 0.65f }, { "Prob", 0.65f }, { "Tie", 0.65f }, { "Mute", 0.65f }, { "unknown", 0.65f },
    };

    for (const auto& [name, factor] : factors)
        EXPECT_FLOAT_EQ (qelnumbox::formatRowBox (name, 0.5).pointHeightFactor, factor) << name;
}

TEST (NumberBoxFormat, ModuleBoxTextsDifferFromTheRowBoxes)
{
    // "Swing" runs from 0 to 1 here, against 0 to 2 in the row box. "stepratemode2" follows two
    // straight segments meeting at x1: 0.25 is halfway from 0.1 to 1, giving 0.55, and 0.75 is
    // halfway from 1 to 20, giving 10.5. The last three names have row formats but come back
    // unchanged.
    expectTexts (moduleText, {
        { "Start ", 4, "Start  5" }, { "Size ", 0, "Size  1" },
        { "Swing", 0, "Swg 000%" }, { "Swing", 0.5, "Swg 050%" }, { "Swing", 1, "Swg 100%" },
        { "stepratemode2", 0, "x0.1" }, { "stepratemode2", 0.25, "x0.55" }, { "stepratemode2", 0.5, "x1" },
        { "stepratemode2", 0.75, "x10.5" }, { "stepratemode2", 1, "x20" },
        { "loopSpdHz", 0.5, "0.316Hz" },
        { "Goct", 2, "Goct" }, { "Gate", 0.5, "Gate" }, { "LFO Rate", 0.5, "LFO Rate" },
    });

    EXPECT_FLOAT_EQ (qelnumbox::formatModuleBox ("stepratemode2", 0.5).pointHeightFactor, 0.6f);
    EXPECT_FLOAT_EQ (qelnumbox::formatModuleBox ("Swing", 0.5).pointHeightFactor, 0.65f);
}

TEST (NumberBoxFormat, WildValuesGiveTextAndNeverCrash)
{
    // Converting NaN, an infinity or 1.0e300 to an integer is undefined in C++, so a formatter has
    // to deal with such values before any cast.
    const double wild[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(), 1.0e300, -1.0e300, -5.0, 1.0e7 };
    // An empty name must stay out of this list, because the row box answers it with empty text and
    // the check below would fail.
    const char* names[] = { "Start ", "Size ", "loopSpdHz", "LFO Rate", "Smth", "Percent", "Rnd Range", "Dual Smth", "Reso",
                            "Drive", "Cutoff Smooth", "Gain", "Attack", "Release", "Goct", "Transp", "Knob Range", "Swing",
                            "Min", "Range", "Min ", "Rng ", "None", "Oct", "Vel", "Gate", "Prob", "Tie", "Mute",
                            "stepratemode2" };

    for (auto v : wild)
        for (auto* name : names)
        {
            EXPECT_FALSE (qelnumbox::formatRowBox (name, v).text.isEmpty()) << name << " at " << v;
            EXPECT_FALSE (qelnumbox::formatModuleBox (name, v).text.isEmpty()) << name << " at " << v;
        }

    // non-finite reads as 0; out-of-range gates stay within their three digits
    EXPECT_EQ (rowText ("Goct", std::numeric_limits<double>::quiet_NaN()), "-2 oct");
    // Above the range the text differs from that of the top value: 1 reads "100", while 7 reads
    // "099".
    EXPECT_EQ (rowText ("Gate", 7.0), "099");
    EXPECT_EQ (rowText ("Gate", -3.0), "000");
}
