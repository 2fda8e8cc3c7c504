#include "host/RenderOptions.h"
#include <charconv>
#include <cmath>

namespace
{
    constexpr double minBpm = 1.0, maxBpm = 999.0;
    constexpr double minSampleRate = 8000.0, maxSampleRate = 768000.0;
    constexpr int maxBlockSize = 65536;
    constexpr double maxAbsPpq = 1.0e6;
    constexpr double maxRenderSeconds = 24.0 * 3600.0;

    juce::String quoted (const juce::String& s) { return "'" + s + "'"; }
}

std::optional<double> parseFiniteNumber (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    const auto* first = utf8.data();
    const auto* last = first + utf8.size();

    if (first != last && *first == '+' && last - first > 1 && first[1] != '-')
        ++first;

    if (first == last || (*first != '-' && *first != '.' && ! (*first >= '0' && *first <= '9')))
        return std::nullopt;

    double value = 0.0;
    const auto [end, ec] = std::from_chars (first, last, value, std::chars_format::general);

    if (ec != std::errc() || end != last || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

std::optional<int> parseWholeNumber (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    const auto* first = utf8.data();
    const auto* last = first + utf8.size();

    if (first != last && *first == '+' && last - first > 1 && first[1] != '-')
        ++first;

    int value = 0;
    const auto [end, ec] = std::from_chars (first, last, value);

    if (first == last || ec != std::errc() || end != last)
        return std::nullopt;

    return value;
}

juce::String optionValueError (const juce::StringArray& args, int i, const juce::StringArray& optionsWithValue)
{
    const auto& option = args[i];

    if (! optionsWithValue.contains (option))
        return option.startsWith ("-") ? "unknown option " + quoted (option)
                                       : "unexpected argument " + quoted (option) + " (options start with --)";

    if (i + 1 >= args.size() || args[i + 1].startsWith ("--"))
        return option + " needs a value";

    return {};
}

ParameterSettingParse parseParameterSetting (const juce::String& value)
{
    const auto eq = value.indexOfChar ('=');
    const auto id = value.substring (0, eq).trim();
    const auto number = value.substring (eq + 1).trim();

    if (eq < 0)                  return { std::nullopt, "expected ID=VALUE" };
    if (id.isEmpty())            return { std::nullopt, "missing parameter ID before '='" };
    if (auto v = parseFiniteNumber (number))
        return { RenderOptions::ParameterSetting { id, *v, value }, {} };
    return { std::nullopt, "the value is not a number" };
}

int64_t RenderOptions::getRenderLengthSamples() const
{
    return (int64_t) std::llround (bars * getBarLengthPpq() * getSamplesPerQuarterNote());
}

RenderOptionsParseResult parseRenderOptions (const juce::StringArray& args)
{
    RenderOptionsParseResult result;
    auto& o = result.options;
    auto& error = result.error;

    for (int i = 0; i < args.size() && error.isEmpty(); ++i)
    {
        const auto& option = args[i];

        if (option == "--list-parameters") { o.listParameters = true; continue; }
        if (option == "--print")           { o.print = true; continue; }

        static const juce::StringArray optionsWithValue { "--set", "--state", "--save-state", "--bpm", "--sig",
                                                          "--sample-rate", "--block", "--bars", "--start-ppq",
                                                          "--loop", "--midi-in", "--out" };

        error = optionValueError (args, i, optionsWithValue);
        if (error.isNotEmpty())
            break;

        const auto value = args[++i];
        const auto bad = [&] (const juce::String& why) { error = option + " " + quoted (value) + ": " + why; };

        if (option == "--set")
        {
            auto read = parseParameterSetting (value);
            if (read.setting)
                o.settings.push_back (*read.setting);
            else
                bad (read.why);
        }
        else if (option == "--state")       o.stateFile = value;
        else if (option == "--save-state")  o.saveStateFile = value;
        else if (option == "--midi-in")     o.midiInFile = value;
        else if (option == "--out")         o.outFile = value;
        else if (option == "--bpm")
        {
            const auto v = parseFiniteNumber (value);
            if (! v)                                 bad ("not a number");
            else if (*v < minBpm || *v > maxBpm)     bad ("tempo must be between 1 and 999");
            else                                     o.bpm = *v;
        }
        else if (option == "--sig")
        {
            const auto slash = value.indexOfChar ('/');
            const auto n = slash > 0 ? parseWholeNumber (value.substring (0, slash)) : std::nullopt;
            const auto d = slash > 0 ? parseWholeNumber (value.substring (slash + 1)) : std::nullopt;

            if (! n || ! d)                                          bad ("expected N/D, e.g. 4/4");
            else if (*n < 1 || *n > 64)                              bad ("the numerator must be 1 to 64");
            else if (*d < 1 || *d > 64 || (*d & (*d - 1)) != 0)      bad ("the denominator must be 1, 2, 4, 8, 16, 32 or 64");
            else                                                     { o.sigNumerator = *n; o.sigDenominator = *d; }
        }
        else if (option == "--sample-rate")
        {
            const auto v = parseFiniteNumber (value);
            if (! v)                                                bad ("not a number");
            else if (*v < minSampleRate || *v > maxSampleRate)      bad ("the sample rate must be between 8000 and 768000");
            else                                                    o.sampleRate = *v;
        }
        else if (option == "--block")
        {
            const auto v = parseWholeNumber (value);
            if (! v)                                      bad ("not a whole number");
            else if (*v < 1 || *v > maxBlockSize)         bad ("the block size must be 1 to 65536");
            else                                          o.blockSize = *v;
        }
        else if (option == "--bars")
        {
            const auto v = parseFiniteNumber (value);
            if (! v)                 bad ("not a number");
            else if (*v <= 0.0)      bad ("the length must be greater than 0");
            else                     o.bars = *v;
        }
        else if (option == "--start-ppq")
        {
            const auto v = parseFiniteNumber (value);
            if (! v)                             bad ("not a number");
            else if (std::abs (*v) > maxAbsPpq)  bad ("the position must be within -1000000 to 1000000 quarter notes");
            else                                 o.startPpq = *v;
        }
        else if (option == "--loop")
        {
            const auto colon = value.indexOfChar (':');
            const auto a = colon > 0 ? parseFiniteNumber (value.substring (0, colon)) : std::nullopt;
            const auto b = colon > 0 ? parseFiniteNumber (value.substring (colon + 1)) : std::nullopt;

            if (! a || ! b)                                                bad ("expected A:B in quarter notes, e.g. 0:8");
            else if (std::abs (*a) > maxAbsPpq || std::abs (*b) > maxAbsPpq) bad ("the loop must be within -1000000 to 1000000 quarter notes");
            else if (*b <= *a)                                             bad ("the loop end must be after its start");
            else                                                           { o.loop = true; o.loopStart = *a; o.loopEnd = *b; }
        }
    }

    if (error.isEmpty())
    {
        // Checks that depend on several options.
        if (o.bars * o.getBarLengthPpq() * 60.0 / o.bpm > maxRenderSeconds)
            error = "--bars: the render would be longer than 24 hours";
        else if (o.getRenderLengthSamples() < 1)
            error = "--bars: the render would be shorter than one sample";
        else if (o.loop && (o.loopEnd - o.loopStart) * o.getSamplesPerQuarterNote() < 1.0)
            error = "--loop: the loop is shorter than one sample";
    }

    return result;
}
