// A plug-in wrapper can build and delete the processor on a host thread of its
// own while the plug-in's message thread goes on dispatching (timers of the
// processor, its engine and its parameter tree among them). Both must wait
// until the message thread is between two messages, or a timer callback runs
// into a half-built or half-destroyed processor (the thread sanitizer sees the
// building; the deletion is timed here).
#include "processor/PluginProcessor.h"
#include "../support/MessagePump.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>

TEST (ThreadsTeardown, AHostThreadBuildsAndDeletesTheProcessorOnlyBetweenTwoMessages)
{
    std::atomic<bool> deleteNow { false };
    std::atomic<bool> deleted { false };
    std::atomic<bool> hostDone { false };
    std::atomic<bool> deletedWhileAMessageRan { false };

    std::thread hostThread ([&]
    {
        auto processor = std::make_unique<Qeltrivexv2AudioProcessor>();

        // A message stands for any timer callback: it is running when the
        // host thread starts to delete.
        juce::MessageManager::callAsync ([&]
        {
            deleteNow.store (true);
            // Long enough for a deletion that did not wait for the message to end to happen here.
            juce::Thread::sleep (300);
            deletedWhileAMessageRan.store (deleted.load());
        });

        while (! deleteNow.load())
            juce::Thread::sleep (1);   // until the message above is running

        processor.reset();
        deleted.store (true);
        hostDone.store (true);
    });

    // This thread is the message thread.
    qeltest::pumpUntil ([&] { return hostDone.load(); }, 120000);

    hostThread.join();
    EXPECT_TRUE (deleted.load());
    EXPECT_FALSE (deletedWhileAMessageRan.load());
}
