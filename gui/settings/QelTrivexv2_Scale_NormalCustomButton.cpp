/*
 * Sets up the two-column radio selector as the scale-mode switch, with its own style and colours.
 */
#include "gui/settings/QelTrivexv2_Scale_NormalCustomButton.h"

QelTrivexv2_Scale_NormalCustomButton::QelTrivexv2_Scale_NormalCustomButton()
    : QelTrivexv2_RadioSelector ({ "Normal", "Custom" }, Arrangement::columns)
{
    setButtonStyle (&style);
    setButtonTooltip ("Scale Mode  :  changes the scale mode");
    updateColours();
    setConnectedEdges ({ juce::Button::ConnectedOnRight, juce::Button::ConnectedOnLeft });
}

QelTrivexv2_Scale_NormalCustomButton::~QelTrivexv2_Scale_NormalCustomButton()
{
    // The attachment goes first, then the buttons leave the style.
    cancelPendingUpdate();
    attachments.clear();
    // The buttons live in the base class and would otherwise outlast style.
    setButtonStyle (nullptr);
}

void QelTrivexv2_Scale_NormalCustomButton::updateColours()
{
    // The buttons keep copies, so a palette change shows only after another call.
    setButtonColours (panelColours[6], panelColours[1].brighter (0.13f), juce::Colour (0xff909090), panelColours[9]);
}
