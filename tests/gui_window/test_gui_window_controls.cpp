/*
 * Exercises a colour button and a learn-safe text button inside real windows. The colour tests
 * open the selector with a click, change its colour and follow the result through the button's
 * shared value, or destroy the button partway. The learn test feeds mouse events into the host's
 * native peer, so they take the framework's normal route to both the button and a listener on the
 * host. Clicks, dismissals and change notifications are delivered later by the message loop, so
 * each step pumps messages before checking its outcome.
 */
#include <gtest/gtest.h>

#include "gui/shell/LearnSafeControls.h"
#include "gui/shell/QelColorChangeButton.h"
#include "window_test_support.h"

namespace
{
using windowtest::TestWindow;

// Counts deliveries, not assignments: juce::Value notifies asynchronously, so several quick
// changes can arrive as one call.
struct ValueCounter : juce::Value::Listener
{
    void valueChanged (juce::Value&) override { ++calls; }
    int calls = 0;
};


TEST (ColourButtonWindow, AClickOpensTheSelectorOnTheLastPickedColourChangingNothing)
{
    auto button = std::make_unique<QelColorChangeButton>();
    TestWindow window (*button);
    ValueCounter owner;
    juce::Value ownersValue;
    // Shares the button's value source before the listener is added; referTo notifies listeners
    // already registered, which would spoil the zero count expected after opening.
    ownersValue.referTo (button->pickedValue);
    ownersValue.addListener (&owner);

    button->triggerClick();
    qeltest::pumpUntil ([&] { return button->getOpenSelector() != nullptr; });
    auto* selector = button->getOpenSelector();
    ASSERT_NE (selector, nullptr);
    ASSERT_NE (button->getOpenCallOutBox(), nullptr);
    EXPECT_TRUE (button->getOpenCallOutBox()->isOnDesktop());
    EXPECT_EQ (selector->getName(), "background");
    EXPECT_EQ (selector->getCurrentColour().getARGB(), 0xff121212u);
    EXPECT_EQ (selector->getWidth(), 300);
    EXPECT_EQ (selector->getHeight(), 400);
    EXPECT_EQ (button->currentColour.getARGB(), 0xff121212u);
    EXPECT_EQ (owner.calls, 0) << "opening publishes nothing";

    // The alpha of 0x80 also checks that transparency survives the trip to the button and back
    // into a reopened selector.
    selector->setCurrentColour (juce::Colour (0x80336699), juce::sendNotification);
    qeltest::pumpUntil ([&] { return owner.calls > 0; });
    EXPECT_EQ (button->currentColour.getARGB(), 0x80336699u);
    EXPECT_EQ (owner.calls, 1);

    // Closing and opening again starts from the colour picked last.
    button->getOpenCallOutBox()->dismiss();
    qeltest::pumpUntil ([&] { return button->getOpenSelector() == nullptr; });
    EXPECT_EQ (button->getOpenSelector(), nullptr);
    button->triggerClick();
    qeltest::pumpUntil ([&] { return button->getOpenSelector() != nullptr; });
    ASSERT_NE (button->getOpenSelector(), nullptr);
    EXPECT_EQ (button->getOpenSelector()->getCurrentColour().getARGB(), 0x80336699u);

    // The box is a desktop window rather than a child of the button, so its deletion is tracked
    // separately; a SafePointer becomes null when its component dies.
    juce::Component::SafePointer<juce::CallOutBox> box (button->getOpenCallOutBox());
    ownersValue.removeListener (&owner);
    button.reset();
    EXPECT_TRUE (qeltest::pumpUntil ([&] { return box == nullptr; })) << "the box went with its button";
}

TEST (ColourButtonWindow, DestroyingTheButtonWithItsSelectorOpenIsSafe)
{
    auto button = std::make_unique<QelColorChangeButton>();
    TestWindow window (*button);
    button->triggerClick();
    qeltest::pumpUntil ([&] { return button->getOpenSelector() != nullptr; });
    juce::Component::SafePointer<juce::ColourSelector> selector (button->getOpenSelector());
    juce::Component::SafePointer<juce::CallOutBox> box (button->getOpenCallOutBox());
    ASSERT_NE (selector.getComponent(), nullptr);

    selector->setCurrentColour (juce::Colour (0xff102030), juce::sendNotification); // pending message
    button.reset();
    // The selector may outlive the button until the box's dismissal is processed, so this covers a
    // colour change made with the button already gone.
    if (selector != nullptr)
        selector->setCurrentColour (juce::Colour (0xff405060), juce::sendNotification);
    qeltest::pumpUntil ([&] { return box == nullptr && selector == nullptr; });
    qeltest::pumpPosted();   // the pending change messages reach no one

    EXPECT_EQ (box.getComponent(), nullptr) << "the box was dismissed with its button";
    EXPECT_EQ (selector.getComponent(), nullptr);
}

//==============================================================================
struct LearnHost : juce::Component, QelMidiLearnClickSwitch
{
    bool isMidiLearnClickOn() const override { return learnOn; }
    bool learnOn = true;
};

struct PressCounter : juce::MouseListener
{
    void mouseDown (const juce::MouseEvent& e) override { rightPresses += e.mods.isRightButtonDown() ? 1 : 0; }
    int rightPresses = 0;
};

TEST (LearnSafeControlsWindow, TheEditorStillHearsTheLearnClickThatTheButtonIgnores)
{
    LearnHost host;
    QelLearnSafeTextButton button ("dup");
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    host.setSize (100, 50);
    host.addAndMakeVisible (button);
    button.setBounds (10, 10, 40, 20);
    host.setVisible (true);
    host.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    ASSERT_TRUE (qeltest::pumpUntil ([&] { return windowtest::isMapped (host); }));

    PressCounter editorListener;
    // The true flag includes events on nested children; without it, presses landing on the button
    // would not reach this listener.
    host.addMouseListener (&editorListener, true);

    auto* peer = host.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto click = [&] (juce::ModifierKeys mods)
    {
        // Inside the button, which spans x 10 to 50 and y 10 to 30 in the host.
        const juce::Point<float> at (20.0f, 20.0f);
        const auto type = juce::MouseInputSource::InputSourceType::mouse;
        // Keys come from the framework's keyboard state, buttons from the event.
        juce::ModifierKeys::currentModifiers = mods.withoutMouseButtons();
        // A move without buttons comes first, so that the next event is seen as a fresh press and
        // the third as its release.
        peer->handleMouseEvent (type, at, {}, juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
        peer->handleMouseEvent (type, at, mods, juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
        peer->handleMouseEvent (type, at, mods.withoutMouseButtons(), juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
        juce::ModifierKeys::currentModifiers = {};
        qeltest::pumpPosted();
    };

    click (juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (clicks, 0);
    EXPECT_EQ (editorListener.rightPresses, 1);

    click (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (clicks, 0);

    // With learn still on, a plain left click must work, which also proves that the synthetic
    // events reach the button.
    click (juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (clicks, 1);

    // The listener is declared after the host and so is destroyed first; removing it here keeps
    // the host from holding a dangling pointer.
    host.removeMouseListener (&editorListener);
    host.removeFromDesktop();
}
} // namespace
