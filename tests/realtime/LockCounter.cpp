/*
 * Intercepts the pthread mutex and read-write lock calls and the semaphore waits, counts those
 * made inside a scope, and forwards each to the C library's own function. A call on an object
 * within the exempt address range goes into a separate count and leaves no stack. Unlocking and
 * posting are not intercepted, and under a sanitizer none of the wrappers are built, so the counts
 * stay zero. Set the exempt range and reset before the counting threads start, and read the
 * results after they stop.
 */
#include "LockCounter.h"
#include "RecordedStacks.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>

#include "../support/SanitizerBuild.h"

namespace
{
constexpr int numScopes = 3;

// Stops a lock taken while a stack is being recorded from being counted or recursing into the
// recorder.
thread_local bool insideHook = false;

std::array<std::atomic<long>, numScopes> lockCounts {};
std::array<std::atomic<long>, numScopes> exemptCounts {};
// A half-open range, end excluded. With both at 0 no address matches, so nothing is exempt.
std::atomic<std::uintptr_t> exemptBegin { 0 }, exemptEnd { 0 };

// Written only by threads inside a scope; the tests read it after those threads stopped.
constinit RecordedStacks stacks { 8 };

// Its callers are compiled out under a sanitizer, hence maybe_unused.
[[maybe_unused]] void noteLock (const void* object) noexcept
{
    const int scope = LockCounter::ScopedCounting::currentScope();
    if (scope == 0 || insideHook)
        return;

    insideHook = true;
    const auto address = reinterpret_cast<std::uintptr_t> (object);

    if (address >= exemptBegin.load() && address < exemptEnd.load())
    {
        exemptCounts[(size_t) scope].fetch_add (1, std::memory_order_relaxed);
    }
    else
    {
        lockCounts[(size_t) scope].fetch_add (1, std::memory_order_relaxed);
        stacks.record (scope);
    }

    insideHook = false;
}
} // namespace

#if ! QEL_UNDER_SANITIZER
// The C library's own functions, found as the next definitions after these:
// looked up before any thread counts, or on first use by a static
// initialiser that runs earlier. The dynamic linker's own locking does not
// come back through these names.
namespace
{
// Returns the cached function, looking it up on first use. Threads that race here find the same
// address and store the same value. A failed lookup leaves the slot null, so the next call tries
// again.
template <typename Function>
Function next (std::atomic<Function>& slot, const char* name) noexcept
{
    auto f = slot.load (std::memory_order_acquire);

    if (f == nullptr)
    {
        // RTLD_NEXT searches only the objects loaded after this one. An ordinary lookup could find
        // the wrapper itself, which would then call itself without end.
        f = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
        slot.store (f, std::memory_order_release);
    }

    return f;
}

using MutexLock = int (*) (pthread_mutex_t*);
using TimedMutexLock = int (*) (pthread_mutex_t*, const timespec*);
using RwLock = int (*) (pthread_rwlock_t*);
using SemaphoreWait = int (*) (sem_t*);
using TimedSemaphoreWait = int (*) (sem_t*, const timespec*);

// These slots are constant-initialised, so a lock taken by an early static initialiser finds null
// and triggers the lookup rather than reading an unset value.
std::atomic<MutexLock> mutexLock { nullptr }, mutexTrylock { nullptr };
std::atomic<TimedMutexLock> mutexTimedlock { nullptr };
std::atomic<RwLock> rwlockRdlock { nullptr }, rwlockWrlock { nullptr }, rwlockTryrdlock { nullptr }, rwlockTrywrlock { nullptr };
std::atomic<SemaphoreWait> semWait { nullptr };
std::atomic<TimedSemaphoreWait> semTimedwait { nullptr };

// Evaluated for its side effect of filling the slots during static initialisation, which keeps
// dlsym out of the first counted call. The chain stops at the first name not found; later slots
// are then filled on first use.
[[maybe_unused]] const bool nextFunctionsReady = next (mutexLock, "pthread_mutex_lock") != nullptr
                                && next (mutexTrylock, "pthread_mutex_trylock") != nullptr
                                && next (mutexTimedlock, "pthread_mutex_timedlock") != nullptr
                                && next (rwlockRdlock, "pthread_rwlock_rdlock") != nullptr
                                && next (rwlockWrlock, "pthread_rwlock_wrlock") != nullptr
                                && next (rwlockTryrdlock, "pthread_rwlock_tryrdlock") != nullptr
                                && next (rwlockTrywrlock, "pthread_rwlock_trywrlock") != nullptr
                                && next (semWait, "sem_wait") != nullptr
                                && next (semTimedwait, "sem_timedwait") != nullptr;
} // namespace

extern "C"
{
    // The hook runs before the real call, so an attempt is counted whatever its outcome: a trylock
    // that finds the mutex busy counts as much as a lock that waits.
    int pthread_mutex_lock (pthread_mutex_t* m)    { noteLock (m); return next (mutexLock, "pthread_mutex_lock") (m); }
    int pthread_mutex_trylock (pthread_mutex_t* m) { noteLock (m); return next (mutexTrylock, "pthread_mutex_trylock") (m); }

    int pthread_mutex_timedlock (pthread_mutex_t* m, const timespec* t)
    {
        noteLock (m);
        return next (mutexTimedlock, "pthread_mutex_timedlock") (m, t);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* l)    { noteLock (l); return next (rwlockRdlock, "pthread_rwlock_rdlock") (l); }
    int pthread_rwlock_wrlock (pthread_rwlock_t* l)    { noteLock (l); return next (rwlockWrlock, "pthread_rwlock_wrlock") (l); }
    int pthread_rwlock_tryrdlock (pthread_rwlock_t* l) { noteLock (l); return next (rwlockTryrdlock, "pthread_rwlock_tryrdlock") (l); }
    int pthread_rwlock_trywrlock (pthread_rwlock_t* l) { noteLock (l); return next (rwlockTrywrlock, "pthread_rwlock_trywrlock") (l); }

    // Counted even when the semaphore is available and the call returns without blocking.
    int sem_wait (sem_t* s)                            { noteLock (s); return next (semWait, "sem_wait") (s); }
    int sem_timedwait (sem_t* s, const timespec* t)    { noteLock (s); return next (semTimedwait, "sem_timedwait") (s, t); }
}
#endif

//==============================================================================
namespace LockCounter
{
// Holds a single range, so a second call replaces the first. An object at address 1000 with size
// 64 covers 1000 to 1063. Passing null sets both ends to 0 and clears the exemption. The ends are
// stored separately, so call this before any thread counts.
void exempt (const void* object, std::size_t size) noexcept
{
    const auto begin = reinterpret_cast<std::uintptr_t> (object);
    exemptBegin.store (begin);
    exemptEnd.store (object != nullptr ? begin + size : 0);
}

Counts get (Scope scope) noexcept
{
    const auto i = (size_t) scope;
    return { lockCounts[i].load(), exemptCounts[i].load() };
}

// Clears the counts and stacks but keeps the exempt range, which stays in force for the next run.
void reset() noexcept
{
    for (auto& c : lockCounts) c.store (0);
    for (auto& c : exemptCounts) c.store (0);

    stacks.clear();
}

bool countsLocks() noexcept
{
    return ! QEL_UNDER_SANITIZER;
}

std::string describeRecordedStacks()
{
    // Ordered by scope number, with index 0 standing for no scope.
    static constexpr const char* scopeNames[] = { "no scope", "the block callback", "a parameter change" };
    return stacks.describe (scopeNames);
}
} // namespace LockCounter
