#include "support/MessagePump.h"
#include "support/PersistenceSupport.h"

#include <thread>

namespace
{
struct MidiLearnTest : ::testing::Test
{
    ScopedSettingsFolders folders;
    Qeltrivexv2AudioProcessor p;

    const int vel3 = paramIndex ("seqrow1_stp_vel3");
    const int gate5 = paramIndex ("seqrow1_stp_gate5");

    void SetUp() override { p.prepareToPlay (48000.0, 512); }

    // One block with the given controller messages (channel, controller, value).
    void block (std::initializer_list<std::array<int, 3>> controllers)
    {
        juce::AudioBuffer<float> audio (2, 64);
        juce::MidiBuffer midi;
        int position = 0;
        for (auto& c : controllers)
            midi.addEvent (juce::MidiMessage::controllerEvent (c[0], c[1], c[2]), position++);
        p.processBlock (audio, midi);
    }

    // Lets the processor's controller timer fire (3 ms after the block).
    void drainControllers() { p.runDueTimers (juce::Time::getMillisecondCounter() + 10); }
};

std::vector<std::pair<juce::String, bool>> menuItems (const juce::PopupMenu& menu)
{
    std::vector<std::pair<juce::String, bool>> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.push_back ({ it.getItem().isSeparator ? juce::String ("--") : it.getItem().text, it.getItem().isEnabled });
    return items;
}

// One block of 64 samples that brings a single message in.
void runBlockWith (Qeltrivexv2AudioProcessor& p, const juce::MidiMessage& message)
{
    juce::AudioBuffer<float> audio (0, 64);
    juce::MidiBuffer midi;
    midi.addEvent (message, 0);
    p.processBlock (audio, midi);
}
} // namespace

TEST (MidiLearnableSet, HoldsTheSeq1StepAndRowControlsOnly)
{
    const auto& ids = QelMidiLearnHandler::midiLearnableIds();
    ASSERT_EQ (ids.size(), 118);
    EXPECT_EQ (ids[0], "seqrow1_stp_ptch1");
    EXPECT_EQ (ids[6], "seqrow1_stp_mute1");
    EXPECT_EQ (ids[7], "seqrow1_stp_ptch2");
    EXPECT_EQ (ids[111], "seqrow1_stp_mute16");
    EXPECT_EQ (ids[112], "seqrow1_onoff");
    EXPECT_EQ (ids[117], "seqrow1_seqsize");

    int learnable = 0;
    for (int i = 0; i < ParameterTables::numParameters; ++i)
        learnable += QelMidiLearnHandler::isLearnableIndex (i) ? 1 : 0;
    EXPECT_EQ (learnable, 118);
    for (const char* id : { "seqrow1_stp_lock1", "seqrow1_rndrng", "seqrow2_stp_val1", "snap_index", "mod1_engine" })
        EXPECT_EQ (QelMidiLearnHandler::learnableIndexOf (id), -1) << id;
}

TEST (MidiLearnableSet, AControlIsFoundByItsOwnOrItsParentsComponentId)
{
    juce::Component parent, child, lockButton, seq2Knob;
    parent.setComponentID ("seqrow1_stp_ptch2");
    parent.addAndMakeVisible (child);
    child.setComponentID ("knob-face");
    lockButton.setComponentID ("seqrow1_stp_lock1");
    seq2Knob.setComponentID ("seqrow2_stp_val1");

    EXPECT_EQ (QelMidiLearnHandler::learnableIndexForComponent (&parent), paramIndex ("seqrow1_stp_ptch2"));
    EXPECT_EQ (QelMidiLearnHandler::learnableIndexForComponent (&child), paramIndex ("seqrow1_stp_ptch2"));
    EXPECT_EQ (QelMidiLearnHandler::learnableIndexForComponent (&lockButton), -1);
    EXPECT_EQ (QelMidiLearnHandler::learnableIndexForComponent (&seq2Knob), -1);
    EXPECT_EQ (QelMidiLearnHandler::learnableIndexForComponent (nullptr), -1);
}

