/*
 * Sets up the two-row radio selector as a Pre/Post strip with its own style, colours and joined
 * edges.
 */
#include "gui/settings/QelTrivexv2_SEQ1_TranspPrePosttButton.h"

using B = juce::Button;

QelTrivexv2_SEQ1_TranspPrePosttButton::QelTrivexv2_SEQ1_TranspPrePosttButton()
    : QelTrivexv2_RadioSelector ({ "Pre", "Post" }, Arrangement::twoRows)
{
    setButtonStyle (&style);
    setButtonTooltip ("Transpose Location  :  pre = transpose before scale process, post = transpose after scale process");
    updateColours();
    setConnectedEdges ({ B::ConnectedOnBottom, B::ConnectedOnTop });
    valueSlider.setName ("Transp Location");
}

// The buttons belong to the base class and outlive style, so they must let go of it here.
QelTrivexv2_SEQ1_TranspPrePosttButton::~QelTrivexv2_SEQ1_TranspPrePosttButton() { setButtonStyle (nullptr); }

void QelTrivexv2_SEQ1_TranspPrePosttButton::updateColours()
{
    setButtonColours (panelColours[6], panelColours[1].brighter (0.13f), juce::Colour (0xff909090), panelColours[9]);
}
