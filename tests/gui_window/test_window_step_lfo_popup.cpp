/*
 * Puts the step LFO panel in a real window and drives the popup that a right press on a step
 * opens. PanelWindow owns the panel and hands its step row made-up mouse events. The tests pump
 * posted messages after a press or a click, since the popup acts on them only then. One test picks
 * a shape and presses again, the other destroys the panel under an open popup.
 */
#include <gtest/gtest.h>
#include "window_test_support.h"

#include "gui/modulation/QelStepLfo_Main.h"

namespace
{
struct PanelWindow : juce::Component
{
    PanelWindow()
    {
        setSize (900, 420);
        panel = std::make_unique<QelStepLfo_Main>();
        addAndMakeVisible (*panel);
        panel->setBounds (getLocalBounds());
        setVisible (true);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        // A constructor cannot use ASSERT_TRUE, which returns a value-less return, so a window
        // that never maps is reported and the test goes on.
        EXPECT_TRUE (qeltest::pumpUntil ([this] { return windowtest::isMapped (*this); })) << "the window was not mapped";
    }

    ~PanelWindow() override
    {
        // The panel goes while the window still has its peer. After a test has already reset it,
        // this does nothing.
        panel.reset();
        removeFromDesktop();
    }

    void rightPressOnStep (int step)
    {
        auto& row = panel->stepPanel;
        row.modifiersForTest = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
        // The slider's bounds are relative to its parent, and the event below names the row as its
        // component.
        const auto at = row.stepSliders[step]->getBounds().getCentre().toFloat();
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        row.mouseDown (juce::MouseEvent (source, at, *row.modifiersForTest, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                         &row, &row, now, at, now, 1, false));
        qeltest::pumpPosted();   // the box enters its modal state on a posted message
    }

    std::unique_ptr<QelStepLfo_Main> panel;
};

TEST (StepLfoPopupWindow, ARightPressOpensOneShapePopupThatPicksTheStepShape)
{
    PanelWindow window;
    window.rightPressOnStep (4);
    auto* box = window.panel->stepPanel.popupBox.getComponent();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getParentComponent(), &window);

    auto* popup = window.panel->stepPanel.popupContent.getComponent();
    ASSERT_NE (popup, nullptr);
    popup->getShapeButton (6).triggerClick();
    qeltest::pumpPosted();   // a triggered click arrives as a posted message
    EXPECT_EQ (window.panel->stepPanel.waveSliders[4]->getValue(), 6.0);

    // A second press replaces the first popup.
    window.rightPressOnStep (15);
    EXPECT_EQ (window.panel->stepPanel.popupStep, 15);
}

TEST (StepLfoPopupWindow, ThePanelClosingWithThePopupOpenLeavesNothingBehind)
{
    PanelWindow window;
    window.rightPressOnStep (2);
    ASSERT_NE (window.panel->stepPanel.popupBox.getComponent(), nullptr);
    // Turns null when the box is deleted, so the test can watch it without owning it.
    juce::Component::SafePointer<juce::CallOutBox> box (window.panel->stepPanel.popupBox);

    window.panel.reset();
    qeltest::pumpUntil ([&] { return box == nullptr; });
    EXPECT_EQ (box.getComponent(), nullptr);
}
} // namespace
