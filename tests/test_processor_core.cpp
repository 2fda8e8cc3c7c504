#include <gtest/gtest.h>
#include "support/EngineTestAccess.h"
#include "support/MessagePump.h"
#include "processor/PluginProcessor.h"
#include "engine/QelTrivexv2_Engine_Main.h"
#include "engine/SharedScaleState.h"

#include <thread>

namespace
{
float plainValue (Qeltrivexv2AudioProcessor& p, const char* id)
{
    return p.valueTreeState->getRawParameterValue (id)->load();
}

juce::MidiBuffer controllers (std::initializer_list<std::pair<int, int>> ccs)
{
    juce::MidiBuffer b;
    int pos = 0;
    for (auto [cc, value] : ccs)
        b.addEvent (juce::MidiMessage::controllerEvent (1, cc, value), pos++);
    return b;
}

void runBlock (Qeltrivexv2AudioProcessor& p, juce::MidiBuffer& midi, int numSamples = 256)
{
    juce::AudioBuffer<float> audio (2, numSamples);
    p.processBlock (audio, midi);
}

// Fires every due deadline timer as if `ms` milliseconds had passed.
void advanceTimers (Qeltrivexv2AudioProcessor& p, int ms)
{
    p.runDueTimers (juce::Time::getMillisecondCounter() + (juce::uint32) ms);
}
} // namespace

TEST (ProcessorCore, HostFacingAnswers)
{
    Qeltrivexv2AudioProcessor p;
    EXPECT_EQ (p.getName(), juce::String ("QEL-Trivexv2"));
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_TRUE (p.producesMidi());
    EXPECT_TRUE (p.isMidiEffect());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_TRUE (p.getProgramName (0).isEmpty());

    auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 732);
    const auto& table = ParameterTables::shared();
    for (int i = 0; i < 732; ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), table.ids[i]);
        EXPECT_EQ (ranged->getName (100), table.names[i]);
        EXPECT_EQ (ranged->isAutomatable(), table.isAutomatable (i));
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), table.defaults[i]);
    }
}

TEST (ProcessorCore, ConstructionFillsStateAndSnapshotTrees)
{
    Qeltrivexv2AudioProcessor p;
    auto& state = p.valueTreeState->state;
    EXPECT_TRUE (state.hasType ("QELTRIVEXV2"));
    for (auto key : { "ui_centerpanel", "ui_modunit", "ui_bottompanel", "ui_seq1_bottompanel",
                      "ui_seq2_bottompanel", "ui_seq3_bottompanel", "scalelock", "wndwmode" })
        EXPECT_EQ ((int) state.getProperty (key, -1), 0) << key;
    EXPECT_EQ ((int) state.getProperty ("midich"), 1);

    ASSERT_EQ (p.snapshotTree.getNumChildren(), 48);
    EXPECT_TRUE (p.snapshotTree.getChild (47).hasType ("snap48"));
    const auto child = p.snapshotTree.getChild (5);
    EXPECT_EQ (child.getNumProperties(), 732);
    // A 0..4 entry with default 2 is stored normalised.
    EXPECT_DOUBLE_EQ ((double) child.getProperty ("seqrow1_stp_oct3"), 0.5);
    EXPECT_EQ (child.getPropertyName (0).toString(), juce::String ("seqrow1_onoff"));
}

TEST (ProcessorCore, SetParamByIndexWritesRealValuesWithUndo)
{
    Qeltrivexv2AudioProcessor p;
    struct Case { int index; float proportion; const char* id; float expected; };
    const Case cases[] = {
        { 699, 0.5f, "seq1set_transp", 12.0f },
        { 730, 1.0f, "snap_index", 11.0f },
        { 5, 1.0f, "seqrow1_seqsize", 15.0f },
        { 46, 0.7890625f, "seqrow1_stp_vel1", 0.7890625f },
        { 3, 0.0f, "seqrow1_seqspd", 0.0f },
    };
    for (const auto& c : cases)
    {
        p.setParamByIndex (c.index, c.proportion);
        EXPECT_EQ (plainValue (p, c.id), c.expected) << c.id;
    }

    p.undoManager.beginNewTransaction();
    p.setParamByIndex (14, 0.25f);
    EXPECT_FLOAT_EQ (plainValue (p, "seqrow1_stp_ptch1"), 0.25f);
    ASSERT_TRUE (p.undoManager.undo());
    EXPECT_FLOAT_EQ (plainValue (p, "seqrow1_stp_ptch1"), 0.0f);

    // Out-of-table indexes are refused rather than used.
    p.setParamByIndex (-1, 0.5f);
    p.setParamByIndex (732, 0.5f);
}

