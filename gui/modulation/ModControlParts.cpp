/*
 * Gives the modulation panels' knobs and Sync toggles one look and behaviour. Styling is a step of
 * building a panel, while the colours are derived afresh from the section colour and can be
 * applied again whenever it changes.
 */
#include "gui/modulation/ModControlParts.h"

namespace qelmod
{
void styleRotaryKnob (juce::Slider& knob, juce::LookAndFeel& knobStyle, const juce::String& name,
                      const juce::String& tooltip, float rotaryStart, float rotaryEnd)
{
    knob.setName (name);
    knob.setTooltip (tooltip);
    // The knob doesn't own the style, so the style has to outlive it or be replaced first.
    knob.setLookAndFeel (&knobStyle);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 20);
    knob.setRotaryParameters (rotaryStart, rotaryEnd, false);
}

void styleSyncButton (juce::Button& sync, juce::LookAndFeel& buttonStyle, juce::Button::Listener* panel)
{
    sync.setButtonText ("Sync");
    sync.setLookAndFeel (&buttonStyle);
    sync.setClickingTogglesState (true);
    sync.addListener (panel);
    sync.setTooltip ("Sync  :   toggles the sync state on/off,  if sync is active,  lfo speed will be synced to host tempo");
}

void setKnobAndSyncColours (std::initializer_list<juce::Slider*> knobs, juce::Button& sync, juce::Colour section)
{
    for (auto* knob : knobs)
    {
        // The cast selects the overload of withAlpha that takes a byte: 0x3f is 63 of 255, about a
        // quarter opaque.
        knob->setColour (juce::Slider::textBoxOutlineColourId, section.withAlpha ((juce::uint8) 0x3f));
        knob->setColour (juce::Slider::trackColourId, section.brighter (0.2f));
        knob->setColour (juce::Slider::textBoxTextColourId, section.withAlpha ((juce::uint8) 0xbf));
        knob->setColour (juce::Slider::textBoxHighlightColourId, section.withAlpha ((juce::uint8) 0xb3));
    }

    sync.setColour (juce::TextButton::buttonOnColourId, section.brighter (0.15f));
    sync.setColour (juce::TextButton::buttonColourId, section.withAlpha ((juce::uint8) 0x26));
    sync.setColour (juce::TextButton::textColourOffId, section.withAlpha ((juce::uint8) 0xb3));
}
} // namespace qelmod
