#pragma once

#include "gui/modulation/QelLfo_WaveSection.h"

// The LFO engine panel of one modulation unit: rate and phase knobs, a Sync
// switch, the waveform selector above the waveform display, and the rate and
// phase texts in a band under the knobs.
class QelLfo_Main : public QelLfo_WaveSection<QelMod_RateKnobPanel>
{
public:
    QelLfo_Main();
    ~QelLfo_Main() override = default;

    void paint (juce::Graphics&) override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void attachParameters (juce::AudioProcessorValueTreeState&, int unitIndex) override;
    void handleAsyncUpdate() override;
    void updateColours() override;
    void computeLayout() override;

    // 0 rewrites the rate text, 1 the phase text; then repaints.
    void updateKnobValueText (int which);

    const juce::String& getRateText() const noexcept { return rateText; }
    const juce::String& getPhaseText() const noexcept { return phaseText; }

    struct Layout
    {
        juce::Rectangle<int> leftColumn, rightColumn, waveButton, rateKnob, phaseKnob,
                             syncButton, display, valueBand, rateText, phaseText;
    };
    Layout getLayout() const;

    juce::Slider& getPhaseKnob() noexcept { return secondKnob; }

private:
    // The second knob is the phase knob.
    juce::Slider& phaseKnob { secondKnob };

    juce::Rectangle<int> leftColumnArea, rightColumnArea, waveButtonArea, rateKnobArea, phaseKnobArea,
                         syncButtonArea, displayArea, valueBandArea, rateTextArea, phaseTextArea;
    juce::String rateText, phaseText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelLfo_Main)
};