TEST (ProcessorCore, SetParamByIndexUnderTheTableLockDoesNotDeadlock)
{
    Qeltrivexv2AudioProcessor p;
    const juce::ScopedLock lock (p.parameterTableLock);
    // Changing the snapshot index re-enters the lock through the listener.
    p.setParamByIndex (730, 3.0f / 11.0f);
    EXPECT_EQ (plainValue (p, "snap_index"), 3.0f);
}

TEST (ProcessorCore, ControllersAreQueuedOrBoundByLearn)
{
    Qeltrivexv2AudioProcessor p;
    p.prepareToPlay (48000.0, 256);

    // A block without MIDI starts no controller timer.
    juce::MidiBuffer empty;
    runBlock (p, empty);
    EXPECT_FALSE (p.isDeadlineTimerRunning (Qeltrivexv2AudioProcessor::DeadlineTimer::controllers));

    const int pitch1 = ParameterTables::shared().indexOf ("seqrow1_stp_ptch1");
    p.midiLearnWaitingIndex = pitch1;
    p.midiLearnArmed = true;

    // The first controller binds and ends the learn; the second is queued.
    auto midi = controllers ({ { 20, 10 }, { 20, 127 } });
    runBlock (p, midi);
    EXPECT_FALSE (p.midiLearnArmed.load());
    EXPECT_EQ (p.midiCcMap[20].load(), pitch1);
    EXPECT_TRUE (p.isDeadlineTimerRunning (Qeltrivexv2AudioProcessor::DeadlineTimer::controllers));
    EXPECT_EQ (p.controllerQueue.size(), 1);

    advanceTimers (p, 10);
    EXPECT_FLOAT_EQ (plainValue (p, "seqrow1_stp_ptch1"), 1.0f);

    struct Case { int value; float proportion; };
    for (auto c : { Case { 0, 0.0f }, Case { 64, 0.503937f }, Case { 127, 1.0f } })
    {
        auto m = controllers ({ { 20, c.value } });
        runBlock (p, m);
        advanceTimers (p, 10);
        EXPECT_NEAR (plainValue (p, "seqrow1_stp_ptch1"), c.proportion, 1e-5) << c.value;
    }

    // An unlearnt controller is dropped.
    auto other = controllers ({ { 21, 100 } });
    runBlock (p, other);
    advanceTimers (p, 10);
    EXPECT_EQ (p.controllerQueue.size(), 0);
}

TEST (ProcessorCore, LearningRebindsAndOversizedControllerEndsLearn)
{
    Qeltrivexv2AudioProcessor p;
    const int idx = ParameterTables::shared().indexOf ("seqrow1_seqspd");
    p.midiCcMap[5] = idx;
    p.midiCcMap[9] = idx;

    p.midiLearnWaitingIndex = idx;
    p.midiLearnArmed = true;
    EXPECT_TRUE (p.bindControllerIfLearning (20));
    EXPECT_EQ (p.midiCcMap[5].load(), -1);
    EXPECT_EQ (p.midiCcMap[9].load(), idx);
    EXPECT_EQ (p.midiCcMap[20].load(), idx);

    p.midiLearnWaitingIndex = idx;
    p.midiLearnArmed = true;
    EXPECT_TRUE (p.bindControllerIfLearning (200));
    EXPECT_FALSE (p.midiLearnArmed.load());
    EXPECT_EQ (p.midiCcMap[20].load(), idx);
    EXPECT_FALSE (p.bindControllerIfLearning (20));
}

