// Host automation from a thread of the host's own while the audio thread
// plays: every change must reach the engine, nothing may tear or crash.
#include "AudioThreadRunner.h"
#include "StressRig.h"
#include "../support/EngineTestAccess.h"

#include "engine/ModAssignState.h"
#include "engine/QelTrivexv2_Engine_Main.h"
#include "engine/modulation/ModUnitSet.h"

#include <gtest/gtest.h>

TEST (ThreadsAutomation, ChangesFromAnotherThreadWhileBlocksRunAllReachTheEngine)
{
    Qeltrivexv2AudioProcessor processor;
    StressRig rig (processor, 48000.0, 256, 11);
    std::atomic<bool> stop { false };
    std::atomic<int> changes { 0 };
    int eventsOut = 0;

    runOnAudioThreadWhileDispatching ([&]
    {
        rig.makeEverythingActive();

        // A second non-message thread writes every parameter, as a host's
        // automation or control-surface thread does, while the blocks run
        // and the rig automates on the audio thread too.
        std::thread automationThread ([&]
        {
            juce::Random random (5);
            const auto& parameters = processor.getParameters();

            while (! stop.load())
            {
                const int index = random.nextInt (ParamIndex::snapIndex);
                parameters[index]->setValueNotifyingHost (random.nextFloat());
                changes.fetch_add (1);
                if (changes.load() % 64 == 0)
                    std::this_thread::yield();
            }
        });

        // At least 600 blocks, and on until the other thread has made its
        // share of changes, however the two threads are scheduled.
        for (int i = 0; i < 600 || (changes.load() < 2000 && i < 200000); ++i)
        {
            rig.runBlock();
            eventsOut += rig.getLastOutputEvents();
        }

        stop.store (true);
        automationThread.join();

        // The last word, from the automation side: a known routing for
        // slot 1 and the unit engines.
        rig.automatePlain (ParamIndex::matrixFirst + 0, 3.0f);  // source: unit 1
        rig.automatePlain (ParamIndex::matrixFirst + 3, 2.0f);  // MIDI target
        rig.automatePlain (ParamIndex::matrixFirst + 5, 1.0f);  // mod wheel
        rig.automatePlain (ParamIndex::matrixFirst + 7, 1.0f);  // depth +100%
        rig.automatePlain (ParamIndex::mod1First, 3.0f);
        rig.automatePlain (ParamIndex::mod2First, 1.0f);
    });

    EXPECT_GE (changes.load(), 2000);
    EXPECT_GT (eventsOut, 0);

    auto& slot = EngineTestAccess::matrixSlot (*processor.engine, 0);
    EXPECT_EQ (slot.source.load(), 3);
    EXPECT_EQ (slot.targetType.load(), 2);
    EXPECT_EQ (slot.midiTarget.load(), 1);
    EXPECT_FLOAT_EQ (slot.depth.load(), 1.0f);
    EXPECT_EQ (processor.engine->getModUnits().engineIndex[0].load(), 3);
    EXPECT_EQ (processor.engine->getModUnits().engineIndex[1].load(), 1);
}
