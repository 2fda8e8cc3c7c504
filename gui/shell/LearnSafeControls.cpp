/*
 * Keeps mouse gestures meant for MIDI learn from also operating the slider, button or combo box
 * under the pointer. Each control asks isLearnGesture() at the press and keeps the answer in
 * droppingGesture for the drags and the release that follow.
 */
#include "gui/shell/LearnSafeControls.h"

namespace qelutils
{
// Without a QelMidiLearnClickSwitch among the parents the answer is false, and only right clicks
// count as learn gestures.
bool isMidiLearnClickOn (const juce::Component& component)
{
    auto* owner = component.findParentComponentOfClass<QelMidiLearnClickSwitch>();
    return owner != nullptr && owner->isMidiLearnClickOn();
}

bool isLearnGesture (const juce::Component& component, const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
        return true;
    return event.mods.isCtrlDown() && isMidiLearnClickOn (component);
}
} // namespace qelutils

// The three controls share one pattern: decide at the press, and drop the
// rest of that gesture with it.
#define QEL_LEARN_SAFE_MOUSE_HANDLERS(ClassName, Base)            \
    void ClassName::mouseDown (const juce::MouseEvent& e)         \
    {                                                             \
        droppingGesture = qelutils::isLearnGesture (*this, e);    \
        if (! droppingGesture)                                    \
            Base::mouseDown (e);                                  \
    }                                                             \
    void ClassName::mouseDrag (const juce::MouseEvent& e)         \
    {                                                             \
        if (! droppingGesture)                                    \
            Base::mouseDrag (e);                                  \
    }                                                             \
    void ClassName::mouseUp (const juce::MouseEvent& e)           \
    {                                                             \
        if (droppingGesture)                                      \
            droppingGesture = false;                              \
        else                                                      \
            Base::mouseUp (e);                                    \
    }

// Letting go of Ctrl during a drag changes nothing, so the base class never gets the rest of a
// gesture whose press it missed.
QEL_LEARN_SAFE_MOUSE_HANDLERS (QelLearnSafeSlider, juce::Slider)
QEL_LEARN_SAFE_MOUSE_HANDLERS (QelLearnSafeTextButton, juce::TextButton)
QEL_LEARN_SAFE_MOUSE_HANDLERS (QelLearnSafeComboBox, juce::ComboBox)

#undef QEL_LEARN_SAFE_MOUSE_HANDLERS

void QelLearnSafeSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    // JUCE reports a double-click after the release, when mouseUp() has already cleared
    // droppingGesture, so the event is tested again.
    if (! qelutils::isLearnGesture (*this, e))
        juce::Slider::mouseDoubleClick (e);
}