TEST (ProcessorCore, KeyNotesBecomeTransposeAndSnapshotChanges)
{
    Qeltrivexv2AudioProcessor p;
    p.keyboardState.noteOn (1, 72, 1.0f);
    p.keyboardState.noteOn (1, 47, 1.0f);
    p.keyboardState.noteOn (1, 50, 1.0f);
    EXPECT_TRUE (p.isDeadlineTimerRunning (Qeltrivexv2AudioProcessor::DeadlineTimer::keyNotes));
    // Nothing is applied before the 50 ms debounce.
    EXPECT_EQ (plainValue (p, "seq1set_transp"), 12.0f);

    advanceTimers (p, 60);
    EXPECT_EQ (plainValue (p, "seq1set_transp"), 12.0f);
    EXPECT_EQ (plainValue (p, "snap_index"), 11.0f);

    p.keyboardState.noteOn (1, 60, 1.0f);
    p.keyboardState.noteOn (1, 84, 1.0f);
    advanceTimers (p, 60);
    EXPECT_EQ (plainValue (p, "seq1set_transp"), 24.0f);
}

TEST (ProcessorCore, PresetNameIsMarkedOnceAfterAChange)
{
    struct Case { const char* before; const char* after; };
    for (auto c : { Case { "Lead", "Lead*" }, Case { "Le*ad", "Le*ad" }, Case { "", "*" } })
    {
        Qeltrivexv2AudioProcessor p;
        p.settings.setPresetName (juce::String (c.before));
        p.setParamByIndex (14, 0.5f);
        EXPECT_TRUE (p.isDeadlineTimerRunning (Qeltrivexv2AudioProcessor::DeadlineTimer::presetMark));
        advanceTimers (p, 400);
        EXPECT_EQ (p.settings.presetName(), juce::String (c.after));
        EXPECT_FALSE (p.isDeadlineTimerRunning (Qeltrivexv2AudioProcessor::DeadlineTimer::presetMark));
    }
}

// A host's automation off the message thread reads no clock: the change asks
// for the two timers, and the pump starts them from its own reading. A stop
// (a state loaded just after the change) drops what was asked for.
TEST (ProcessorCore, AChangeOffTheMessageThreadRestartsItsTimersFromThePump)
{
    using Timer = Qeltrivexv2AudioProcessor::DeadlineTimer;
    auto changeOnAnotherThread = [] (Qeltrivexv2AudioProcessor& p)
    {
        auto* pitch = p.valueTreeState->getParameter ("seqrow1_stp_ptch1");
        std::thread automation ([&] { pitch->setValueNotifyingHost (pitch->getValue() > 0.5f ? 0.25f : 0.75f); });
        automation.join();
    };

    Qeltrivexv2AudioProcessor p;
    p.settings.setPresetName ("Lead");
    changeOnAnotherThread (p);
    EXPECT_TRUE (p.isDeadlineTimerRunning (Timer::presetMark));
    EXPECT_TRUE (p.isDeadlineTimerRunning (Timer::undoStep));
    EXPECT_TRUE (p.hasPendingTimers());

    // Later than the real pump would run: the times count from this reading.
    const auto pumpMs = juce::Time::getMillisecondCounter() + 1000;
    p.runDueTimers (pumpMs);
    p.runDueTimers (pumpMs + 59);
    EXPECT_TRUE (p.isDeadlineTimerRunning (Timer::undoStep));
    p.runDueTimers (pumpMs + 60);
    EXPECT_FALSE (p.isDeadlineTimerRunning (Timer::undoStep));
    p.runDueTimers (pumpMs + 299);
    EXPECT_EQ (p.settings.presetName(), "Lead");
    p.runDueTimers (pumpMs + 300);
    EXPECT_EQ (p.settings.presetName(), "Lead*");
    EXPECT_FALSE (p.hasPendingTimers());

    p.settings.setPresetName ("Loaded");
    changeOnAnotherThread (p);
    p.stopDeadlineTimer (Timer::presetMark);
    EXPECT_FALSE (p.isDeadlineTimerRunning (Timer::presetMark));
    p.runDueTimers (pumpMs + 1000);
    p.runDueTimers (pumpMs + 2000);
    EXPECT_EQ (p.settings.presetName(), "Loaded");
}

TEST (ProcessorCore, ChangesDuringRestoreReachOnlyTheEngine)
{
    Qeltrivexv2AudioProcessor p;
    p.restoringState = true;
    p.setParamByIndex (14, 0.5f);
    p.restoringState = false;
    EXPECT_FALSE (p.isDeadlineTimerRunning (Qeltrivexv2AudioProcessor::DeadlineTimer::presetMark));
    EXPECT_FALSE (p.isDeadlineTimerRunning (Qeltrivexv2AudioProcessor::DeadlineTimer::undoStep));
}

