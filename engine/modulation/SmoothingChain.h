#pragma once

#include "engine/ValueGuards.h"
#include "engine/modulation/QelModEng_Base.h"

#include <algorithm>
#include <bit>
#include <cstdint>

// One unit's smoothing filter over a block, after the glide its engine handed
// over where it did (the glide's input is then the channel, its output limited
// to 0..1 the filter's input). Each is one chain of four dependent operations
// per sample, so a block costs the chain's latency per sample.
//
// A step is a function of the input and the states alone: once a step leaves
// every state as it was to the bit, each following sample with the same input
// (to the bit) gives the same output and leaves the states as they are again.
// Such runs - a held input the filters have settled on - are filled instead of
// filtered, which gives the very same values.
//
// The channel's guards against what is not a number are part of the step, off
// the chain: the filter's input (a glide's input goes in as it is, its output
// always is a number) and what it writes out, where a NaN or infinity gives 0.
template <bool withGlide>
struct SmoothingChain
{
    float coefficient = 0.0f, state = 0.0f;
    float glideCoefficient = 0.0f, glideState = 0.0f, glideOutput = 0.0f;

    // The sample's output; x is the channel's sample as the engine wrote it.
    float step (float x) noexcept
    {
        if constexpr (withGlide)
        {
            x = QelModEng_Base::limitedToUnit (QelModEng_Base::onePoleStep (x, glideState, glideCoefficient));
            glideOutput = x;
        }
        else
        {
            x = qelguard::zeroIfNonFinite (x);
        }

        return qelguard::zeroIfNonFinite (QelModEng_Base::onePoleStep (x, state, coefficient));
    }

    static bool sameBits (float a, float b) noexcept { return std::bit_cast<uint32_t> (a) == std::bit_cast<uint32_t> (b); }

    // Whether the states are what they were before the last step, to the bit.
    bool settledSince (const SmoothingChain& before) const noexcept
    {
        if constexpr (withGlide)
            return sameBits (state, before.state) && sameBits (glideState, before.glideState);
        else
            return sameBits (state, before.state);
    }
};

// How many samples from c[0] on (at most n) hold x, to the bit.
inline int heldRunLength (const float* c, int n, float x) noexcept
{
    const auto bits = std::bit_cast<uint32_t> (x);
    int k = 0;

    while (k < n && std::bit_cast<uint32_t> (c[k]) == bits)
        ++k;

    return k;
}

// One chain over c[0..n), in place.
template <bool withGlide>
void smoothOne (SmoothingChain<withGlide>& chainToRun, float* c, int n) noexcept
{
    // A local copy: the stores to c cannot touch its states, which stay in registers.
    auto chain = chainToRun;
    int i = 0;

    while (i < n)
    {
        const float x = c[i];
        const auto before = chain;
        const float y = chain.step (x);
        c[i++] = y;

        if (chain.settledSince (before))
        {
            const int run = heldRunLength (c + i, n - i, x);
            std::fill (c + i, c + i + run, y);
            i += run;
        }
    }

    chainToRun = chain;
}

// smoothOne on a copy: the caller's chain never has its address taken, so
// its states stay in registers instead of going through memory every sample.
template <bool withGlide>
[[nodiscard]] SmoothingChain<withGlide> runAlone (SmoothingChain<withGlide> chain, float* c, int n) noexcept
{
    smoothOne (chain, c, n);
    return chain;
}

// Two units' chains side by side, which costs no more than one. Where one
// settles on a held input, its run is filled and the other runs alone meanwhile.
template <bool glide1, bool glide2>
void smoothBoth (SmoothingChain<glide1>& chainToRun1, SmoothingChain<glide2>& chainToRun2, float* c1, float* c2, int n) noexcept
{
    auto chain1 = chainToRun1;
    auto chain2 = chainToRun2;
    int i = 0;

    while (i < n)
    {
        const float x1 = c1[i], x2 = c2[i];
        const auto before1 = chain1;
        const auto before2 = chain2;
        const float y1 = chain1.step (x1);
        const float y2 = chain2.step (x2);
        c1[i] = y1;
        c2[i] = y2;
        ++i;

        if (chain1.settledSince (before1))
        {
            const int run = heldRunLength (c1 + i, n - i, x1);
            std::fill (c1 + i, c1 + i + run, y1);
            chain2 = runAlone (chain2, c2 + i, run);
            i += run;
        }
        else if (chain2.settledSince (before2))
        {
            const int run = heldRunLength (c2 + i, n - i, x2);
            std::fill (c2 + i, c2 + i + run, y2);
            chain1 = runAlone (chain1, c1 + i, run);
            i += run;
        }
    }

    chainToRun1 = chain1;
    chainToRun2 = chain2;
}
