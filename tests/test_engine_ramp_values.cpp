#include <gtest/gtest.h>

#include "engine/RampValues.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

namespace
{
    // Every sum of the ramp read through the stretches must be the sum added
    // one by one, bit for bit. Returns false when prepare declined.
    template <typename Float>
    bool matchesAddedSums (Float start, Float increment, int count)
    {
        RampValues<Float> ramp;
        if (! ramp.prepare (start, increment, count))
            return false;

        Float value = start;
        for (int k = 0; k <= count; ++k)
        {
            if (ramp.at (k) != value)
            {
                ADD_FAILURE() << "start " << start << " increment " << increment << " sum " << k << ": "
                              << ramp.at (k) << " instead of " << value;
                return true;
            }
            value = value + increment;
        }
        return true;
    }
}

TEST (RampValues, EverySumIsTheSumAddedOneByOne)
{
    juce::Random random (20261213);
    int prepared = 0;

    for (int trial = 0; trial < 3000; ++trial)
    {
        // Increments from 1e-9 to 1e-2, starts anywhere in 0..1 (and exactly 0).
        // Short increments (few bits) land exactly half way between spacings often.
        const double increment = trial % 3 == 0 ? std::ldexp ((double) (1 + 2 * random.nextInt (500)), -(18 + random.nextInt (22)))
                                                : std::pow (10.0, -9.0 + 7.0 * random.nextDouble());
        const double start = trial % 10 == 0 ? 0.0 : random.nextDouble();
        const int count = 1 + random.nextInt (4096);

        prepared += matchesAddedSums<double> (start, increment, count) ? 1 : 0;
        prepared += matchesAddedSums<float> ((float) start, (float) increment, count) ? 1 : 0;
    }

    EXPECT_EQ (prepared, 6000);
}

TEST (RampValues, EdgesAndRefusals)
{
    // Increments that carry the sum across many binades, and wide ones.
    EXPECT_TRUE (matchesAddedSums<double> (1.0e-300, 1.0e-3, 3000));
    EXPECT_TRUE (matchesAddedSums<double> (0.75, 0.9, 50));
    EXPECT_TRUE (matchesAddedSums<float> (0.0f, 1.0e-7f, 5000));

    // An increment exactly half a spacing above a multiple: the rounding
    // goes to the even neighbour and alternates from sum to sum.
    const double spacing = std::ldexp (1.0, -53);   // binade 0.5 .. 1
    EXPECT_TRUE (matchesAddedSums<double> (0.5, 1000.5 * spacing, 100));
    EXPECT_TRUE (matchesAddedSums<float> (0.5f, 1000.5f * std::ldexp (1.0f, -24), 100));
    EXPECT_TRUE (matchesAddedSums<double> (0.5 + spacing, 1001.5 * spacing, 100));

    RampValues<double> ramp;

    // Increments lost in the rounding leave the sums standing.
    EXPECT_TRUE (matchesAddedSums<float> (0.75f, 1.0e-9f, 300));

    // Nothing to add, or nothing sensible.
    EXPECT_FALSE (ramp.prepare (0.5, 0.0, 10));
    EXPECT_FALSE (ramp.prepare (std::nan (""), 1.0e-5, 10));
    EXPECT_FALSE (ramp.prepare (-0.5, 1.0e-5, 10));
    EXPECT_FALSE (ramp.prepare (0.5, std::numeric_limits<double>::infinity(), 10));
}
