#pragma once

#include "../support/MessagePump.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <thread>

// Runs `body` on a thread of its own - the host's audio thread - while the
// calling thread, the message thread, keeps dispatching messages (timers,
// asynchronous updates, parameter-tree flushes) until the body has returned.
template <typename Body>
void runOnAudioThreadWhileDispatching (Body&& body)
{
    std::atomic<bool> finished { false };

    std::thread audioThread ([&]
    {
        body();
        finished.store (true);
    });

    while (! qeltest::pumpUntil ([&] { return finished.load(); }, 60000))
        ;   // as long as the body takes

    audioThread.join();

    // Whatever the last blocks posted to the message thread.
    qeltest::pumpPosted();
}

// A thread that runs `body (stopFlag)` until it is told to stop; the
// destructor stops and joins it, so a failed assertion cannot leave it running.
class StoppableThread
{
public:
    template <typename Body>
    explicit StoppableThread (Body&& body)
        : thread ([this, b = std::forward<Body> (body)]() mutable { b (stopFlag); })
    {
    }

    ~StoppableThread() { stopAndJoin(); }

    void stopAndJoin()
    {
        stopFlag.store (true);
        if (thread.joinable())
            thread.join();
    }

private:
    std::atomic<bool> stopFlag { false };
    std::thread thread;
};
