/*
 * Turns command-line arguments into RenderOptions or a message about the first one refused.
 * parseRenderOptions() walks the list and calls readOption(), which tries the flags, checks that a
 * value follows and passes it to the reader from the valueOptions table. A reader stores its value
 * only after its own checks pass. combinedOptionsError() runs last, since its limits depend on
 * several options at once.
 */
#include "host/RenderOptions.h"
#include <algorithm>
#include <charconv>
#include <cmath>

namespace
{
    // The readers' messages spell these limits out as text, so a change here needs the same change
    // there.
    constexpr double minBpm = 1.0, maxBpm = 999.0;
    constexpr double minSampleRate = 8000.0, maxSampleRate = 768000.0;
    constexpr int maxBlockSize = 65536;
    constexpr double maxAbsPpq = 1.0e6;
    constexpr double maxRenderSeconds = 24.0 * 3600.0;

    juce::String quoted (const juce::String& s) { return "'" + s + "'"; }
}

// The whole text has to be a number: "1.5" is accepted, while "1,5", "12abc" and " 3" are refused.
// from_chars ignores the locale, so the decimal sign is a point on every system.
std::optional<double> parseFiniteNumber (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    const auto* first = utf8.data();
    const auto* last = first + utf8.size();

    // from_chars takes no leading plus, so one is skipped: "+5" reads as 5. For "+-5" or a lone
    // "+" it stays in place and the next test refuses the text.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-')
        ++first;

    // Keeps out "inf" and "nan", which from_chars would accept. "-inf" gets past this test and is
    // caught by isfinite() below.
    if (first == last || (*first != '-' && *first != '.' && ! (*first >= '0' && *first <= '9')))
        return std::nullopt;

    double value = 0.0;
    const auto [end, ec] = std::from_chars (first, last, value, std::chars_format::general);

    if (ec != std::errc() || end != last || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

// Works like parseFiniteNumber() for an int: "4.0" stops at the point and is refused, and
// 2147483648 is reported as out of range.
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

// The order matters: the option must be known before its value is looked at, and the next argument
// must exist before it is read.
juce::String optionValueError (const juce::StringArray& args, int i, const juce::StringArray& optionsWithValue)
{
    const auto& option = args[i];

    if (! optionsWithValue.contains (option))
        return option.startsWith ("-") ? "unknown option " + quoted (option)
                                       : "unexpected argument " + quoted (option) + " (options start with --)";

    // Only a double dash counts as the next option, so "--start-ppq -4" works with a negative
    // value while "--bars --out" is refused.
    if (i + 1 >= args.size() || args[i + 1].startsWith ("--"))
        return option + " needs a value";

    // An empty value is most likely a script's unset variable: refused, so
    // that it does not quietly mean "not given".
    if (args[i + 1].isEmpty())
        return option + " '': the value is empty";

    return {};
}

ParameterSettingParse parseParameterSetting (const juce::String& value)
{
    // Splits at the first '=', so "gain = 0.5" gives the ID "gain" and the number 0.5, and a
    // second '=' spoils the number. Without any '=', eq is -1; the pieces cut here are then not
    // used.
    const auto eq = value.indexOfChar ('=');
    const auto id = value.substring (0, eq).trim();
    const auto number = value.substring (eq + 1).trim();

    if (eq < 0)                  return { std::nullopt, "expected ID=VALUE" };
    if (id.isEmpty())            return { std::nullopt, "missing parameter ID before '='" };
    // The untrimmed text is kept with the setting, so that later messages can quote what the user
    // typed.
    if (auto v = parseFiniteNumber (number))
        return { RenderOptions::ParameterSetting { id, *v, value }, {} };
    return { std::nullopt, "the value is not a number" };
}

int64_t RenderOptions::getRenderLengthSamples() const
{
    // With 4 bars of 4 quarter notes and 24000 samples per quarter note this gives 384000. The
    // product must fit into 64 bits, which combinedOptionsError() makes sure of by testing the
    // duration first.
    return (int64_t) std::llround (bars * getBarLengthPpq() * getSamplesPerQuarterNote());
}

namespace
{
    // Each option that takes a value reads it into the options; it returns why
    // the value is refused, or nothing.
    using ValueReader = juce::String (*) (const juce::String& value, RenderOptions& o);

    juce::String readSetting (const juce::String& value, RenderOptions& o)
    {
        auto read = parseParameterSetting (value);

        if (! read.setting)
            return read.why;

        // Appends, so --set can be given many times; the other options overwrite, and their last
        // value counts.
        o.settings.push_back (*read.setting);
        return {};
    }

    juce::String readBpm (const juce::String& value, RenderOptions& o)
    {
        const auto v = parseFiniteNumber (value);
        if (! v)                                 return "not a number";
        if (*v < minBpm || *v > maxBpm)          return "tempo must be between 1 and 999";
        o.bpm = *v;
        return {};
    }

    juce::String readSignature (const juce::String& value, RenderOptions& o)
    {
        // Requiring slash > 0 covers both a missing slash (-1) and an empty numerator (0), and
        // both end in the same message.
        const auto slash = value.indexOfChar ('/');
        const auto n = slash > 0 ? parseWholeNumber (value.substring (0, slash)) : std::nullopt;
        const auto d = slash > 0 ? parseWholeNumber (value.substring (slash + 1)) : std::nullopt;

        if (! n || ! d)                                          return "expected N/D, e.g. 4/4";
        if (*n < 1 || *n > 64)                                   return "the numerator must be 1 to 64";
        // d & (d - 1) clears the lowest set bit, so it is 0 only for a power of two: 8 & 7 is 0,
        // but 6 & 5 is 4.
        if (*d < 1 || *d > 64 || (*d & (*d - 1)) != 0)           return "the denominator must be 1, 2, 4, 8, 16, 32 or 64";
        o.sigNumerator = *n;
        o.sigDenominator = *d;
        return {};
    }

    juce::String readSampleRate (const juce::String& value, RenderOptions& o)
    {
        const auto v = parseFiniteNumber (value);
        if (! v)                                                return "not a number";
        if (*v < minSampleRate || *v > maxSampleRate)           return "the sample rate must be between 8000 and 768000";
        o.sampleRate = *v;
        return {};
    }

    juce::String readBlockSize (const juce::String& value, RenderOptions& o)
    {
        const auto v = parseWholeNumber (value);
        if (! v)                                      return "not a whole number";
        if (*v < 1 || *v > maxBlockSize)              return "the block size must be 1 to 65536";
        o.blockSize = *v;
        return {};
    }

    juce::String readBars (const juce::String& value, RenderOptions& o)
    {
        const auto v = parseFiniteNumber (value);
        if (! v)                 return "not a number";
        // There is no upper limit here, since the duration also depends on tempo and time
        // signature, which may come later on the command line.
        if (*v <= 0.0)           return "the length must be greater than 0";
        o.bars = *v;
        return {};
    }

    juce::String readStartPpq (const juce::String& value, RenderOptions& o)
    {
        const auto v = parseFiniteNumber (value);
        if (! v)                             return "not a number";
        if (std::abs (*v) > maxAbsPpq)       return "the position must be within -1000000 to 1000000 quarter notes";
        o.startPpq = *v;
        return {};
    }

    juce::String readLoop (const juce::String& value, RenderOptions& o)
    {
        // A negative start works, as in "-4:8"; a leading colon means that the start is missing.
        const auto colon = value.indexOfChar (':');
        const auto a = colon > 0 ? parseFiniteNumber (value.substring (0, colon)) : std::nullopt;
        const auto b = colon > 0 ? parseFiniteNumber (value.substring (colon + 1)) : std::nullopt;

        if (! a || ! b)                                                  return "expected A:B in quarter notes, e.g. 0:8";
        if (std::abs (*a) > maxAbsPpq || std::abs (*b) > maxAbsPpq)      return "the loop must be within -1000000 to 1000000 quarter notes";
        // The later test for a loop shorter than one sample relies on a positive length.
        if (*b <= *a)                                                    return "the loop end must be after its start";
        o.loop = true;
        o.loopStart = *a;
        o.loopEnd = *b;
        return {};
    }

    // The member to fill is a template argument, so each file option gets a plain function that
    // fits ValueReader. The path itself is not checked here; renderinputs::readFiles() does that.
    template <juce::String RenderOptions::* file>
    juce::String readFileName (const juce::String& value, RenderOptions& o)
    {
        o.*file = value;
        return {};
    }

    // Pairs an option name with its reader. A new option with a value needs just a row in the
    // table below, as both the list of known names and the lookup come from it.
    struct ValueOption
    {
        const char* name;
        ValueReader read;
    };

    const ValueOption valueOptions[] {
        { "--set",          readSetting },
        { "--state",        readFileName<&RenderOptions::stateFile> },
        { "--save-state",   readFileName<&RenderOptions::saveStateFile> },
        { "--bpm",          readBpm },
        { "--sig",          readSignature },
        { "--sample-rate",  readSampleRate },
        { "--block",        readBlockSize },
        { "--bars",         readBars },
        { "--start-ppq",    readStartPpq },
        { "--loop",         readLoop },
        { "--midi-in",      readFileName<&RenderOptions::midiInFile> },
        { "--out",          readFileName<&RenderOptions::outFile> },
    };

    // The flag is a pointer to a bool member, so one loop can set whichever flag matches.
    struct FlagOption
    {
        const char* name;
        bool RenderOptions::* flag;
    };

    const FlagOption flagOptions[] {
        { "--list-parameters", &RenderOptions::listParameters },
        { "--print",           &RenderOptions::print },
    };

    // Checks that depend on several options.
    juce::String combinedOptionsError (const RenderOptions& o)
    {
        // Has to come before getRenderLengthSamples(), because a huge bar count would not fit its
        // integer result. 4 bars of 4 quarter notes at 120 bpm come to 16 * 60 / 120 = 8 seconds.
        if (o.bars * o.getBarLengthPpq() * 60.0 / o.bpm > maxRenderSeconds)
            return "--bars: the render would be longer than 24 hours";
        // The length is rounded: 0.096 samples become 0 and are refused, while 0.6 would become 1
        // and pass.
        if (o.getRenderLengthSamples() < 1)
            return "--bars: the render would be shorter than one sample";
        if (o.loop && (o.loopEnd - o.loopStart) * o.getSamplesPerQuarterNote() < 1.0)
            return "--loop: the loop is shorter than one sample";
        return {};
    }

    // Reads the option at args[i] and its value, if it takes one; moves i past
    // what it read. Returns why the command line is refused, or nothing.
    juce::String readOption (const juce::StringArray& args, int& i, RenderOptions& o)
    {
        const auto& option = args[i];

        // Flags go first because they take no value; i stays on the flag, and the caller's loop
        // steps past it.
        for (const auto& flag : flagOptions)
        {
            if (option == flag.name)
            {
                o.*(flag.flag) = true;
                return {};
            }
        }

        // Built from the table on the first call and kept for later ones.
        static const juce::StringArray optionsWithValue = []
        {
            juce::StringArray names;
            for (const auto& v : valueOptions)
                names.add (v.name);
            return names;
        }();

        // Once this passes, a next argument exists and the option is in valueOptions, so the read
        // and the search below cannot miss.
        if (auto error = optionValueError (args, i, optionsWithValue); error.isNotEmpty())
            return error;

        // Leaves i on the value, so the caller's own ++i goes on to the next option.
        const auto value = args[++i];
        const auto* entry = std::find_if (std::begin (valueOptions), std::end (valueOptions),
                                          [&] (const ValueOption& v) { return option == v.name; });

        if (const auto why = entry->read (value, o); why.isNotEmpty())
            return option + " " + quoted (value) + ": " + why;

        return {};
    }
}

RenderOptionsParseResult parseRenderOptions (const juce::StringArray& args)
{
    RenderOptionsParseResult result;

    // Stops at the first error. The options read up to then stay in the result, so they count only
    // when error is empty.
    for (int i = 0; i < args.size() && result.error.isEmpty(); ++i)
        result.error = readOption (args, i, result.options);

    if (result.error.isEmpty())
        result.error = combinedOptionsError (result.options);

    return result;
}
