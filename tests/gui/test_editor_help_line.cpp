/*
 * Checks which text the help line gives for a component, and that a poll puts that text on show.
 * The first two tests ask getTipFor() directly, once with nothing in front and once around a modal
 * component. The last one drives refreshTip() through the replaceable componentUnderMouse
 * callback, so the real mouse position plays no part.
 */
#include <gtest/gtest.h>
#include "gui/shell/TooltipComponent.h"
#include "../support/MessagePump.h"

namespace
{
// A parent with a tip of its own: a lookup that walked up from a child without one would find this
// text and fail the test.
struct TipPanel : juce::Component, juce::SettableTooltipClient {};
} // namespace

TEST (HelpLine, TipIsTheComponentsOwnTooltipOnly)
{
    TooltipComponent line ("tooltip", {});

    juce::TextButton withTip, withoutTip;
    withTip.setTooltip ("Save  :  overwrites current active preset");

    TipPanel parent;
    parent.setTooltip ("Panel  :  has a tip");
    juce::Component bareChild;
    parent.addAndMakeVisible (bareChild);

    EXPECT_EQ (line.getTipFor (nullptr), "");
    EXPECT_EQ (line.getTipFor (&bareChild), "") << "parents are not asked";
    EXPECT_EQ (line.getTipFor (&withoutTip), "");
    EXPECT_EQ (line.getTipFor (&withTip), "Save  :  overwrites current active preset");
}

TEST (HelpLine, AModalComponentHidesTheTipsBehindItButNotItsOwn)
{
    TooltipComponent line ("tooltip", {});

    juce::TextButton behind;
    behind.setTooltip ("Behind  :  x");

    juce::Component modal;
    juce::TextButton inside;
    inside.setTooltip ("Inside  :  y");
    modal.addAndMakeVisible (inside);

    modal.enterModalState (false);
    ASSERT_EQ (juce::Component::getCurrentlyModalComponent(), &modal);

    EXPECT_EQ (line.getTipFor (&behind), "");
    EXPECT_EQ (line.getTipFor (&inside), "Inside  :  y");

    modal.exitModalState (0);
    qeltest::pumpPosted();   // the modal manager lets go of it on a posted update
    ASSERT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_EQ (line.getTipFor (&behind), "Behind  :  x");
}

TEST (HelpLine, EachPollShowsTheTipOfWhatIsUnderTheMouse)
{
    TooltipComponent line ("tooltip", {});
    EXPECT_EQ (line.getName(), "tooltip");

    juce::TextButton button;
    button.setTooltip ("Undo  :  negates the last edit");
    // The callback captures this pointer by reference, so changing it changes what the next
    // refreshTip() finds.
    juce::Component* under = &button;
    line.componentUnderMouse = [&] { return under; };

    line.refreshTip();
    EXPECT_EQ (line.getText(), "Undo  :  negates the last edit");

    under = nullptr;
    line.refreshTip();
    EXPECT_EQ (line.getText(), "");
}
