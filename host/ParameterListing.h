#pragma once
#include <juce_audio_processors/juce_audio_processors.h>

/** Parameters as the command-line host shows and sets them, through the
    generic juce::AudioProcessor parameter interface. */
namespace parameterlisting
{
    /** The shortest decimal text that reads back as the same float, without
        exponent: 0, 1, 0.7890625, 23. */
    juce::String formatShortest (float value);

    /** A normalised value of the parameter in its own units, as the shortest
        decimal text that normalises back to exactly that value. */
    juce::String formatPlainValue (const juce::AudioProcessorParameter& parameter, float normalisedValue);

    /** index<TAB>id<TAB>name<TAB>start<TAB>end<TAB>interval<TAB>default<TAB>automatable(1/0) */
    juce::String describe (int index, const juce::AudioProcessorParameter& parameter);

    /** "START to END" in the parameter's own units. */
    juce::String describeRange (const juce::AudioProcessorParameter& parameter);

    juce::String getParameterId (const juce::AudioProcessorParameter& parameter);

    /** The parameter with this ID, or nullptr. */
    juce::AudioProcessorParameter* findParameter (const juce::AudioProcessor& processor, const juce::String& id);

    /** Normalises a value given in the parameter's own units. Gives nothing
        when the value lies outside the parameter's range. */
    std::optional<float> normaliseIfInRange (const juce::AudioProcessorParameter& parameter, double plainValue);
}
