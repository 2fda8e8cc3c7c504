#include <gtest/gtest.h>

#include "../gui/text_input_test_support.h"
#include "gui/shell/QelColorChangeButton.h"
#include "window_test_support.h"

// The colour picker's number boxes are the only place of the editor where
// text is typed: bad text there leaves a colour the button publishes.
namespace
{
using ButtonWindow = windowtest::TestWindow;
} // namespace

TEST (ColourPickerTextInput, EveryNumberBoxTakesBadTextAndTheColourFollowsTheSelector)
{
    auto button = std::make_unique<QelColorChangeButton>();
    ButtonWindow window (*button);
    button->triggerClick();
    qeltest::pumpUntil ([&] { return button->getOpenSelector() != nullptr; });

    auto* selector = button->getOpenSelector();
    ASSERT_NE (selector, nullptr);

    textinput::TextInputs inputs;
    textinput::collectTextInputs (*selector, inputs);
    EXPECT_EQ (inputs.size(), 4u) << "alpha, red, green and blue";

    textinput::feedBadTexts (inputs);
    qeltest::pumpPosted();   // the selector's change message and the picked value's notification

    ASSERT_NE (button->getOpenSelector(), nullptr);
    EXPECT_EQ (button->currentColour, selector->getCurrentColour());
    EXPECT_EQ ((int) button->pickedValue.getValue(), (int) selector->getCurrentColour().getARGB());

    // A good number after all that still reaches the button.
    textinput::typeInto (*inputs.labels.front(), "80");
    qeltest::pumpPosted();
    EXPECT_EQ (button->currentColour, selector->getCurrentColour());

    juce::Component::SafePointer<juce::CallOutBox> box (button->getOpenCallOutBox());
    box->dismiss();
    button.reset();
    EXPECT_TRUE (qeltest::pumpUntil ([&] { return box == nullptr; })) << "the box went with its button";
}
