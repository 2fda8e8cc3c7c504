// The block callback never touches the heap once it has warmed up: every
// allocation and deallocation made on the audio thread is counted while the
// processor plays with everything switched on. Neither the block callback nor
// a parameter change takes a lock but the shared scale state's, which the
// note row's transpose and scale settings take.
#include "AllocationCounter.h"
#include "AudioThreadRunner.h"
#include "LockCounter.h"
#include "StressRig.h"
#include "engine/QelTrivexv2_Engine_Main.h"
#include "engine/SharedScaleState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <tuple>

using AllocationCounter::Scope;
using AllocationCounter::ScopedCounting;

namespace
{
// The one lock the audio thread may take: the shared scale state's.
void exemptScaleStateLock (Qeltrivexv2AudioProcessor& processor)
{
    const auto& lock = processor.sharedScaleState->stateLock;
    LockCounter::exempt (&lock, sizeof (lock));
}

// Plays `blocks` blocks on the current thread, counting the callback and the
// host's automation separately, with a short pause between blocks so the
// message thread's timers get to run in between. With `unitsUnread` the
// matrix slots take only the value rows and the units do not smooth, so the
// units advance without rendering.
void playCounted (StressRig& rig, int blocks, bool unitsUnread)
{
    static const int smoothing1 = StressRig::indexOf ("mod1_smth"), smoothing2 = StressRig::indexOf ("mod2_smth");

    for (int i = 0; i < blocks; ++i)
    {
        {
            const ScopedCounting counting (Scope::automation);
            rig.betweenBlocks();

            if (unitsUnread)
            {
                for (int slot = 0; slot < 8; ++slot)
                    rig.automatePlain (ParamIndex::matrixFirst + 8 * slot, (float) (1 + slot % 2));

                rig.automatePlain (smoothing1, 0.0f);
                rig.automatePlain (smoothing2, 0.0f);
            }
        }
        {
            const ScopedCounting counting (Scope::blockCallback);
            const LockCounter::ScopedCounting countingLocks (LockCounter::Scope::blockCallback);
            rig.processBlock();
        }
        rig.afterBlock();
        // A block period, so the message thread's work interleaves with the blocks as in a host.
        std::this_thread::sleep_for (std::chrono::microseconds (300));
    }
}

// A block whose pointer goes nowhere may be dropped with its delete by an
// optimising compiler: stored here, each new and delete happens.
void* volatile escapedBlock = nullptr;
} // namespace

TEST (RealtimeAllocations, TheCounterSeesEveryKindOfHeapUse)
{
    AllocationCounter::reset();
    {
        const ScopedCounting counting (Scope::blockCallback);
        auto* single = new int (1);
        escapedBlock = single;
        delete single;
        auto* array = new double[4];
        escapedBlock = array;
        delete[] array;
        juce::String text ("a string long enough to need its own heap block");
        juce::MidiBuffer buffer;
        buffer.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    }
    const auto counted = AllocationCounter::get (Scope::blockCallback);
    // new, new[], the string; the MIDI buffer's heap block only through malloc.
    EXPECT_GE (counted.allocations, AllocationCounter::countsCAllocations() ? 4 : 3);
    EXPECT_GE (counted.deallocations, AllocationCounter::countsCAllocations() ? 4 : 3);
    EXPECT_EQ (AllocationCounter::get (Scope::automation).allocations, 0);

    // Outside a scope nothing is counted.
    AllocationCounter::reset();
    auto* outside = new int (2);
    escapedBlock = outside;
    delete outside;
    EXPECT_EQ (AllocationCounter::get (Scope::blockCallback).allocations, 0);
}

TEST (RealtimeLocks, TheCounterSeesEveryKindOfLockAndSetsTheExemptOneApart)
{
    if (! LockCounter::countsLocks())
        GTEST_SKIP() << "the sanitizer owns the lock functions";

    juce::CriticalSection exempt, other;
    std::mutex mutex;
    std::shared_mutex shared;
    LockCounter::exempt (&exempt, sizeof (exempt));
    LockCounter::reset();
    {
        const LockCounter::ScopedCounting counting (LockCounter::Scope::parameterChange);
        { const std::lock_guard<std::mutex> l (mutex); }
        { const juce::ScopedLock l (other); }
        { const juce::ScopedTryLock l (other); }
        { const std::shared_lock<std::shared_mutex> l (shared); }
        { const std::unique_lock<std::shared_mutex> l (shared); }
        { const juce::ScopedLock l (exempt); }
    }
    const auto counted = LockCounter::get (LockCounter::Scope::parameterChange);
    EXPECT_EQ (counted.locks, 5) << LockCounter::describeRecordedStacks();
    EXPECT_EQ (counted.exemptLocks, 1);
    EXPECT_EQ (LockCounter::get (LockCounter::Scope::blockCallback).locks, 0);

    // Outside a scope nothing is counted.
    LockCounter::reset();
    { const std::lock_guard<std::mutex> l (mutex); }
    EXPECT_EQ (LockCounter::get (LockCounter::Scope::parameterChange).locks, 0);
    LockCounter::exempt (nullptr, 0);
}

