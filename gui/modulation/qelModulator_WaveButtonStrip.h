#pragma once

#include "gui/modulation/qelModulator_GuiCommon.h"
#include "gui/lookandfeel/ModuleButtonStyles.h"

// What the three rows of wave-shape radio buttons share: the button style they
// own, the way each button is set up, the background and the colour scheme
// taken from the section colour. Declared as a base, the style outlives every
// button of the derived strip.
class qelModulator_WaveButtonStrip : public qelModulator_GuiCommon
{
public:
    qelModulator_WaveButtonStrip() = default;
    ~qelModulator_WaveButtonStrip() override = default;

    void paint (juce::Graphics&) override;
    // The hidden slider moved: bursts collapse into one handleAsyncUpdate.
    void sliderValueChanged (juce::Slider*) override;

protected:
    // Radio group 1000, the strip's style, toggles when clicked, the strip as
    // listener, a visible child; remembered for colourWaveButtons.
    void addWaveButton (juce::TextButton&);

    // For every added button: on = section colour brightened by 0.15, off =
    // section colour with alpha `offAlpha`, and the two text colours.
    void colourWaveButtons (juce::uint8 offAlpha, juce::Colour textOn, juce::Colour textOff);

private:
    QelModule_CLAF_LfoButton buttonStyle;
    std::vector<juce::TextButton*> waveButtonsAdded;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (qelModulator_WaveButtonStrip)
};
