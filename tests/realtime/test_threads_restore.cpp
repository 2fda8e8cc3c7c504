// On Linux the plug-in wrappers run the plug-in's timers on a message thread
// of their own while the host saves and restores the state on its thread.
// Here a host thread repeats what a validating host does - random values for
// every parameter, save, other random values, restore, compare - while this
// thread, the plug-in's message thread, runs the parameter tree's timer (which
// copies changed parameters into the tree). Every restore must bring back the
// saved values, in the parameters and in the tree, and neither crash nor hang.
#include "processor/PluginProcessor.h"
#include "processor/StateXmlFormat.h"
#include "../support/MessagePump.h"
#include "../support/SanitizerBuild.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>

namespace
{
// Each saved state is restored several times, each time over other random
// values: the restore is where the race was, the save is the slow part.
// The thread sanitizer sees the race in the first rounds, where each takes
// many times as long.
#if QEL_UNDER_THREAD_SANITIZER
constexpr int numSaves = 3;
#else
constexpr int numSaves = 60;
#endif
constexpr int restoresPerSave = 4;

void setRandomValues (juce::AudioProcessor& processor, juce::Random& random)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());
}

// Where the restored processor differs from the saved state, one line each.
juce::StringArray differencesFromState (Qeltrivexv2AudioProcessor& processor, const juce::XmlElement& state)
{
    const auto& table = ParameterTables::shared();
    juce::StringArray differences;

    for (int i = 0; i < ParameterTables::numParameters; ++i)
    {
        const auto& id = table.ids[i];
        const auto saved = (float) state.getDoubleAttribute (id);
        const auto live = processor.normalisedParameterValue (i);
        const auto inTree = (float) (double) processor.valueTreeState->getParameterAsValue (id).getValue()
                            / table.ranges[i].end;

        if (std::abs (live - saved) > 1.0e-4f || std::abs (inTree - saved) > 1.0e-4f)
            differences.add (id + ": saved " + juce::String (saved) + ", parameter " + juce::String (live)
                             + ", tree " + juce::String (inTree));
    }

    return differences;
}
} // namespace

TEST (ThreadsRestore, EveryRestoreFromAHostThreadComesBackWholeWhileTheTreesTimerRuns)
{
    Qeltrivexv2AudioProcessor processor;

    std::atomic<bool> hostDone { false };
    int restoresRun = 0;
    juce::StringArray faults;

    std::thread host ([&]
    {
        juce::Random random (23);

        for (int save = 0; save < numSaves && faults.isEmpty(); ++save)
        {
            setRandomValues (processor, random);
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);

            const auto state = StateXmlFormat::readHostBlock (saved.getData(), (int) saved.getSize());
            if (state == nullptr)
            {
                faults.add ("save " + juce::String (save) + " does not read back");
                break;
            }

            for (int restore = 0; restore < restoresPerSave && faults.isEmpty(); ++restore, ++restoresRun)
            {
                setRandomValues (processor, random);
                processor.setStateInformation (saved.getData(), (int) saved.getSize());

                // The tree is the message thread's: compare while it is held.
                const juce::MessageManagerLock messageThreadHeld;
                for (const auto& difference : differencesFromState (processor, *state))
                    faults.add ("restore " + juce::String (restoresRun) + ": " + difference);
            }
        }

        hostDone.store (true);
    });

    // This thread is the plug-in's message thread. A restore that hangs shows
    // as a failure after the give-up time instead of a stuck test; the time
    // only ends a hang (under the address sanitizer, three tests a core beside
    // a busy loop, the 240 restores took over 300 s).
    qeltest::pumpUntil ([&] { return hostDone.load(); }, 1200000);

    ASSERT_TRUE (hostDone.load()) << "the host thread hung after " << restoresRun << " restores";
    host.join();

    EXPECT_EQ (restoresRun, numSaves * restoresPerSave);
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}
