/*
 * Sends the editor's mouse events on to the hooks of the derived class. A press is the one event
 * that branches, on the live modifier keys; the others are passed on unconditionally.
 */
#include "gui/modulation/MultiSlider_MouseCover.h"

void MultiSlider_MouseCover::mouseMove (const juce::MouseEvent& e)  { forwardMouseToSliderAt (e); }
void MultiSlider_MouseCover::mouseEnter (const juce::MouseEvent& e) { forwardMouseToSliderAt (e); }
void MultiSlider_MouseCover::mouseExit (const juce::MouseEvent& e)  { forwardMouseToSliderAt (e); }
void MultiSlider_MouseCover::mouseDrag (const juce::MouseEvent& e)  { forwardMouseToSliderAt (e); }
void MultiSlider_MouseCover::mouseUp (const juce::MouseEvent& e)    { forwardMouseToSliderAt (e); }

void MultiSlider_MouseCover::mouseDown (const juce::MouseEvent& e)
{
    // Tested explicitly: the framework's pop-up test ignores ctrl on Linux.
    const auto mods = currentModifiers();

    // Ctrl with the left button opens the pop-up too. The drag and release after such a press
    // still reach forwardMouseToSliderAt.
    if (mods.isRightButtonDown() || mods.isCtrlDown())
        showPopup (e);
    else
        forwardMouseToSliderAt (e);
}

void MultiSlider_MouseCover::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    forwardMouseWheel (e, wheel);
}

juce::ModifierKeys MultiSlider_MouseCover::currentModifiers() const
{
    return juce::ModifierKeys::getCurrentModifiersRealtime();
}

bool MultiSlider_MouseCover::isPointerHeld() const
{
    return isMouseButtonDown();
}
