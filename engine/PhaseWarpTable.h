#pragma once

#include <algorithm>
#include <array>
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
        return lookupOr (phase, [] (int, int) noexcept { return true; }, [] (int, int) noexcept { return 0.0; });
    }

    // lookup() of a table whose entries are filled on first use: the entries
    // first .. last that the reading needs are read only when known (first,
    // last) says they hold their values; otherwise the reading is
    // missing (first, last), which fills them and reads again.
    template <typename Known, typename Missing>
    double lookupOr (double phase, Known&& known, Missing&& missing) const noexcept
    {
        const int n = (int) table.size();
        if (n < 2)
        {
            if (n == 0)
                return 0.0;
            return known (0, 0) ? table[0] : missing (0, 0);
        }

        // A NaN fails both comparisons and reads as 0.
        phase = phase > 0.0 ? (phase < 1.0 ? phase : 1.0) : 0.0;

        const double x = phase * scale;
        int k = (int) x;
        k = std::clamp (k, 0, n - 2);

        if (! interpolate)
            return known (k, k) ? table[(size_t) k] : missing (k, k);

        if (! known (k, k + 1))
            return missing (k, k + 1);

        const double a = table[(size_t) k];
        return a + (table[(size_t) k + 1] - a) * (x - (double) k);
    }
};

// Which entries of a table hold their value, for tables whose points are
// computed the first time a reading needs them: a change of the table's
// parameters then only clears these flags instead of computing every point,
// and a block computes just the handful it reads.
template <int NumEntries>
struct KnownEntries
{
    std::array<std::uint8_t, (size_t) NumEntries> flags {};

    bool has (int first, int last) const noexcept { return (flags[(size_t) first] & flags[(size_t) last]) != 0; }
    bool has (int i) const noexcept               { return flags[(size_t) i] != 0; }
    void add (int i) noexcept                     { flags[(size_t) i] = 1; }
    void forgetAll() noexcept                     { flags.fill (0); }
    void setAll() noexcept                        { flags.fill (1); }

    // Calls compute (i) for every entry of first .. last not known yet.
    template <typename Compute>
    void fillMissing (int first, int last, Compute&& compute) const noexcept
    {
        for (int i = first; i <= last; ++i)
            if (! has (i))
                compute (i);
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
//
// buildSwingWarpTable() only takes the factor in; each point of the map is
// computed the first time a reading needs it, with the expression of a full
// build, so every reading is exactly what a fully built table gives. Readings
// (lookup, getTable) belong to the thread that builds: the row's audio thread.
struct SwingWarp
{
    static constexpr int numPoints = 128;

    SwingWarp();

    int stepsPerCycle = 16;
    std::atomic<double> swingFactor { 1.0 };  // written by the parameter thread
    double builtFactor = 0.0;                 // the factor the table was last built for
    double pairStart = 0.0;
    double pairMiddle = 1.0;
    double pairEnd = 2.0;

    // The map's points and the guard entry; an entry is valid once `known`
    // has it (getTable() fills them all).
    mutable PhaseWarpTable table { numPoints, 127.0, true };
    mutable KnownEntries<numPoints + 1> known;

    // What the last build took in (the factor held inside the pair, the steps
    // and the pair's bounds).
    double builtSwing = 1.0;
    int builtSteps = 16;
    int builtPairs = 8;
    double builtStart = 0.0, builtMiddle = 1.0, builtEnd = 2.0;

    // Maps one phase through the swing map (PhaseWarpTable::lookup), computing
    // the points it reads when they are not known yet.
    double lookup (double phase) const noexcept
    {
        return table.lookupOr (phase,
                               [this] (int first, int last) noexcept { return known.has (first, last); },
                               [this, phase] (int first, int last) noexcept { return lookupMissing (phase, first, last); });
    }

    // The whole table, every point computed (tests).
    const PhaseWarpTable& getTable() const noexcept;

    // The swing amount s (0.2 .. 0.8) of a swing parameter value v (0 .. 2),
    // computed in single precision so that v = 1 gives exactly 0.5.
    static double amountFromParameter (float v) noexcept;

    // The factor of an amount: 1.0 (straight) at exactly 0.5, else s * 1.5 + 0.3.
    static double factorFromAmount (double s) noexcept;

private:
    void computePoint (int index) const noexcept;
    // Out of line: keeps the inline reading small.
    [[gnu::noinline]] double lookupMissing (double phase, int first, int last) const noexcept;
};

// Takes a new factor in when it changed since the last build (the points are
// then computed on demand); does nothing otherwise. Never allocates.
void buildSwingWarpTable (SwingWarp& warp);
