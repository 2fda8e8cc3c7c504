/*
 * Tests controls that must ignore the MIDI learn gesture, and the attachment that ties a combo box
 * to a parameter. The first group places a control in LearnHost, whose learnOn flag decides
 * whether ctrl with the left button belongs to learning, and sends mouse events straight to the
 * control. The second group uses a real processor and moves the value from both ends, through the
 * parameter and through the box, including undo.
 */
#include <gtest/gtest.h>

#include "gui/shell/LearnSafeControls.h"
#include "gui/shell/QelComboBoxAttachment.h"
#include "processor/PluginProcessor.h"
#include "tests/gui/gui_test_support.h"

namespace
{
using qeltest::mouseEventAt;

// Stands in for the editor: owns the learn switch the controls ask.
struct LearnHost : juce::Component, QelMidiLearnClickSwitch
{
    bool isMidiLearnClickOn() const override { return learnOn; }
    bool learnOn = false;
};

// The slider covers 0 to 1 over 100 pixels, so x is roughly the value in hundredths. It starts at
// 0.5, and the host must be its parent for the learn switch to be found.
struct LearnSafeSliderTest : ::testing::Test
{
    LearnSafeSliderTest()
    {
        host.setSize (200, 40);
        host.addAndMakeVisible (slider);
        slider.setRange (0.0, 1.0);
        slider.setBounds (0, 0, 100, 20);
        slider.setValue (0.5, juce::dontSendNotification);
    }

    // Press at x, drag to toX, release there.
    void pressAndDrag (juce::ModifierKeys mods, float x, float toX)
    {
        const juce::Point<float> down (x, 10.0f), to (toX, 10.0f);
        slider.mouseDown (mouseEventAt (slider, down, mods, down));
        slider.mouseDrag (mouseEventAt (slider, to, mods, down, true));
        // On release the buttons are already up, so they are taken out of the modifiers, while
        // ctrl or alt stays.
        slider.mouseUp (mouseEventAt (slider, to, mods.withoutMouseButtons(), down, true));
    }

    LearnHost host;
    QelLearnSafeSlider slider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
};

TEST_F (LearnSafeSliderTest, TheLearnGestureNeverMovesTheSlider)
{
    // Far from the middle, so a press that got through would show at once as a value near 0.9.
    pressAndDrag (qeltest::rightButton, 90.0f, 95.0f);
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.5) << "right button, learn switch off";

    host.learnOn = true;
    pressAndDrag (qeltest::rightButton, 90.0f, 95.0f);
    pressAndDrag (qeltest::ctrlLeft, 90.0f, 95.0f);
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.5) << "right button or ctrl, learn switch on";

    // Shows that the guard lets ordinary presses by; a slider that ignored everything would pass
    // the checks above.
    pressAndDrag (qeltest::leftButton, 80.0f, 90.0f);
    EXPECT_GT (slider.getValue(), 0.8) << "a plain press still drags";
}

TEST_F (LearnSafeSliderTest, VelocityDraggingStaysReachable)
{
    host.learnOn = true;
    // With the switch on, ctrl is taken for learning, so alt is the key left for velocity
    // dragging. That mode moves by mouse speed, hence a check for a rise rather than for an exact
    // value.
    pressAndDrag (qeltest::altLeft, 50.0f, 60.0f);
    EXPECT_GT (slider.getValue(), 0.5);

    host.learnOn = false;
    slider.setValue (0.5, juce::dontSendNotification);
    pressAndDrag (qeltest::ctrlLeft, 50.0f, 60.0f);
    EXPECT_GT (slider.getValue(), 0.5) << "ctrl reaches the slider while the learn switch is off";
}

TEST (LearnSafeControls, ButtonsIgnoreTheLearnGesture)
{
    LearnHost host;
    host.setSize (100, 40);
    QelLearnSafeTextButton button ("rnd");
    host.addAndMakeVisible (button);
    button.setBounds (0, 0, 40, 20);
    button.setTriggeredOnMouseDown (true); // off-screen the press is the click
    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    // Sends a full press and release at one point inside the button.
    const auto press = [&] (juce::ModifierKeys mods)
    {
        button.mouseDown (mouseEventAt (button, { 5.0f, 5.0f }, mods));
        button.mouseUp (mouseEventAt (button, { 5.0f, 5.0f }, mods.withoutMouseButtons()));
    };

    // The right button is the learn gesture even with the switch off; ctrl becomes one when the
    // switch is on.
    press (qeltest::rightButton);
    EXPECT_EQ (clicks, 0);
    press (qeltest::ctrlLeft);
    EXPECT_EQ (clicks, 1) << "ctrl with the learn switch off";
    host.learnOn = true;
    press (qeltest::ctrlLeft);
    press (qeltest::rightButton);
    EXPECT_EQ (clicks, 1);
    press (qeltest::leftButton);
    EXPECT_EQ (clicks, 2);
}

TEST (LearnSafeControls, ComboBoxesOpenNoMenuForTheLearnGesture)
{
    LearnHost host;
    host.setSize (100, 40);
    host.learnOn = true;

    const auto opensMenu = [&] (juce::ModifierKeys mods)
    {
        // Destroyed before any message runs, so no menu window is made.
        QelLearnSafeComboBox box;
        box.addItemList ({ "a", "b" }, 1);
        host.addAndMakeVisible (box);
        box.setBounds (0, 0, 60, 20);
        box.mouseDown (mouseEventAt (box, { 5.0f, 5.0f }, mods));
        // Read before the release and before hidePopup: the box marks its menu as active during
        // the press, while the window itself would come with a later message.
        const bool opened = box.isPopupActive();
        box.mouseUp (mouseEventAt (box, { 5.0f, 5.0f }, mods.withoutMouseButtons()));
        box.hidePopup();
        return opened;
    };

    EXPECT_FALSE (opensMenu (qeltest::ctrlLeft));
    EXPECT_FALSE (opensMenu (qeltest::rightButton));
    EXPECT_TRUE (opensMenu (qeltest::leftButton));
}

