// The host saves its project from a thread of its own while the message
// thread changes snapshots and the audio thread plays: every saved state must
// be whole - its live step values are the values of the snapshot it names.
#include "AudioThreadRunner.h"
#include "StressRig.h"

#include "engine/QelTrivexv2_Engine_Main.h"
#include "processor/StateXmlFormat.h"

#include <gtest/gtest.h>

namespace
{
// One continuous step parameter per step of each row carries a mark of the slot.
std::vector<int> markedParameters()
{
    std::vector<int> indexes;
    for (auto* family : { "seqrow1_stp_vel", "seqrow2_stp_val", "seqrow3_stp_val" })
        for (int step = 1; step <= 16; ++step)
            indexes.push_back (ParameterTables::shared().indexOf (juce::String (family) + juce::String (step)));
    return indexes;
}

float markFor (int slot, int k)
{
    return 0.05f + 0.9f * (float) ((slot * 48 + k) % 1009) / 1009.0f;
}

std::unique_ptr<juce::XmlElement> stateFromBlock (const juce::MemoryBlock& block)
{
    return StateXmlFormat::readHostBlock (block.getData(), (int) block.getSize());
}
} // namespace

TEST (ThreadsState, SavingWhileSnapshotsChangeAlwaysGivesAWholeState)
{
    Qeltrivexv2AudioProcessor processor;
    const auto marked = markedParameters();

    // Every slot gets its own marks: the stored slots in the tree, the current
    // one (slot 0) in the parameters.
    for (int slot = 1; slot < QelParamBase::numSnapshotSlots; ++slot)
    {
        auto child = processor.snapshotTree.getChild (slot);
        for (size_t k = 0; k < marked.size(); ++k)
            child.setProperty (ParameterTables::shared().ids[marked[k]], (double) markFor (slot, (int) k), nullptr);
    }
    for (size_t k = 0; k < marked.size(); ++k)
        processor.setParamByIndex (marked[k], markFor (0, (int) k));

    // Only the snapshot changes move the marked values: no automation, and no
    // controllers, which move them once an earlier test of this program has
    // learnt bindings in its settings.
    StressRig rig (processor, 48000.0, 256, 3);
    rig.setRandomAutomation (false);
    rig.setRandomControllers (false);
    rig.setSnapshotKeys (false);
    std::vector<juce::MemoryBlock> saved;

    {
        // The audio thread plays and the host's thread saves, both while this
        // thread - the message thread - walks through the snapshots.
        StoppableThread audioThread ([&] (std::atomic<bool>& stop)
        {
            rig.makeEverythingActive();
            while (! stop.load())
                rig.runBlock();
        });

        StoppableThread saveThread ([&] (std::atomic<bool>& stop)
        {
            while (! stop.load())
            {
                juce::MemoryBlock block;
                processor.getStateInformation (block);
                saved.push_back (std::move (block));
            }
        });

        juce::Random random (9);
        for (int change = 0; change < 36; ++change)
        {
            if (change % 12 == 11)
                processor.setParamByIndex (ParamIndex::snapBank, (float) random.nextInt (4) / 3.0f);
            else
                processor.setParamByIndex (ParamIndex::snapIndex, (float) random.nextInt (12) / 11.0f);
            // Paced, so the saves and blocks interleave with the changes.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        // Saves go on while the message thread's timers fire after the last
        // change (the preset name gets its modified mark then). The rig's own
        // automation would keep restarting that timer, so the playing stops first.
        audioThread.stopAndJoin();
        EXPECT_TRUE (qeltest::pumpUntil ([&] { return ! processor.hasPendingTimers(); }));
        qeltest::pumpPosted();

        saveThread.stopAndJoin();
    }

    ASSERT_FALSE (saved.empty());
    int checked = 0;

    for (const auto& block : saved)
    {
        const auto state = stateFromBlock (block);
        ASSERT_NE (state, nullptr);

        const int index = juce::roundToInt (state->getDoubleAttribute ("snap_index") * 11.0);
        const int bank = juce::roundToInt (state->getDoubleAttribute ("snap_bank") * 3.0);
        const int slot = index + 12 * bank;
        const auto* snapshots = state->getFirstChildElement();
        ASSERT_NE (snapshots, nullptr);
        const auto* current = snapshots->getChildElement (slot);
        ASSERT_NE (current, nullptr);

        for (size_t k = 0; k < marked.size(); ++k)
        {
            const auto& id = ParameterTables::shared().ids[marked[k]];
            const double live = state->getDoubleAttribute (id);
            ASSERT_NEAR (live, markFor (slot, (int) k), 1.0e-4) << "saved state " << checked << " names slot " << slot
                                                                 << " but holds other live values (" << id << ")";
            ASSERT_NEAR (current->getDoubleAttribute (id), live, 1.0e-4) << id;
        }
        ++checked;
    }

    EXPECT_GT (checked, 0);
    EXPECT_TRUE (processor.settings.presetName().endsWithChar ('*'));
}

// An audio thread running far faster than real time (an offline render) with
// key notes in every few blocks: the message thread's echo of the keys to the
// keyboard state takes what was queued when its tick began and returns.
TEST (ThreadsState, KeyEchoReturnsWhileTheAudioThreadOutpacesIt)
{
    Qeltrivexv2AudioProcessor processor;
    StressRig rig (processor, 48000.0, 32, 5);
    rig.setRandomAutomation (false);

    // The audio thread gives up after a while on its own, so an echo that
    // cannot return while it runs shows as a long tick instead of a hang.
    StoppableThread audioThread ([&] (std::atomic<bool>& stop)
    {
        rig.makeEverythingActive();
        const auto giveUp = juce::Time::getMillisecondCounter() + 10000;
        while (! stop.load() && juce::Time::getMillisecondCounter() < giveUp)
            rig.runBlock();
    });

    double longestMs = 0.0;

    for (int tick = 0; tick < 20; ++tick)
    {
        juce::Thread::sleep (5);   // the message thread's tick period, while the audio thread races
        const auto start = juce::Time::getMillisecondCounterHiRes();
        processor.engine->publishToMessageThread();
        longestMs = juce::jmax (longestMs, juce::Time::getMillisecondCounterHiRes() - start);
    }

    audioThread.stopAndJoin();
    EXPECT_LT (longestMs, 2000.0);
}
