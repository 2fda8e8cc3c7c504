/*
 * Replaces the global operator new and delete and, in builds without a sanitizer, the C allocation
 * functions, so that a call first passes a counting hook and then goes on to the underlying
 * allocator. The hook reads the calling thread's scope and does nothing outside one; inside, it
 * bumps that scope's counter and records a stack. Counters and stacks are shared between threads,
 * while the scope and the re-entry flag belong to each thread. A test resets, runs code inside a
 * scope, stops those threads and then reads the results.
 */
#include "AllocationCounter.h"
#include "RecordedStacks.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>

#include "../support/SanitizerBuild.h"

#if ! QEL_UNDER_SANITIZER
// The C library's own entry points. The replacements below must forward to these, because calling
// malloc or free by name would land in the replacements again and recurse.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}
#endif

namespace
{
// One slot per Scope value, none included, so the enum value is the index: blockCallback uses slot
// 1. Slot 0 stays zero because the hooks return early for scope 0. A new enumerator needs a larger
// value here and a name in describeRecordedStacks.
constexpr int numScopes = 3;

// Per thread, so one thread busy recording does not suppress the counts of another.
thread_local bool insideHook = false;

std::array<std::atomic<long>, numScopes> allocationCounts {};
std::array<std::atomic<long>, numScopes> deallocationCounts {};

// Written only by threads inside a scope; the tests read it after those threads stopped.
constinit RecordedStacks stacks { 12 };

inline void noteAllocation() noexcept
{
    const int scope = AllocationCounter::ScopedCounting::currentScope();
    if (scope == 0 || insideHook)
        return;

    // Raised before recording: an allocation made while the stack is taken comes back through
    // these hooks on the same thread, and is then served without being counted or recorded again.
    insideHook = true;
    // Relaxed order is enough, since each counter stands alone and is read after the counting
    // threads have stopped.
    allocationCounts[(size_t) scope].fetch_add (1, std::memory_order_relaxed);
    stacks.record (scope);
    insideHook = false;
}

inline void noteDeallocation (void* p) noexcept
{
    const int scope = AllocationCounter::ScopedCounting::currentScope();
    // Deleting or freeing null releases nothing, so it is not counted.
    if (p == nullptr || scope == 0 || insideHook)
        return;

    insideHook = true;
    deallocationCounts[(size_t) scope].fetch_add (1, std::memory_order_relaxed);
    // Deallocations go into the same stack store as allocations and share its room.
    stacks.record (scope);
    insideHook = false;
}

inline void* rawAllocate (std::size_t size) noexcept
{
   #if QEL_UNDER_SANITIZER
    // A request for 0 bytes becomes 1, because malloc (0) may return null, which allocateOrThrow
    // would take for a failure.
    return std::malloc (size == 0 ? 1 : size);
   #else
    // Bypasses the malloc defined below, which would count the same operator new a second time.
    return __libc_malloc (size == 0 ? 1 : size);
   #endif
}

inline void* rawAllocateAligned (std::size_t size, std::size_t alignment) noexcept
{
    // posix_memalign rejects alignments smaller than a pointer, so on a 64-bit build an alignment
    // of 4 is raised to 8.
    if (alignment < sizeof (void*))
        alignment = sizeof (void*);
   #if QEL_UNDER_SANITIZER
    void* p = nullptr;
    return posix_memalign (&p, alignment, size == 0 ? 1 : size) == 0 ? p : nullptr;
   #else
    return __libc_memalign (alignment, size == 0 ? 1 : size);
   #endif
}

inline void rawFree (void* p) noexcept
{
   #if QEL_UNDER_SANITIZER
    std::free (p);
   #else
    __libc_free (p);
   #endif
}

void* allocateOrThrow (std::size_t size)
{
    // Counted before the attempt, so a request that then fails is included.
    noteAllocation();
    if (auto* p = rawAllocate (size))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    if (auto* p = rawAllocateAligned (size, (std::size_t) alignment))
        return p;
    throw std::bad_alloc();
}

// Shared by every form of operator delete. The size and alignment those forms receive are dropped,
// as the underlying free needs only the pointer, for aligned blocks too.
void deallocate (void* p) noexcept
{
    noteDeallocation (p);
    rawFree (p);
}
} // namespace

// The sized forms, which <new> declares only where sized deallocation is on
// (clang leaves it off by default).
#if ! defined (__cpp_sized_deallocation)
void operator delete (void*, std::size_t) noexcept;
void operator delete[] (void*, std::size_t) noexcept;
void operator delete (void*, std::size_t, std::align_val_t) noexcept;
void operator delete[] (void*, std::size_t, std::align_val_t) noexcept;
#endif

//==============================================================================
void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
// The nothrow forms skip the throwing helpers and hand a null result straight to the caller.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { noteAllocation(); return rawAllocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { noteAllocation(); return rawAllocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return rawAllocateAligned (size, (std::size_t) a);
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return rawAllocateAligned (size, (std::size_t) a);
}

void operator delete (void* p) noexcept { deallocate (p); }
void operator delete[] (void* p) noexcept { deallocate (p); }
void operator delete (void* p, std::size_t) noexcept { deallocate (p); }
void operator delete[] (void* p, std::size_t) noexcept { deallocate (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { deallocate (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { deallocate (p); }
void operator delete (void* p, std::align_val_t) noexcept { deallocate (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { deallocate (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { deallocate (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { deallocate (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { deallocate (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { deallocate (p); }

#if ! QEL_UNDER_SANITIZER
// The C allocation functions: juce::HeapBlock (behind juce::Array, MidiBuffer,
// AudioBuffer) allocates with malloc/realloc, not operator new.
extern "C"
{
    void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    // Counts as one allocation whether the block grows, shrinks or moves; the release of the old
    // block is not added to the deallocations.
    void* realloc (void* p, size_t size)
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }

    void free (void* p)
    {
        noteDeallocation (p);
        __libc_free (p);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        noteAllocation();
        // A power of two shares no bit with the number below it: 32 & 31 is 0, while 24 & 23 is 16
        // and is refused. Zero is already caught by the size test. On either error *result is left
        // untouched, though the call has been counted.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return 22; // EINVAL
        void* p = __libc_memalign (alignment, size);
        if (p == nullptr)
            return 12; // ENOMEM
        *result = p;
        return 0;
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }
}
#endif

//==============================================================================
namespace AllocationCounter
{
Counts get (Scope scope) noexcept
{
    const auto i = (size_t) scope;
    // Two separate loads, so the pair belongs together only once the counting threads have
    // stopped.
    return { allocationCounts[i].load(), deallocationCounts[i].load() };
}

// Call it while no thread is inside a scope: the counters and the stacks are cleared one after
// another, not as one step.
void reset() noexcept
{
    for (auto& c : allocationCounts) c.store (0);
    for (auto& c : deallocationCounts) c.store (0);

    stacks.clear();
}

bool countsCAllocations() noexcept
{
    // Follows the same macro that compiles the C replacements in or out, so the answer matches
    // what this build intercepts.
    return ! QEL_UNDER_SANITIZER;
}

std::string describeRecordedStacks()
{
    // Ordered by Scope value, so index 2 names automation.
    static constexpr const char* scopeNames[] = { "no scope", "the block callback", "host automation" };
    return stacks.describe (scopeNames);
}
} // namespace AllocationCounter
