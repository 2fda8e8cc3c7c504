// Every reader of text from outside, given every shape of text at its bound
// (tests/support/ReaderShapes.h makes them): the time of a reading, against a
// plain text of the same size and about as many elements, and against the
// same shape at a quarter of the size. A reader is linear over its shapes
// when every shape stays within 4x its plain text and four times the size
// within 6x the time.
//
// qel_bench_reader_shapes [--reader=NAME] [--shape=NAME] [--bytes=N]: all of
// them, or the readers and shapes whose names contain those texts; at N bytes
// instead of each reader's bound.
#include "TemporarySettingsHome.h"
#include "support/ReaderShapes.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <string>
#include <vector>

namespace
{
using readershapes::Reader;
using readershapes::Shape;

constexpr double plainRatioGoal = 4.0;
constexpr double quarterRatioGoal = 6.0;

// A reading too quick to time alone is repeated until a sample takes this long.
constexpr double shortestSampleSeconds = 0.05;

struct Timing
{
    double seconds = 0.0;
    bool took = false;
};

// The median of three samples of one reading, the processor reset before each
// reading (untimed).
Timing timeReading (readershapes::Rig& rig, Reader reader, const std::string& text)
{
    const auto input = rig.prepare (reader, text);
    Timing timing;

    auto once = [&] {
        rig.resetProcessor();
        const auto start = std::chrono::steady_clock::now();
        timing.took = rig.read (input);
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    };

    const double first = once();
    const int repeats = first >= shortestSampleSeconds ? 1 : (int) std::ceil (shortestSampleSeconds / std::max (first, 1.0e-6));

    std::vector<double> samples;
    for (int sample = 0; sample < 3; ++sample)
    {
        double total = sample == 0 && repeats == 1 ? first : 0.0;
        for (int k = sample == 0 && repeats == 1 ? 1 : 0; k < repeats; ++k)
            total += once();
        samples.push_back (total / repeats);
    }

    std::sort (samples.begin(), samples.end());
    timing.seconds = samples[1];
    return timing;
}

std::string sizeText (size_t bytes)
{
    char text[32];
    if (bytes % (1024 * 1024) == 0)
        std::snprintf (text, sizeof (text), "%zu MiB", bytes / (1024 * 1024));
    else
        std::snprintf (text, sizeof (text), "%zu KiB", bytes / 1024);
    return text;
}

std::string timeText (double seconds)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.2f ms", seconds * 1000.0);
    return text;
}

const char* outcomeText (bool took)
{
    return took ? "read" : "refused";
}

bool matches (const char* name, const std::string& filter)
{
    return filter.empty() || std::strstr (name, filter.c_str()) != nullptr;
}
} // namespace

int main (int argc, char** argv)
{
    std::string readerFilter, shapeFilter;
    size_t bytes = 0;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument.rfind ("--reader=", 0) == 0)
            readerFilter = argument.substr (9);
        else if (argument.rfind ("--shape=", 0) == 0)
            shapeFilter = argument.substr (8);
        else if (argument.rfind ("--bytes=", 0) == 0)
            bytes = (size_t) std::stoull (argument.substr (8));
        else
        {
            std::fprintf (stderr, "usage: %s [--reader=NAME] [--shape=NAME] [--bytes=N]\n", argv[0]);
            return 2;
        }
    }

    // Memory freed stays with the process, as in a host that has run a while:
    // a reading's time then grows with its own work, not with the page faults
    // of blocks the allocator would otherwise hand back and map again at some
    // sizes and not at others.
    mallopt (M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt (M_TRIM_THRESHOLD, 1024 * 1024 * 1024);

    const TemporarySettingsHome settingsHome;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    int missed = 0, measured = 0;
    std::vector<std::string> missedNames;

    {
        Qeltrivexv2AudioProcessor processor;
        const readershapes::Generator generator (processor);
        readershapes::Rig rig (processor, settingsHome.root);

        std::printf ("reader shapes: each reader given each shape at its bound (median of 3 readings), its plain text\n"
                     "(the same size, about as many elements, plain values) and the shape at a quarter of the size.\n"
                     "Goal: within %.0fx the plain text, and within %.0fx the quarter's time at four times its size.\n\n",
                     plainRatioGoal, quarterRatioGoal);
        std::printf ("%-19s %-23s %8s %-15s %11s %11s %8s %11s %9s %7s\n", "reader", "shape", "bound", "outcome (plain)",
                     "time", "plain", "x plain", "quarter", "x quarter", "goal");
        std::fflush (stdout);

        for (const auto reader : readershapes::allReaders())
        {
            if (! matches (readershapes::nameOf (reader), readerFilter))
                continue;

            const auto bound = bytes > 0 ? bytes : readershapes::boundBytes (reader);
            for (const auto shape : readershapes::allShapes())
            {
                if (! readershapes::applies (reader, shape) || ! matches (readershapes::nameOf (shape), shapeFilter))
                    continue;

                const auto atBound = timeReading (rig, reader, generator.text (reader, shape, bound));
                const auto plain = timeReading (rig, reader, generator.plainText (reader, shape, bound));
                const auto quarter = timeReading (rig, reader, generator.text (reader, shape, bound / 4));

                const double plainRatio = atBound.seconds / plain.seconds;
                const double quarterRatio = atBound.seconds / quarter.seconds;
                const bool met = plainRatio <= plainRatioGoal && quarterRatio <= quarterRatioGoal;
                ++measured;
                if (! met)
                {
                    ++missed;
                    missedNames.push_back (std::string (readershapes::nameOf (reader)) + "/" + readershapes::nameOf (shape));
                }

                const auto outcome = std::string (outcomeText (atBound.took)) + " (" + outcomeText (plain.took) + ")";
                std::printf ("%-19s %-23s %8s %-15s %11s %11s %8.2f %11s %9.2f %7s\n", readershapes::nameOf (reader),
                             readershapes::nameOf (shape), sizeText (bound).c_str(), outcome.c_str(),
                             timeText (atBound.seconds).c_str(), timeText (plain.seconds).c_str(), plainRatio,
                             timeText (quarter.seconds).c_str(), quarterRatio, met ? "met" : "MISSED");
                std::fflush (stdout);
            }
        }
    }

    if (missed == 0)
        std::printf ("\nevery shape met its goal (%d measured)\n", measured);
    else
    {
        std::printf ("\n%d of %d shapes MISSED their goal:", missed, measured);
        for (const auto& name : missedNames)
            std::printf (" %s", name.c_str());
        std::printf ("\n");
    }
    return 0;
}
