#pragma once

#include <juce_events/juce_events.h>

#include <optional>

// Holds the plug-in's message thread between two messages while it lives,
// when made on any other thread (on the message thread, or before there is
// one, it does nothing).
//
// On Linux the plug-in wrappers run the plug-in's timers - the parameter
// tree's among them, which writes the tree and its undo manager - on a
// message thread of their own, while the host builds, deletes, and restores
// the processor on its thread. Work that writes what those timers write takes
// this hold first. Take it before parameterTableLock, never inside it: timer
// callbacks on the message thread take that lock, so the other order
// deadlocks. Whoever calls such work from another thread must keep the
// message thread dispatching until it returns.
class ScopedMessageThreadHold
{
public:
    ScopedMessageThreadHold()
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        if (mm != nullptr && ! mm->isThisTheMessageThread())
            lock.emplace();
    }

private:
    std::optional<juce::MessageManagerLock> lock;

    JUCE_DECLARE_NON_COPYABLE (ScopedMessageThreadHold)
};
