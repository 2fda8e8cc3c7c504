#pragma once

#include <array>
#include <atomic>
#include <span>
#include <string>

// The distinct call stacks a counter met first, each with the scope it was met
// in and how often. Recording takes no heap memory and no lock but a spin flag
// of its own, since it runs inside the allocation and lock hooks; describing
// allocates, and runs after the recording threads stopped.
class RecordedStacks
{
public:
    static constexpr int maxCapacity = 12;

    // Keeps at most `maxStacks` stacks (no more than maxCapacity); later new ones are dropped.
    constexpr explicit RecordedStacks (int maxStacks) noexcept
        : capacity (maxStacks < maxCapacity ? maxStacks : maxCapacity) {}

    RecordedStacks (const RecordedStacks&) = delete;
    RecordedStacks& operator= (const RecordedStacks&) = delete;

    // Notes the calling thread's stack as met in the given scope.
    void record (int scope) noexcept;

    void clear() noexcept;

    // The stacks symbolised, each headed by how often it was met and the name of
    // its scope (scopeNames[scope]); empty when none was recorded.
    std::string describe (std::span<const char* const> scopeNames) const;

private:
    static constexpr int maxFrames = 24;

    struct Stack
    {
        std::array<void*, maxFrames> frames {};
        int numFrames = 0;
        int scope = 0;
        long hits = 0;
    };

    const int capacity;
    std::array<Stack, maxCapacity> stacks {};
    std::atomic<int> numStacks { 0 };
    std::atomic<bool> writing { false };
};
