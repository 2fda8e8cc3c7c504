#pragma once

#include "gui/modulation/qelModulator_WaveButtonStrip.h"
#include "gui/modulation/QelLfo_WaveformDisp.h"
#include "gui/shell/LearnSafeControls.h"

// Eight radio buttons choosing the waveform of an LFO-type oscillator, over a
// hidden slider that carries the waveform parameter. After a change it shows
// the new wave on the display its owner (the LFO panel or the S&H source
// section) gave it.
class QelLfo_WaveformButton : public qelModulator_WaveButtonStrip
{
public:
    static constexpr int numWaves = 8;

    QelLfo_WaveformButton();
    ~QelLfo_WaveformButton() override;

    void resized() override;
    void buttonClicked (juce::Button*) override;
    void handleAsyncUpdate() override;
    void updateColours() override;

    // Binds the hidden slider to `parameterID`; the buttons take the ID as
    // their component ID.
    void attachWaveButtons (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID);

    int currentWave = 0;

    // The display that follows the chosen wave; none by default.
    void setWaveDisplay (QelLfo_WaveformDisp* display) { waveDisplay = display; }

    juce::TextButton& getWaveButton (int index) { return waveButtons[(size_t) index]; }
    juce::Rectangle<int> getButtonArea (int index) const { return buttonAreas[(size_t) index]; }

private:
    juce::Component::SafePointer<QelLfo_WaveformDisp> waveDisplay;

    std::array<QelLearnSafeTextButton, numWaves> waveButtons;
    QelLearnSafeSlider waveSlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> waveAttachment;
    // What the attachment writes, for a click's gesture.
    juce::AudioProcessorValueTreeState* parameterState = nullptr;
    juce::RangedAudioParameter* waveParameter = nullptr;
    std::array<juce::Rectangle<int>, numWaves> buttonAreas;
    const std::array<juce::String, numWaves> waveNames { "Sin", "Tri", "Up", "Down", "UpC1", "DownC1", "RectDown", "Rnd" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelLfo_WaveformButton)
};
