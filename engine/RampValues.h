#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

// The running sums r(0) = start, r(k) = r(k - 1) + increment of a phase ramp,
// each sum rounded exactly as the processor rounds it, for any k without
// adding k times.
//
// Within one binade [2^e, 2^(e+1)) every double is a multiple of the same
// spacing u, so adding the increment adds the increment rounded to a multiple
// of u - the same amount every time (exactly half way between two multiples,
// the one with an even count of spacings, which after the first sum is again
// a fixed amount). So inside a binade r(k) is a whole number of spacings that grows
// by a fixed whole number, and only the sum that leaves the binade is added
// as such. A ramp over a block then costs a handful of stretches instead of a
// sum per sample.
template <typename Float>
class RampValues
{
public:
    // Splits the ramp of count sums into stretches. Returns false when it
    // cannot be done this way (increment not above zero and finite, start not
    // finite or negative, or too many stretches); the caller then adds sample
    // by sample.
    bool prepare (Float start, Float increment, int count) noexcept
    {
        numStretches = 0;
        total = count;

        if (! (increment > Float (0)) || ! std::isfinite (increment) || ! (start >= Float (0)) || ! std::isfinite (start)
            || count < 0)
            return false;

        Float value = start;
        int k = 0;

        while (k < count)
        {
            // The spacing of value's binade, read off its bits (a normal value
            // whose spacing is normal too; anything smaller is added as such).
            const auto biased = (int) ((std::bit_cast<Bits> (value) >> mantissaBits) & exponentMask);
            const bool wideBinade = biased > mantissaBits + 1 && biased < (int) exponentMask;
            const Float spacing = std::bit_cast<Float> ((Bits) (wideBinade ? biased - mantissaBits : 1) << mantissaBits);
            const Float perSpacing = std::bit_cast<Float> ((Bits) (wideBinade ? 2 * exponentBias + mantissaBits - biased : 1)
                                                           << mantissaBits);   // 1 / spacing, a power of two

            // Increments wider than the binade are added as such too: those
            // sums leave the binade at once anyway.
            const Float units = increment * perSpacing;

            if (! wideBinade || ! (units < wholeLimit))
            {
                if (! addSingle (k, value))
                    return false;

                value = value + increment;
                ++k;
                continue;
            }

            const auto whole = (std::int64_t) units;   // units >= 0: truncation is the floor
            const Float rest = units - (Float) whole;

            // Exactly half way the sum goes to the neighbour with an even count
            // of spacings. From an even count that is a fixed even step (the
            // whole part, or one more when it is odd); an odd count is added
            // as such once, which makes it even.
            const auto first = (std::int64_t) (value * perSpacing);
            auto step = whole;

            if (rest == Float (0.5))
            {
                if ((first & 1) != 0)
                {
                    if (! addSingle (k, value))
                        return false;

                    value = value + increment;
                    ++k;
                    continue;
                }

                step += step & 1;
            }
            else if (rest > Float (0.5))
            {
                ++step;
            }

            if (numStretches == maxStretches)
                return false;

            // Spacings from 2^(mantissaBits) (binade start) to below 2^(mantissaBits + 1);
            // an increment below half a spacing leaves the sum where it is.
            const auto room = ((std::int64_t) 1 << (mantissaBits + 1)) - 1 - first;
            const auto more = step > 0 ? room / step : (std::int64_t) count;
            const int last = (int) std::min<std::int64_t> ((std::int64_t) count, (std::int64_t) k + more);

            stretches[(size_t) numStretches++] = { k, last, first, step, spacing, false };

            if (last >= count)
                return true;

            value = valueIn (stretches[(size_t) numStretches - 1], last) + increment;
            k = last + 1;
        }

        // The last sums were added one by one: the final one too is kept.
        return addSingle (count, value);
    }

    // r(k) for 0 <= k <= count; k outside is held to that range.
    Float at (int k) const noexcept
    {
        k = k < 0 ? 0 : (k > total ? total : k);

        for (int s = 0; s < numStretches; ++s)
        {
            const auto& stretch = stretches[(size_t) s];

            if (k <= stretch.last && k >= stretch.first)
                return stretch.single ? stretch.spacing : valueIn (stretch, k);
        }

        return Float (0);   // only for k between stretches, which prepare never leaves
    }

private:
    static constexpr int mantissaBits = std::numeric_limits<Float>::digits - 1;
    static constexpr int maxStretches = 96;
    static constexpr Float wholeLimit = Float (std::int64_t (1) << mantissaBits);

    using Bits = std::conditional_t<sizeof (Float) == 8, std::uint64_t, std::uint32_t>;
    static_assert (sizeof (Bits) == sizeof (Float) && std::numeric_limits<Float>::is_iec559);
    static constexpr Bits exponentMask = (Bits) ((sizeof (Float) == 8 ? 0x7ff : 0xff));
    static constexpr int exponentBias = std::numeric_limits<Float>::max_exponent - 1;

    struct Stretch
    {
        int first = 0, last = 0;       // sums first .. last lie in this stretch
        std::int64_t firstUnits = 0;   // r(first) / spacing
        std::int64_t step = 0;         // spacings added per sum
        Float spacing = 0;             // or, for a single sum added as such, its value
        bool single = false;
    };

    // A sum that was added as such, kept as a stretch of one.
    bool addSingle (int k, Float value) noexcept
    {
        if (numStretches == maxStretches)
            return false;

        stretches[(size_t) numStretches++] = { k, k, 0, 0, value, true };
        return true;
    }

    static Float valueIn (const Stretch& s, int k) noexcept
    {
        return (Float) (s.firstUnits + (std::int64_t) (k - s.first) * s.step) * s.spacing;
    }

    std::array<Stretch, maxStretches> stretches {};
    int numStretches = 0;
    int total = 0;
};
