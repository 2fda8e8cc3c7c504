/*
 * Writes parameters as text and turns plain values into normalised ones. Parameters with a range
 * are converted through it; others are treated as running from 0 to 1. The number texts come from
 * std::to_chars, which does not depend on the locale, so a listed value can be read back anywhere.
 * describe() joins the smaller helpers into one line, while findParameter() and
 * normaliseIfInRange() handle values coming in.
 */
#include "host/ParameterListing.h"
#include <charconv>
#include <cmath>

namespace parameterlisting
{
    namespace
    {
        const juce::RangedAudioParameter* asRanged (const juce::AudioProcessorParameter& p)
        {
            // Gives nullptr for a parameter without a range; the callers then fall back to 0 to 1.
            return dynamic_cast<const juce::RangedAudioParameter*> (&p);
        }

        juce::String formatFixed (double value, int decimals)
        {
            // The largest float has 39 digits before the point; with a sign, the point and 9
            // decimals that makes 50 characters, which fits.
            char buffer[64];
            const auto [end, ec] = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed, decimals);
            return ec == std::errc() ? juce::String (buffer, (size_t) (end - buffer)) : juce::String (value);
        }

        juce::String withoutNegativeZero (juce::String s)
        {
            // Rounding can leave a bare minus sign: -0.3 with no decimals is printed as "-0".
            return s == "-0" ? juce::String ("0") : s;
        }
    }

    juce::String formatShortest (float value)
    {
        // Fixed notation can be long, since tiny floats carry dozens of zeros after the point; 128
        // characters hold any finite float.
        char buffer[128];
        const auto [end, ec] = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed);
        return withoutNegativeZero (ec == std::errc() ? juce::String (buffer, (size_t) (end - buffer)) : juce::String (value));
    }

    juce::String formatPlainValue (const juce::AudioProcessorParameter& parameter, float normalisedValue)
    {
        const auto* ranged = asRanged (parameter);

        if (ranged == nullptr)
            return formatShortest (normalisedValue);

        const auto& range = ranged->getNormalisableRange();
        const auto plain = range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalisedValue));

        // A float range turns e.g. 12 of 0..23 into 12/23 and back into 12.000001:
        // print the shortest decimal that lands on the same normalised value.
        for (int decimals = 0; decimals <= 9; ++decimals)
        {
            const auto text = withoutNegativeZero (formatFixed ((double) plain, decimals));
            const auto candidate = (float) text.getDoubleValue();

            // The comparison is exact on purpose: a tolerance could give a text that sets a
            // slightly different value. For 12/23 in 0..23, "12" already matches with no decimals
            // and the loop ends there.
            if (range.convertTo0to1 (candidate) == normalisedValue)
                return text;
        }

        // Reached when no text of up to 9 decimals matches, for instance for a normalised value of
        // 1.2: it was limited to 1 for the conversion but is compared unlimited.
        return formatShortest (plain);
    }

    juce::String getParameterId (const juce::AudioProcessorParameter& parameter)
    {
        if (const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&parameter))
            return withId->paramID;

        // Parameters without an ID all give an empty string, so findParameter() with an empty ID
        // would return the first of them.
        return {};
    }

    static juce::NormalisableRange<float> rangeOf (const juce::AudioProcessorParameter& parameter)
    {
        if (const auto* ranged = asRanged (parameter))
            return ranged->getNormalisableRange();

        // A default-constructed range runs from 0 to 1 with interval 0.
        return {};
    }

    juce::String describeRange (const juce::AudioProcessorParameter& parameter)
    {
        const auto range = rangeOf (parameter);
        return formatShortest (range.start) + " to " + formatShortest (range.end);
    }

    juce::String describe (int index, const juce::AudioProcessorParameter& parameter)
    {
        const auto range = rangeOf (parameter);
        const auto start = range.start, end = range.end, interval = range.interval;

        juce::StringArray fields;
        fields.add (juce::String (index));
        fields.add (getParameterId (parameter));
        // The limit is set high so that the name is not cut short.
        fields.add (parameter.getName (1 << 20));
        fields.add (formatShortest (start));
        fields.add (formatShortest (end));
        fields.add (formatShortest (interval));
        fields.add (formatPlainValue (parameter, parameter.getDefaultValue()));
        fields.add (parameter.isAutomatable() ? "1" : "0");
        return fields.joinIntoString ("\t");
    }

    juce::AudioProcessorParameter* findParameter (const juce::AudioProcessor& processor, const juce::String& id)
    {
        for (auto* p : processor.getParameters())
            if (getParameterId (*p) == id)
                return p;

        return nullptr;
    }

    std::optional<float> normaliseIfInRange (const juce::AudioProcessorParameter& parameter, double plainValue)
    {
        // Narrowed before the comparison because the limits are floats. As a double, 0.1 is
        // slightly below the float 0.1 and would be refused at a range that starts there.
        const auto value = (float) plainValue;

        if (const auto* ranged = asRanged (parameter))
        {
            const auto& range = ranged->getNormalisableRange();

            if (value < range.start || value > range.end)
                return std::nullopt;

            return ranged->convertTo0to1 (value);
        }

        if (value < 0.0f || value > 1.0f)
            return std::nullopt;

        return value;
    }
}