TEST (ProcessorCore, BurstOfChangesIsOneUndoStep)
{
    Qeltrivexv2AudioProcessor p;
    advanceTimers (p, 100);
    p.setParamByIndex (14, 0.1f);
    p.setParamByIndex (15, 0.2f);
    advanceTimers (p, 100); // closes the step
    p.setParamByIndex (16, 0.3f);
    advanceTimers (p, 100);

    ASSERT_TRUE (p.undoManager.undo());
    EXPECT_FLOAT_EQ (plainValue (p, "seqrow1_stp_ptch3"), 0.0f);
    EXPECT_FLOAT_EQ (plainValue (p, "seqrow1_stp_ptch2"), 0.2f);
    ASSERT_TRUE (p.undoManager.undo());
    EXPECT_FLOAT_EQ (plainValue (p, "seqrow1_stp_ptch1"), 0.0f);
    EXPECT_FLOAT_EQ (plainValue (p, "seqrow1_stp_ptch2"), 0.0f);
}

TEST (ProcessorCore, BlockCallbackReplacesHostMidiAndNeedsPreparation)
{
    Qeltrivexv2AudioProcessor p;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 30, (juce::uint8) 100), 0);

    // Before prepareToPlay nothing comes out, and incoming events never pass through.
    runBlock (p, midi);
    EXPECT_TRUE (midi.isEmpty());

    p.prepareToPlay (0.0, 256); // refused
    p.prepareToPlay (48000.0, 256);
    midi.addEvent (juce::MidiMessage::noteOn (1, 30, (juce::uint8) 100), 0);
    runBlock (p, midi);
    for (const auto m : midi)
        EXPECT_FALSE (m.getMessage().isNoteOn() && m.getMessage().getNoteNumber() == 30);

    // A zero-length block still clears and returns nothing.
    juce::AudioBuffer<float> zero (2, 0);
    juce::MidiBuffer m2;
    p.processBlock (zero, m2);
    EXPECT_TRUE (m2.isEmpty());
}

TEST (ProcessorCore, EachInstanceKeepsItsOwnScaleState)
{
    Qeltrivexv2AudioProcessor a, b;
    ASSERT_NE (a.sharedScaleState.get(), b.sharedScaleState.get());
    a.setParamByIndex (ParameterTables::shared().indexOf ("nscale_root"), 5.0f / 11.0f);
    EXPECT_NE (a.sharedScaleState->rootNote.load(), b.sharedScaleState->rootNote.load());
}

TEST (ProcessorCore, SnapshotAutomationOffTheMessageThreadIsDeferred)
{
    auto automateSnapshotFromAnotherThread = [] (Qeltrivexv2AudioProcessor& p, float index)
    {
        auto* snap = p.valueTreeState->getParameter ("snap_index");
        std::thread automation ([&] { snap->setValueNotifyingHost (snap->convertTo0to1 (index)); });
        automation.join();
    };

    {
        Qeltrivexv2AudioProcessor p;
        automateSnapshotFromAnotherThread (p, 5.0f);
        // The engine follows at once; the store and recall wait for the message thread.
        EXPECT_EQ (EngineTestAccess::keySnapshotIndex (*p.engine), 5);
        EXPECT_EQ (p.currentSnapshotSlot, 0);
        EXPECT_TRUE (qeltest::pumpUntil ([&] { return p.currentSnapshotSlot == 5; })) << p.currentSnapshotSlot;
    }
    {
        // A restore that arrives before the message thread got to it wins.
        Qeltrivexv2AudioProcessor p;
        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        automateSnapshotFromAnotherThread (p, 7.0f);
        p.setStateInformation (saved.getData(), (int) saved.getSize());
        // Until the processor has nothing left for the message thread: a
        // snapshot change the restore failed to drop would be made by then.
        EXPECT_TRUE (qeltest::pumpUntil ([&] { return ! p.hasPendingTimers(); }));
        EXPECT_EQ (p.currentSnapshotSlot, 0);
        EXPECT_EQ (plainValue (p, "snap_index"), 0.0f);
    }
}

