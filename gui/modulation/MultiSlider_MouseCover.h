#pragma once

#include "gui/modulation/qelModulator_GuiCommon.h"

// Base of the step editors made of a row of sliders that the user edits by
// sweeping the mouse across them. It catches every mouse event of the editor
// and hands it to the derived editor: to the slider under the mouse, to the
// wheel handler, or (right button or ctrl) to the pop-up.
class MultiSlider_MouseCover : public qelModulator_GuiCommon
{
public:
    MultiSlider_MouseCover() = default;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    virtual void showPopup (const juce::MouseEvent&) {}
    virtual void forwardMouseToSliderAt (const juce::MouseEvent&) = 0;
    virtual void forwardMouseWheel (const juce::MouseEvent&, const juce::MouseWheelDetails&) = 0;

protected:
    // The live state of the system, not the event's: read through these so
    // that tests can drive them (synthetic events set neither).
    virtual juce::ModifierKeys currentModifiers() const;
    virtual bool isPointerHeld() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiSlider_MouseCover)
};
