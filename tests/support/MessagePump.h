#pragma once

// Running the message loop in tests: until what a test waits for holds, not
// for a guessed time, so a loaded machine is slower but never wrong.

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace qeltest
{
// Runs the message loop until `done` holds or `timeoutMs` have passed.
// Returns whether `done` held.
template <typename Predicate>
bool pumpUntil (Predicate&& done, int timeoutMs = 5000)
{
    // A zero-length run delivers one waiting message, or sleeps a millisecond
    // when there is none: the condition is checked after every message, and a
    // marker that has arrived ends the wait at once.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    return done();
}

// Delivers what has been posted to the message thread so far (async updates,
// Value notifications, callAsync), and what that posts in turn a few levels
// deep: posts a marker behind them and runs the loop until it arrives, then
// again. The queue is delivered in order, so everything before a marker has
// arrived with it. Timers are not awaited: wait for what they do instead.
inline bool pumpPosted (int rounds = 4, int timeoutMs = 5000)
{
    for (int round = 0; round < rounds; ++round)
    {
        auto arrived = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([arrived] { *arrived = true; });
        if (! pumpUntil ([&] { return arrived->load(); }, timeoutMs))
            return false;
    }
    return true;
}

// Runs the message loop for a fixed time: only where nothing can be awaited,
// with the reason at the call.
inline void pumpFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace qeltest
