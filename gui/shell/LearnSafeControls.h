#pragma once

#include "gui/shell/MidiLearnClickSwitch.h"

// The controls that every parameter-bound slider, text button and combo box
// of the editor is made of. A press with the right button, or with ctrl while
// the editor's MIDI-learn click is on (QelMidiLearnClickSwitch), never reaches
// the control: the gesture that opens the learn menu changes no value. The
// editor's own mouse listener still sees the event, as mouse listeners are
// told apart from the component's handlers. Everything after a dropped press
// (drags, the release) is dropped with it. Velocity-sensitive dragging keeps
// the framework's modifiers, so alt (or command) still reaches it.
class QelLearnSafeSlider : public juce::Slider
{
public:
    QelLearnSafeSlider() = default;
    explicit QelLearnSafeSlider (const juce::String& name) : juce::Slider (name) {}
    QelLearnSafeSlider (SliderStyle style, TextEntryBoxPosition textBoxPosition)
        : juce::Slider (style, textBoxPosition) {}

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    bool droppingGesture = false;
};

class QelLearnSafeTextButton : public juce::TextButton
{
public:
    QelLearnSafeTextButton() = default;
    explicit QelLearnSafeTextButton (const juce::String& buttonName) : juce::TextButton (buttonName) {}
    QelLearnSafeTextButton (const juce::String& buttonName, const juce::String& toolTip)
        : juce::TextButton (buttonName, toolTip) {}

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    bool droppingGesture = false;
};

class QelLearnSafeComboBox : public juce::ComboBox
{
public:
    QelLearnSafeComboBox() = default;
    explicit QelLearnSafeComboBox (const juce::String& name) : juce::ComboBox (name) {}

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    bool droppingGesture = false;
};