TEST_F (MidiLearnTest, ArmedLearnBindsTheFirstControllerWhichThenMovesTheParameter)
{
    p.handleMidiLearnMenuResult (vel3, QelMidiLearnHandler::menuLearn);
    ASSERT_TRUE (p.midiLearnArmed.load());
    EXPECT_TRUE (p.isMidiLearnTimerRunning());
    EXPECT_EQ (p.midiLearnTimerInterval(), 5000);

    const float before = normalisedValue (p, vel3);
    block ({ { 3, 7, 100 } });
    drainControllers();

    EXPECT_FALSE (p.midiLearnArmed.load());
    EXPECT_EQ (p.parameterIndexForController (7), vel3);
    EXPECT_EQ (normalisedValue (p, vel3), before) << "the bound message itself moves nothing";
    EXPECT_EQ (menuItems (p.buildMidiLearnMenu (vel3)),
               (std::vector<std::pair<juce::String, bool>> { { "Midi Learn", true }, { "Midi UnLearn", true },
                                                             { "--", true }, { "Assigned CC: 7", false } }));

    // Controllers on any channel reach the parameter 3 ms after their block.
    for (const auto& [value, expected] : { std::pair { 0, 0.0f }, { 64, 64.0f / 127.0f }, { 127, 1.0f } })
    {
        block ({ { 16, 7, value } });
        drainControllers();
        EXPECT_NEAR (normalisedValue (p, vel3), expected, 1e-6f) << value;
    }
}

TEST_F (MidiLearnTest, RelearningMovesTheBindingAndAControllerServesOneParameter)
{
    p.armMidiLearn (vel3);
    block ({ { 1, 7, 1 } });
    p.armMidiLearn (vel3);
    block ({ { 1, 9, 1 } });
    EXPECT_EQ (p.parameterIndexForController (7), -1);
    EXPECT_EQ (p.parameterIndexForController (9), vel3);

    p.armMidiLearn (gate5);
    block ({ { 1, 9, 1 } });
    EXPECT_EQ (p.parameterIndexForController (9), gate5);
    EXPECT_EQ (p.assignedController (vel3), -1);
    EXPECT_EQ (menuItems (p.buildMidiLearnMenu (vel3)).back().first, "Assigned CC: ---");
}

TEST_F (MidiLearnTest, TwoControllersInOneArmedBlockBindTheFirstAndQueueTheSecond)
{
    p.armMidiLearn (gate5);
    p.armMidiLearn (vel3); // a second request replaces the waiting parameter
    block ({ { 1, 20, 5 } });
    p.armMidiLearn (gate5);
    block ({ { 1, 21, 0 }, { 1, 20, 127 } });
    drainControllers();

    EXPECT_EQ (p.parameterIndexForController (20), vel3);
    EXPECT_EQ (p.parameterIndexForController (21), gate5);
    EXPECT_FLOAT_EQ (normalisedValue (p, vel3), 1.0f);
    EXPECT_FLOAT_EQ (normalisedValue (p, gate5), 0.5f) << "the bound message does not move its parameter";
}

TEST_F (MidiLearnTest, TheLearnWindowEndsAfterFiveSecondsWithTheMapUnchanged)
{
    // The window runs on the processor's timer clock: a millisecond short of
    // five seconds it is still open, at five seconds it has closed.
    const auto before = juce::Time::getMillisecondCounter();
    p.armMidiLearn (vel3);
    const auto after = juce::Time::getMillisecondCounter();

    p.runDueTimers (before + 4999);
    EXPECT_TRUE (p.midiLearnArmed.load());
    EXPECT_TRUE (p.isMidiLearnTimerRunning());
    p.runDueTimers (after + 5000);
    EXPECT_FALSE (p.midiLearnArmed.load());
    EXPECT_FALSE (p.isMidiLearnTimerRunning());

    block ({ { 1, 7, 127 } });
    drainControllers();
    EXPECT_EQ (p.parameterIndexForController (7), -1);
    EXPECT_FLOAT_EQ (normalisedValue (p, vel3), 0.7890625f);
}

