#pragma once

#include "CountingScope.h"

#include <cstddef>
#include <string>

// Counts heap allocations and deallocations made on a thread while it is
// inside a counting scope. The program that links AllocationCounter.cpp
// replaces the global operator new/delete (every form) and, in builds without
// a sanitizer, the C allocation functions, so JUCE's own heap blocks are seen
// as well.
namespace AllocationCounter
{
    enum class Scope { none = 0, blockCallback = 1, automation = 2 };

    struct Counts
    {
        long allocations = 0;
        long deallocations = 0;
    };

    // Marks the calling thread as inside a scope for the lifetime of the object.
    using ScopedCounting = CountingScope<Scope>;

    Counts get (Scope scope) noexcept;
    void reset() noexcept;

    // Whether the C allocation functions are counted too (not under a sanitizer,
    // which owns them).
    bool countsCAllocations() noexcept;

    // The distinct call stacks of the first counted allocations since the last
    // reset, symbolised; empty when nothing was counted.
    std::string describeRecordedStacks();
}
