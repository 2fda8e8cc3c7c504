#include "gui/settings/QelTrivexv2_SEQ1_TranspPrePosttButton.h"

QelTrivexv2_SEQ1_TranspPrePosttButton::QelTrivexv2_SEQ1_TranspPrePosttButton()
    : QelTwoChoiceSwitch ("Pre", "Post",
                          "Transpose Location  :  pre = transpose before scale process, post = transpose after scale process",
                          juce::Button::ConnectedOnBottom, juce::Button::ConnectedOnTop, "Transp Location")
{
}

void QelTrivexv2_SEQ1_TranspPrePosttButton::computeLayout()
{
    if (! updateCachedBounds())
        return;
    const int w = getWidth(), h = getHeight();
    const int half = (int) (0.5f * (float) juce::jmax (h - 2, 0));
    choiceAreas[0] = { 1, 1, juce::jmax (w - 2, 0), half };
    choiceAreas[1] = { 1, half + 1, juce::jmax (w - 2, 0), half };
}
