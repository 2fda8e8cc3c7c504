#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <initializer_list>

// The rate and second knobs and the "Sync" toggle that the LFO, drawable
// LFO and sample-and-hold panels build alike.
namespace qelmod
{
// A rotary knob: named, with its tooltip, dragged either way between the
// given angles, no text box.
void styleRotaryKnob (juce::Slider& knob, juce::LookAndFeel& knobStyle, const juce::String& name,
                      const juce::String& tooltip, float rotaryStart, float rotaryEnd);

// The "Sync" toggle with its tooltip, heard by the panel.
void styleSyncButton (juce::Button& sync, juce::LookAndFeel& buttonStyle, juce::Button::Listener* panel);

// The knobs' colours and the sync button's ground and off text from the
// section colour; the lit text is left to the panel.
void setKnobAndSyncColours (std::initializer_list<juce::Slider*> knobs, juce::Button& sync, juce::Colour section);
} // namespace qelmod
