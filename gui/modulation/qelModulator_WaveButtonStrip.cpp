/*
 * Sets up, colours and paints the background of a row of wave-shape buttons. Buttons are
 * registered through addWaveButton, and colourWaveButtons reaches only those.
 */
#include "gui/modulation/qelModulator_WaveButtonStrip.h"

void qelModulator_WaveButtonStrip::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour());
}

void qelModulator_WaveButtonStrip::sliderValueChanged (juce::Slider*)
{
    cancelPendingUpdate();
    triggerAsyncUpdate();
}

void qelModulator_WaveButtonStrip::addWaveButton (juce::TextButton& button)
{
    // Joining the group sends no click, so the listener hears nothing during setup.
    button.setRadioGroupId (1000, juce::dontSendNotification);
    button.setLookAndFeel (&buttonStyle);
    button.setClickingTogglesState (true);
    button.addListener (this);
    addAndMakeVisible (button);
    // The list does not own the buttons; they must stay alive as long as colourWaveButtons can
    // run.
    waveButtonsAdded.push_back (&button);
}

void qelModulator_WaveButtonStrip::colourWaveButtons (juce::uint8 offAlpha, juce::Colour textOn, juce::Colour textOff)
{
    const auto base = baseColour();

    for (auto* button : waveButtonsAdded)
    {
        button->setColour (juce::TextButton::buttonOnColourId, base.brighter (0.15f));
        button->setColour (juce::TextButton::buttonColourId, base.withAlpha (offAlpha));
        button->setColour (juce::TextButton::textColourOnId, textOn);
        button->setColour (juce::TextButton::textColourOffId, textOff);
    }
}
