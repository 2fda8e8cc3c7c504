#pragma once

#include "CountingScope.h"

#include <cstddef>
#include <string>

// Counts the locks a thread takes while it is inside a counting scope. The
// program that links LockCounter.cpp replaces the pthread mutex, read-write
// lock and semaphore waits (std::mutex and juce::CriticalSection lock through
// pthread_mutex_lock), in builds without a sanitizer, which owns them. One
// object's locks can be exempt: they are counted apart.
namespace LockCounter
{
    enum class Scope { none = 0, blockCallback = 1, parameterChange = 2 };

    struct Counts
    {
        long locks = 0;         // every lock taken but the exempt object's
        long exemptLocks = 0;   // the exempt object's
    };

    // Marks the calling thread as inside a scope for the lifetime of the object.
    using ScopedCounting = CountingScope<Scope>;

    // A lock whose mutex lies within [object, object + size) is counted as
    // exempt; nullptr exempts nothing.
    void exempt (const void* object, std::size_t size) noexcept;

    Counts get (Scope scope) noexcept;
    void reset() noexcept;

    // Whether locks are counted at all (not under a sanitizer).
    bool countsLocks() noexcept;

    // The distinct call stacks of the first counted locks (not the exempt
    // ones) since the last reset, symbolised; empty when none was counted.
    std::string describeRecordedStacks();
}
