#pragma once
#include <juce_core/juce_core.h>
#include <optional>
#include <vector>

/** The command line of qel-trivexv2-render, checked for form and range.
    Whether a parameter ID exists, and whether files can be read, is checked later. */
struct RenderOptions
{
    struct ParameterSetting
    {
        juce::String id;
        double value = 0.0;
        juce::String text;      // "ID=VALUE" as given, for messages
    };

    bool listParameters = false;
    bool print = false;
    std::vector<ParameterSetting> settings;
    juce::String stateFile, saveStateFile, midiInFile, outFile;
    double bpm = 120.0;
    int sigNumerator = 4, sigDenominator = 4;
    double sampleRate = 48000.0;
    int blockSize = 512;
    double bars = 4.0;
    double startPpq = 0.0;
    bool loop = false;
    double loopStart = 0.0, loopEnd = 0.0;

    double getBarLengthPpq() const { return sigNumerator * 4.0 / sigDenominator; }
    double getSamplesPerQuarterNote() const { return sampleRate * 60.0 / bpm; }
    int64_t getRenderLengthSamples() const;
};

struct RenderOptionsParseResult
{
    RenderOptions options;
    juce::String error;   // empty when the command line is good
};

/** Parses the arguments after the program name. */
RenderOptionsParseResult parseRenderOptions (const juce::StringArray& args);

// "ID=VALUE" of --set: the setting, or why the text is refused.
struct ParameterSettingParse
{
    std::optional<RenderOptions::ParameterSetting> setting;
    juce::String why;
};

ParameterSettingParse parseParameterSetting (const juce::String& value);

// Empty when args[i] is one of optionsWithValue and a value (not an option,
// not empty) follows it; otherwise the message that refuses the command line.
juce::String optionValueError (const juce::StringArray& args, int i, const juce::StringArray& optionsWithValue);

/** Strict number reading: the whole text must be a finite decimal number. */
std::optional<double> parseFiniteNumber (const juce::String& text);
std::optional<int> parseWholeNumber (const juce::String& text);
