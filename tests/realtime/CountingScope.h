#pragma once

// Marks the calling thread as inside one of a counter's scopes for the
// lifetime of the object, restoring the scope it was in before. Each Scope
// enumeration has a thread's scope of its own, so one thread can be inside an
// allocation scope and a lock scope at once. Reading it allocates nothing: the
// counters' hooks ask it on every call.
template <typename Scope>
class CountingScope
{
public:
    explicit CountingScope (Scope scope) noexcept : previous (current)
    {
        current = (int) scope;
    }

    ~CountingScope() noexcept
    {
        current = previous;
    }

    CountingScope (const CountingScope&) = delete;
    CountingScope& operator= (const CountingScope&) = delete;

    // The calling thread's scope as a number; 0 outside every scope.
    static int currentScope() noexcept { return current; }

private:
    static inline thread_local int current = 0;
    int previous;
};
