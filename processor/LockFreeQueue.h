#pragma once

#include <juce_core/juce_core.h>
#include <array>

// Bounded single-producer/single-consumer queue for the audio -> message thread
// hand-over. A full queue drops the newest entry instead of blocking or growing.
template <typename T, int Capacity>
class LockFreeQueue
{
public:
    bool push (const T& item) noexcept
    {
        int start1, size1, start2, size2;
        fifo.prepareToWrite (1, start1, size1, start2, size2);
        if (size1 + size2 < 1)
            return false;
        items[(size_t) (size1 > 0 ? start1 : start2)] = item;
        fifo.finishedWrite (1);
        return true;
    }

    bool pop (T& item) noexcept
    {
        int start1, size1, start2, size2;
        fifo.prepareToRead (1, start1, size1, start2, size2);
        if (size1 + size2 < 1)
            return false;
        item = items[(size_t) (size1 > 0 ? start1 : start2)];
        fifo.finishedRead (1);
        return true;
    }

    void clear() noexcept { fifo.reset(); }
    int size() const noexcept { return fifo.getNumReady(); }

private:
    juce::AbstractFifo fifo { Capacity + 1 };
    std::array<T, (size_t) Capacity + 1> items {};
};
