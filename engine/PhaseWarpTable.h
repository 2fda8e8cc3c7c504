#pragma once

#include <algorithm>

#include <atomic>
#include <cstdint>
#include <vector>

// A lookup table of a function on 0..1: N points of the function at
// 0, 1/(N-1) .. 1 followed by one guard entry that repeats the first point, so
// an interpolated reading at 1.0 never steps past the end. The clock curves
// (512 points) and every row's swing map (128 points) use it.
struct PhaseWarpTable
{
    PhaseWarpTable (int numPoints, double indexScale, bool interpolateEntries = true);

    bool interpolate = true;
    std::vector<double> table;   // numPoints + 1 entries, sized once at construction
    double scale = 0.0;          // index of the last real entry (numPoints - 1)

    int size() const noexcept { return (int) table.size(); }

    // Maps one phase through the table. The phase is clamped to 0..1 (NaN reads
    // as 0), so a bent or swung phase can never index outside the table.
    // Inline: the rows bend every sample's phase through it.
    double lookup (double phase) const noexcept
    {
        const int n = (int) table.size();
        if (n < 2)
            return n == 1 ? table[0] : 0.0;

        // A NaN fails both comparisons and reads as 0.
        phase = phase > 0.0 ? (phase < 1.0 ? phase : 1.0) : 0.0;

        const double x = phase * scale;
        int k = (int) x;
        k = std::clamp (k, 0, n - 2);

        if (! interpolate)
            return table[(size_t) k];

        const double a = table[(size_t) k];
        return a + (table[(size_t) k + 1] - a) * (x - (double) k);
    }
};

// Publishes count values into the table followed by a repeat of the first.
// When the table already has count + 1 entries it is written in place (this is
// the case for every table the engine owns, so the audio thread never
// allocates); only a table of another size is resized.
void copyDoubleArray (PhaseWarpTable& table, const double* values, int count);
void copyDoubleArray (PhaseWarpTable& table, const std::vector<double>& values);

// Replaces buffer[first] .. buffer[first + count - 1] by their images through
// the table. count <= 0 does nothing.
void curveTableLookup (const PhaseWarpTable& table, double* buffer, int first, int count) noexcept;

// A row's swing map: stretches the first step of every pair of steps to
// swingFactor step lengths and squeezes the second to 2 - swingFactor, so each
// pair still starts and ends on time.
struct SwingWarp
{
    SwingWarp();

    int stepsPerCycle = 16;
    std::atomic<double> swingFactor { 1.0 };  // written by the parameter thread
    double builtFactor = 0.0;                 // the factor the table was last built for
    double pairStart = 0.0;
    double pairMiddle = 1.0;
    double pairEnd = 2.0;
    PhaseWarpTable table { 128, 127.0, true };
    std::vector<double> work;                 // 128 entries, sized at construction

    // The swing amount s (0.2 .. 0.8) of a "seq1set_swing" value v (0 .. 2),
    // computed in single precision so that v = 1 gives exactly 0.5.
    static double amountFromParameter (float v) noexcept;

    // The factor of an amount: 1.0 (straight) at exactly 0.5, else s * 1.5 + 0.3.
    static double factorFromAmount (double s) noexcept;
};

// Rebuilds the swing map when its factor changed since the last build; does
// nothing otherwise. Writes the table in place (no allocation).
void buildSwingWarpTable (SwingWarp& warp);
