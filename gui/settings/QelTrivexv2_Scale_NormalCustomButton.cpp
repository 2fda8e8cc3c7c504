#include "gui/settings/QelTrivexv2_Scale_NormalCustomButton.h"

QelTrivexv2_Scale_NormalCustomButton::QelTrivexv2_Scale_NormalCustomButton()
    : QelTwoChoiceSwitch ("Normal", "Custom", "Scale Mode  :  changes the scale mode",
                          juce::Button::ConnectedOnRight, juce::Button::ConnectedOnLeft, {})
{
}

void QelTrivexv2_Scale_NormalCustomButton::computeLayout()
{
    if (! updateCachedBounds())
        return;
    const int w = getWidth(), h = getHeight();
    const int half = (int) (0.5f * (float) w);
    const int x0 = (int) (0.5f * (float) (w - 2 * half));
    choiceAreas[0] = { x0, 0, half, h };
    choiceAreas[1] = { x0 + half, 0, half, h };
}