// Every parameter, changed on the audio thread through the processor's
// handling of a change (the path a host's automation takes: the engine, the
// deferred snapshot selection, the timers a change restarts), to its range's
// start, middle and end: only the note row's transpose, octave-range and
// scale settings take a lock, the shared scale state's.
TEST (RealtimeLocks, AParameterChangeTakesNoLockButTheScaleStates)
{
    if (! LockCounter::countsLocks())
        GTEST_SKIP() << "the sanitizer owns the lock functions";

    Qeltrivexv2AudioProcessor processor;
    StressRig rig (processor, 48000.0, 512);
    exemptScaleStateLock (processor);
    LockCounter::reset();
    LockCounter::Counts counted;

    runOnAudioThreadWhileDispatching ([&]
    {
        for (const float proportion : { 0.0f, 0.5f, 1.0f })
            for (int index = 0; index < ParameterTables::numParameters; ++index)
            {
                const float plain = proportion * processor.parameterTables.ranges[index].end;
                const LockCounter::ScopedCounting counting (LockCounter::Scope::parameterChange);
                processor.parameterChangedAt (index, plain);
            }

        counted = LockCounter::get (LockCounter::Scope::parameterChange);
    });

    EXPECT_EQ (counted.locks, 0) << LockCounter::describeRecordedStacks();
    EXPECT_GE (counted.exemptLocks, 3 * 19);   // each of the 19 at least once a round
    LockCounter::exempt (nullptr, 0);
}

// Block size; whether the units are read.
class RealtimeAllocationsAtBlockSize : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P (RealtimeAllocationsAtBlockSize, NothingIsAllocatedOnTheAudioThreadAfterWarmUp)
{
    Qeltrivexv2AudioProcessor processor;
    const int blockSize = std::get<0> (GetParam());
    const bool unitsUnread = ! std::get<1> (GetParam());
    StressRig rig (processor, 48000.0, blockSize, (juce::uint32) blockSize);

    // Two rounds of every engine of both units: the first warms up (first-use
    // growth of buffers is allowed there), the second must not allocate.
    const int round = 2 * StressRig::numEngineKinds * StressRig::blocksPerPhase;
    AllocationCounter::Counts warmUpCallback, warmUpAutomation, callback, automation;
    std::string warmUpStacks, stacks;
    int eventsOut = 0;
    const auto started = juce::Time::getMillisecondCounterHiRes();

    exemptScaleStateLock (processor);
    LockCounter::Counts locks;
    std::string lockStacks;

    runOnAudioThreadWhileDispatching ([&]
    {
        rig.makeEverythingActive();

        AllocationCounter::reset();
        LockCounter::reset();
        playCounted (rig, round, unitsUnread);
        warmUpCallback = AllocationCounter::get (Scope::blockCallback);
        warmUpAutomation = AllocationCounter::get (Scope::automation);
        warmUpStacks = AllocationCounter::describeRecordedStacks();

        AllocationCounter::reset();
        for (int i = 0; i < round; ++i)
        {
            playCounted (rig, 1, unitsUnread);
            eventsOut += rig.getLastOutputEvents();
        }
        callback = AllocationCounter::get (Scope::blockCallback);
        automation = AllocationCounter::get (Scope::automation);
        stacks = AllocationCounter::describeRecordedStacks();
        locks = LockCounter::get (LockCounter::Scope::blockCallback);
        lockStacks = LockCounter::describeRecordedStacks();
    });
    LockCounter::exempt (nullptr, 0);

    // The run really played: notes and controllers came out.
    EXPECT_GT (eventsOut, 0);

    if (std::getenv ("QEL_REALTIME_VERBOSE") != nullptr)
        std::cout << "events out " << eventsOut << ", " << (juce::Time::getMillisecondCounterHiRes() - started) << " ms; warm-up: callback " << warmUpCallback.allocations << "/" << warmUpCallback.deallocations
                  << ", automation " << warmUpAutomation.allocations << "/" << warmUpAutomation.deallocations
                  << "\n" << warmUpStacks;

    EXPECT_EQ (callback.allocations, 0) << stacks;
    EXPECT_EQ (callback.deallocations, 0) << stacks;
    EXPECT_EQ (automation.allocations, 0) << stacks;
    EXPECT_EQ (automation.deallocations, 0) << stacks;

    // Warm-up or not, no block takes a lock but the scale state's.
    EXPECT_EQ (locks.locks, 0) << lockStacks;
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, RealtimeAllocationsAtBlockSize,
                          ::testing::Combine (::testing::Values (32, 512, 2048), ::testing::Bool()));