//==============================================================================
// The pump sleeps while the processor has nothing for the message thread, even
// while blocks render (a host's stopped transport), and whatever hands it work
// from the audio thread wakes it in time for the work's own deadline.
namespace
{
struct IdleProcessor
{
    IdleProcessor()
    {
        p.prepareToPlay (48000.0, 256);
        p.midiCcMap[20] = ParameterTables::shared().indexOf ("seqrow1_stp_ptch1");
        auto* transpose = p.valueTreeState->getParameter ("key_transp");
        transpose->setValueNotifyingHost (1.0f);   // key notes transpose
    }

    // A block on a thread of its own, as a host's audio thread plays it.
    void playOnAudioThread (juce::MidiBuffer midi)
    {
        std::thread audio ([&] { runBlock (p, midi); });
        audio.join();
    }

    Qeltrivexv2AudioProcessor p;
};
} // namespace

TEST (ProcessorPump, SleepsWhileIdleAndWorkFromTheAudioThreadWakesItInTime)
{
    IdleProcessor idle;
    auto& p = idle.p;
    // The undo step and preset mark of the change above run out, then nothing is left.
    ASSERT_TRUE (qeltest::pumpUntil ([&] { return ! p.isPumpRunning(); }));

    for (int block = 0; block < 20; ++block)
        idle.playOnAudioThread ({});
    ASSERT_TRUE (qeltest::pumpPosted());
    EXPECT_FALSE (p.isPumpRunning());

    struct Case
    {
        const char* what;
        juce::MidiMessage message;
        const char* id;
        float expected;
        juce::uint32 deadlineMs;
    };
    const Case cases[] = {
        { "a learnt controller", juce::MidiMessage::controllerEvent (1, 20, 127), "seqrow1_stp_ptch1", 1.0f, 3 },
        { "a transpose key", juce::MidiMessage::noteOn (1, 84, (juce::uint8) 100), "seq1set_transp", 24.0f, 50 },
    };

    for (const auto& c : cases)
    {
        // Long asleep, the first event of a block is applied no sooner than its deadline.
        ASSERT_TRUE (qeltest::pumpUntil ([&] { return ! p.isPumpRunning(); })) << c.what;
        juce::MidiBuffer midi;
        midi.addEvent (c.message, 0);
        const auto before = juce::Time::getMillisecondCounter();
        idle.playOnAudioThread (midi);

        EXPECT_TRUE (qeltest::pumpUntil ([&] { return plainValue (p, c.id) == c.expected; })) << c.what;
        EXPECT_GE (juce::Time::getMillisecondCounter() - before, c.deadlineMs) << c.what;
    }

    EXPECT_TRUE (qeltest::pumpUntil ([&] { return ! p.isPumpRunning(); }));
}

// The modulation engines publish for an editor: at most once per 40 ms tick
// while one shows their values, and the pump ticks for nobody else.
TEST (ProcessorPump, DisplayTicksOnlyWhileAViewerShowsThem)
{
    IdleProcessor idle;
    auto& p = idle.p;
    ASSERT_TRUE (qeltest::pumpUntil ([&] { return ! p.isPumpRunning(); }));

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::MidiBuffer none;
        while (! stop)
        {
            runBlock (p, none);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));   // a host's period
        }
    });

    // Rendering, with nobody to show it: no tick.
    ASSERT_TRUE (qeltest::pumpUntil ([&] { return blocks >= 20; }));
    ASSERT_TRUE (qeltest::pumpPosted());
    EXPECT_FALSE (p.isPumpRunning());

    auto& phase = p.modDisplayValues[0][0];
    const auto startSerial = p.modDisplayAtomics[0].serial.load();
    const auto startMs = juce::Time::getMillisecondCounter();
    p.addDisplayViewer();
    const double first = phase.getValue();
    EXPECT_TRUE (qeltest::pumpUntil ([&] { return (double) phase.getValue() != first; }));
    const double second = phase.getValue();
    EXPECT_TRUE (qeltest::pumpUntil ([&] { return (double) phase.getValue() != second; }));
    const auto publications = p.modDisplayAtomics[0].serial.load() - startSerial;
    EXPECT_LE (publications, (juce::Time::getMillisecondCounter() - startMs) / 40 + 2);

    p.removeDisplayViewer();
    EXPECT_TRUE (qeltest::pumpUntil ([&] { return ! p.isPumpRunning(); }));

    stop = true;
    audio.join();
}