TEST (LearnSafeControls, WithoutAnEditorTheLearnSwitchIsOff)
{
    QelLearnSafeTextButton loose;
    // With no parent there is no switch to ask, and the answer falls back to off. Ctrl is then an
    // ordinary click, but the right button still counts as the gesture.
    EXPECT_FALSE (qelutils::isMidiLearnClickOn (loose));
    EXPECT_FALSE (qelutils::isLearnGesture (loose, mouseEventAt (loose, {}, qeltest::ctrlLeft)));
    EXPECT_TRUE (qelutils::isLearnGesture (loose, mouseEventAt (loose, {}, qeltest::rightButton)));
}

//==============================================================================
struct ComboAttachmentTest : ::testing::Test
{
    ComboAttachmentTest()
    {
        // Nine items at positions 0 to 8 with ids 1 to 9, since JUCE keeps id 0 for no selection.
        // The parameter goes up to 9, one past the last position.
        for (int i = 0; i < 9; ++i)
            box.addItem ("Curve" + juce::String (i), i + 1);
    }

    // Hosts and JUCE pass parameter values as 0 to 1, so the plain value is converted on the way
    // in and back again in plain.
    void setPlain (float value) { parameter.setValueNotifyingHost (parameter.convertTo0to1 (value)); }
    float plain() const { return parameter.convertFrom0to1 (parameter.getValue()); }

    Qeltrivexv2AudioProcessor processor;
    juce::RangedAudioParameter& parameter = *processor.valueTreeState->getParameter ("seqrow1_clkcurv");
    juce::ComboBox box;
};

TEST_F (ComboAttachmentTest, ItemPositionIsThePlainValue)
{
    ASSERT_EQ (parameter.getNormalisableRange().end, 9.0f);
    // Set before attaching, so the attachment has to show the current value by itself: 8 selects
    // position 8, whose id is 9.
    setPlain (8.0f);
    QelComboBoxAttachment attachment (*processor.valueTreeState, "seqrow1_clkcurv", box);
    EXPECT_EQ (box.getText(), "Curve8");

    setPlain (9.0f); // no item at position 9
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_TRUE (box.getText().isEmpty());

    setPlain (0.0f);
    EXPECT_EQ (box.getText(), "Curve0");
}

TEST_F (ComboAttachmentTest, AChoiceIsOneUndoableGesture)
{
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        // Adds to begins or ends; one of each means a single closed gesture.
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
        int begins = 0, ends = 0;
    } gestures;

    setPlain (3.0f);
    QelComboBoxAttachment attachment (*processor.valueTreeState, "seqrow1_clkcurv", box);
    // Waits until the tree has taken the 3. Otherwise that change could enter the history after it
    // is cleared, and the undo would not be the one for the choice.
    qeltest::pumpUntil ([&] {
        return (float) processor.valueTreeState->state.getChildWithProperty ("id", "seqrow1_clkcurv").getProperty ("value") == plain();
    });
    processor.undoManager.clearUndoHistory();
    parameter.addListener (&gestures);

    box.setSelectedItemIndex (8, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (plain(), 8.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);

    // The tree takes the parameter's value on its timer (up to 500 ms when idle).
    ASSERT_TRUE (qeltest::pumpUntil ([&] { return processor.undoManager.canUndo(); }));
    processor.undoManager.undo();
    // The undo writes to the tree; pending messages are run before the parameter and the box are
    // checked.
    qeltest::pumpPosted();
    EXPECT_FLOAT_EQ (plain(), 3.0f);
    EXPECT_EQ (box.getText(), "Curve3");
    parameter.removeListener (&gestures);
}

TEST_F (ComboAttachmentTest, AnUnknownParameterBindsNothing)
{
    // An unknown ID is a programming error the attachment asserts on (in a
    // build that logs assertions): expected here, the one assertion.
    struct AssertionLog : juce::Logger
    {
        // The current logger is global, so it is set before the attachment is made and taken away
        // again when this object goes.
        AssertionLog() { juce::Logger::setCurrentLogger (this); }
        ~AssertionLog() override { juce::Logger::setCurrentLogger (nullptr); }
        void logMessage (const juce::String& message) override
        {
            if (message.startsWith ("JUCE Assertion failure"))
                seen.add (message);
        }
        juce::StringArray seen;
    } assertions;

    const float before = plain();
    box.setSelectedItemIndex (2, juce::dontSendNotification);
    QelComboBoxAttachment attachment (*processor.valueTreeState, "no_such_param", box);
    EXPECT_EQ (box.getText(), "Curve2") << "left as it was";
    // Notifies any listener at once, so a box that had been bound after all would change some
    // value here.
    box.setSelectedItemIndex (4, juce::sendNotificationSync);
    EXPECT_EQ (plain(), before);

   #if JUCE_LOG_ASSERTIONS
    // Exactly one, and from the attachment's own source file, so an assertion from elsewhere
    // cannot pass for the expected one.
    ASSERT_EQ (assertions.seen.size(), 1) << assertions.seen.joinIntoString ("\n");
    EXPECT_TRUE (assertions.seen[0].contains ("QelComboBoxAttachment.cpp")) << assertions.seen[0];
   #endif
}
} // namespace
