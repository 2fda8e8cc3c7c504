#pragma once

#include "gui/modulation/QelLfo_WaveSection.h"
#include "gui/modulation/QelSAH_WaveDispPanel.h"
#include "processor/ParameterTables.h"

// What the two sections of the sample-and-hold panel share beyond the knobs
// and the switch: the two value labels under and over the switch and the
// layout of the lower area.
class QelSAH_SectionBase : public QelMod_RateKnobPanel
{
public:
    // The rate's free-running frequency is e^(v x k + c).
    QelSAH_SectionBase (float rateCurveK, float rateCurveC);
    ~QelSAH_SectionBase() override = default;

    void paint (juce::Graphics&) override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void handleAsyncUpdate() override;

    // 0 rewrites the rate label, 1 the other label; without notification.
    void updateKnobValueText (int which);

    juce::Label& getRateValueLabel() noexcept { return rateValueLabel; }
    juce::Label& getSecondValueLabel() noexcept { return secondValueLabel; }
    juce::Rectangle<int> getDisplayArea() const noexcept { return displayArea; }

protected:
    // After the section's display: the rate knob ("rate"), the second knob,
    // the switch and the two labels, in that order; the section is opaque.
    void setupControls (const juce::String& rateTooltip, const juce::String& secondName,
                        const juce::String& secondTooltip, const juce::String& secondID);
    // Knobs left and right, the switch centred between them, the labels over
    // and under the switch, in the lower area from ly, lh high.
    void layOutLowerArea (int ly, int lh);
    void placeLowerControls();

    juce::Rectangle<int> displayArea, rateKnobArea, secondKnobArea, syncButtonArea, upperLabelArea, lowerLabelArea;
    juce::Label rateValueLabel, secondValueLabel;

private:
    void setupLabel (juce::Label&);

    const float rateK, rateC;
};

// The oscillator that is sampled: waveform display and selector, rate, phase, Sync.
class QelSAH_SourcePanel : public QelLfo_WaveSection<QelSAH_SectionBase>
{
public:
    QelSAH_SourcePanel();
    ~QelSAH_SourcePanel() override = default;

    void resized() override;
    void attachParameters (juce::AudioProcessorValueTreeState&, int unitIndex) override;
    void updateColours() override;
    void computeLayout() override;

    juce::Rectangle<int> getWaveButtonArea() const noexcept { return waveButtonArea; }

    // The section's second knob and label are its phase controls.
    juce::Slider& phaseKnob { secondKnob };
    juce::Label& phaseValueLabel { secondValueLabel };

private:
    juce::Rectangle<int> waveButtonArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelSAH_SourcePanel)
};

// The hold clock and the smoothing of the held signal, with the trace of the held output.
class QelSAH_SAHPanel : public QelSAH_SectionBase
{
public:
    QelSAH_SAHPanel();
    ~QelSAH_SAHPanel() override = default;

    void resized() override;
    void attachParameters (juce::AudioProcessorValueTreeState&, int unitIndex) override;
    void setDisplayValueSource4 (juce::Value&) override;
    void updateColours() override;
    void computeLayout() override;

    QelSAH_WaveDispPanel traceDisplay;

    // The section's second knob and label are its smoothing controls.
    juce::Slider& smoothKnob { secondKnob };
    juce::Label& smoothValueLabel { secondValueLabel };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelSAH_SAHPanel)
};

// The sample-and-hold engine panel of one unit: source and hold sections side
// by side, joined by a chevron.
class QelSAH_MainPanel : public qelModulator_GuiCommon
{
public:
    QelSAH_MainPanel();
    ~QelSAH_MainPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void attachParameters (juce::AudioProcessorValueTreeState&, int unitIndex) override;
    void setDisplayValueSource2 (juce::Value&) override;
    void setDisplayValueSource3 (juce::Value&) override;
    void setDisplayValueSource4 (juce::Value&) override;
    void handleAsyncUpdate() override;
    void updateColours() override;
    void computeLayout() override;

    struct Layout
    {
        juce::Rectangle<int> sourceColumn, sourcePanel, sampleHoldColumn, sampleHoldPanel,
                             connector, sourceTitle, sampleHoldTitle;
    };
    Layout getLayout() const;

    QelSAH_SourcePanel& getSourcePanel() noexcept { return sourcePanel; }
    QelSAH_SAHPanel& getSampleHoldPanel() noexcept { return sampleHoldPanel; }

private:
    juce::Rectangle<int> sourceColumnArea, sourcePanelArea, sampleHoldColumnArea, sampleHoldPanelArea,
                         connectorArea, sourceTitleArea, sampleHoldTitleArea;
    juce::ColourGradient connectorGradient;
    QelSAH_SourcePanel sourcePanel;
    QelSAH_SAHPanel sampleHoldPanel;

    void rebuildConnectorGradient();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelSAH_MainPanel)
};
