// MIDI learn while playing: the message thread arms the learn, the audio
// thread binds the next controller in the middle of playing blocks, and the
// learnt controller then moves its parameter.
#include "AudioThreadRunner.h"
#include "StressRig.h"

#include <gtest/gtest.h>

#include <chrono>

namespace
{
// Dispatches messages until the condition holds, or a minute has passed,
// which only ends a hang.
template <typename Condition>
bool dispatchUntil (Condition condition)
{
    return qeltest::pumpUntil (condition, 60000);
}
} // namespace

TEST (ThreadsMidiLearn, LearningWhilePlayingBindsTheNextControllerAndItDrivesTheParameter)
{
    Qeltrivexv2AudioProcessor processor;
    StressRig rig (processor, 48000.0, 128, 21);
    // Random automation and snapshot keys would write other values over the
    // learnt parameter.
    rig.setRandomAutomation (false);
    rig.setRandomControllers (false);
    rig.setSnapshotKeys (false);

    std::atomic<int> controllerToSend { -1 }, controllerValue { 0 };

    StoppableThread audioThread ([&] (std::atomic<bool>& stop)
    {
        rig.makeEverythingActive();

        while (! stop.load())
        {
            rig.betweenBlocks();

            if (const int cc = controllerToSend.exchange (-1); cc >= 0)
                rig.getMidi().addEvent (juce::MidiMessage::controllerEvent (1, cc, controllerValue.load()), 0);

            rig.processBlock();
            rig.afterBlock();
            // A block period, so the message thread's learn and echo interleave with the blocks.
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    const auto& learnable = QelMidiLearnHandler::midiLearnableIds();

    // Hands one controller message to the audio thread and waits until a
    // block has taken it.
    auto sendController = [&] (int controller, int value)
    {
        controllerValue.store (value);
        controllerToSend.store (controller);
        return dispatchUntil ([&] { return controllerToSend.load() < 0; });
    };

    for (int round = 0; round < 12; ++round)
    {
        const int tableIndex = ParameterTables::shared().indexOf (learnable[(round * 37) % learnable.size()]);
        const int controller = 20 + round;

        processor.armMidiLearn (tableIndex);
        ASSERT_TRUE (processor.midiLearnArmed.load());

        // The next controller is learnt, not applied.
        ASSERT_TRUE (sendController (controller, 64));
        ASSERT_TRUE (dispatchUntil ([&] { return ! processor.midiLearnArmed.load(); })) << "round " << round;
        EXPECT_EQ (processor.parameterIndexForController (controller), tableIndex);

        // The learnt controller now drives the parameter to its bottom and its top.
        ASSERT_TRUE (sendController (controller, 0));
        ASSERT_TRUE (dispatchUntil ([&] { return processor.normalisedParameterValue (tableIndex) < 0.01f; }))
            << "round " << round << ", parameter " << ParameterTables::shared().ids[tableIndex];
        ASSERT_TRUE (sendController (controller, 127));
        ASSERT_TRUE (dispatchUntil ([&] { return processor.normalisedParameterValue (tableIndex) > 0.99f; }))
            << "round " << round << ", parameter " << ParameterTables::shared().ids[tableIndex];
    }

    audioThread.stopAndJoin();
    qeltest::pumpPosted();   // what the last blocks posted, before the processor goes
}