// Nothing but the pump ends the window, and the pump sleeps while it has no
// work: the learn menu's choice has to wake it, or the learn stays armed and
// a controller touched minutes later is bound. The window's length and clock
// are fixed, so this waits the real five seconds, until the learn ends.
TEST_F (MidiLearnTest, ALearnWindowOpenedWhileThePumpSleepsStillEndsByItself)
{
    ASSERT_TRUE (qeltest::pumpUntil ([&] { return ! p.isPumpRunning(); }));

    p.handleMidiLearnMenuResult (vel3, QelMidiLearnHandler::menuLearn);   // what the menu's callback does
    ASSERT_TRUE (p.midiLearnArmed.load());
    EXPECT_TRUE (qeltest::pumpUntil ([&] { return ! p.midiLearnArmed.load(); },
                                     4 * QelMidiLearnHandler::learnWindowMs))
        << "the window did not end by itself";
    EXPECT_FALSE (p.isMidiLearnTimerRunning());

    const float before = normalisedValue (p, vel3);
    block ({ { 1, 7, 127 } });
    EXPECT_TRUE (qeltest::pumpUntil ([&] { return ! p.hasPendingTimers(); }));
    EXPECT_EQ (p.parameterIndexForController (7), -1);
    EXPECT_EQ (normalisedValue (p, vel3), before);
}

TEST_F (MidiLearnTest, UnlearnEmptiesABindingAndLeavesAnUnboundLearnAlone)
{
    p.armMidiLearn (vel3);
    block ({ { 1, 7, 1 } });

    p.armMidiLearn (gate5);
    p.handleMidiLearnMenuResult (gate5, QelMidiLearnHandler::menuUnlearn); // not bound: nothing at all
    EXPECT_TRUE (p.midiLearnArmed.load());
    EXPECT_TRUE (p.isMidiLearnTimerRunning());

    p.handleMidiLearnMenuResult (vel3, QelMidiLearnHandler::menuUnlearn);
    EXPECT_EQ (p.parameterIndexForController (7), -1);
    EXPECT_FALSE (p.midiLearnArmed.load());
    EXPECT_FALSE (p.isMidiLearnTimerRunning());

    // The disabled item and no choice do nothing.
    p.handleMidiLearnMenuResult (vel3, QelMidiLearnHandler::menuAssigned);
    p.handleMidiLearnMenuResult (vel3, 0);
    EXPECT_FALSE (p.midiLearnArmed.load());
}

TEST_F (MidiLearnTest, BadRequestsAndControllerNumbersBindNothing)
{
    p.armMidiLearn (paramIndex ("seqrow1_stp_lock3"));
    p.armMidiLearn (-1);
    p.armMidiLearn (5000);
    EXPECT_FALSE (p.midiLearnArmed.load());

    p.armMidiLearn (vel3);
    EXPECT_TRUE (p.bindControllerIfLearning (128));
    EXPECT_FALSE (p.midiLearnArmed.load());
    for (int c = 0; c < 128; ++c)
        EXPECT_EQ (p.parameterIndexForController (c), -1);
    EXPECT_EQ (p.parameterIndexForController (128), -1);
    EXPECT_EQ (p.parameterIndexForController (-3), -1);
    EXPECT_FALSE (p.bindControllerIfLearning (5)) << "not armed";
}

// Blocks shorter than 3 ms that all bring MIDI in used to push the controller
// deadline away block after block, so a learnt controller moved nothing while
// notes streamed in (and a long stream filled the queue and lost the newest values).
TEST_F (MidiLearnTest, ASteadyMidiStreamDoesNotHoldLearntControllersBack)
{
    p.prepareToPlay (48000.0, 64);
    const int pitch1 = ParameterTables::shared().indexOf ("seqrow1_stp_ptch1");
    p.midiCcMap[20].store (pitch1);

    runBlockWith (p, juce::MidiMessage::controllerEvent (1, 20, 127));
    std::this_thread::sleep_for (std::chrono::milliseconds (5));
    runBlockWith (p, juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100));

    // The first block's deadline has passed: the pump drains the queue now.
    p.runDueTimers (juce::Time::getMillisecondCounter());
    EXPECT_FLOAT_EQ (p.normalisedParameterValue (pitch1), 1.0f);
}
