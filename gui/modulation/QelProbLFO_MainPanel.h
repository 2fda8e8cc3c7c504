/*
 * Holds the controls, layout rectangles, value texts and parameter attachments of one modulation
 * panel. Rate and phase run in parallel through the members: each has a knob, a two-ended range
 * slider, a switch and its own texts. Queued updates end in a recolour. Member order carries
 * meaning, because C++ destroys members in reverse: the style release goes first, then the
 * attachments, the controls and last the style objects.
 */
#pragma once

#include "gui/modulation/QelProbLFO_WaveProbSliderPanel.h"
#include "gui/modulation/TwoValueSliderAttachment.h"
#include "gui/lookandfeel/ModuleSliderStyles.h"
#include "gui/lookandfeel/ModuleButtonStyles.h"
#include "gui/lookandfeel/FlatButtonStyles.h"
#include "gui/shell/LearnSafeControls.h"
#include "gui/shell/ScopedLookAndFeelRelease.h"

// The probability-LFO engine panel: the eight wave weights with the random
// rate and phase ranges on the left; the output display, rate and phase knobs
// and Sync on the right. A range switch makes its range slider live and its
// knob dim, or the reverse.
class QelProbLFO_MainPanel : public qelModulator_GuiCommon
{
public:
    QelProbLFO_MainPanel();
    ~QelProbLFO_MainPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void attachParameters (juce::AudioProcessorValueTreeState&, int unitIndex) override;
    void setDisplayValueSource3 (juce::Value&) override;
    void handleAsyncUpdate() override { updateColours(); }
    void updateColours() override;
    void computeLayout() override;

    // which: 0 rate, 1 phase; anything else does nothing.
    void updateRangeTexts (int which, bool showValues);
    void refreshRangeTexts (int which, bool showValues);
    void applyRangeState (int which, bool on);

    QelModule_CLAF_Knob1 knobStyle;
    QelModule_CLAF_FlatButton syncButtonStyle;
    QelCLAF_PowerButton powerButtonStyle;
    juce::Rectangle<int> waveEditorArea, displayArea, leftColumn, rightColumn, rangeSection, rateRangeTitleArea,
                         phaseRangeTitleArea, rateRangeSliderArea, phaseRangeSliderArea, rateRangeTextRow,
                         phaseRangeTextRow, rateMinTextArea, rateMaxTextArea, phaseMinTextArea, phaseMaxTextArea,
                         rateKnobArea, phaseKnobArea, syncButtonArea, rateValueTextArea, phaseValueTextArea,
                         rateRangeSwitchArea, phaseRangeSwitchArea;
    juce::Path separatorPath;
    // The dashes stand in until real values have been written, so a paint that comes early still
    // has text to draw.
    juce::String rateMinText { "---" }, rateMaxText { "---" }, phaseMinText { "---" }, phaseMaxText { "---" };
    juce::String rateValueText { "---" }, phaseValueText { "---" };
    QelLearnSafeSlider rateRangeSlider, phaseRangeSlider;
    QelLearnSafeTextButton rateRangeSwitch, phaseRangeSwitch;
    QelLearnSafeSlider rateKnob, phaseKnob;
    QelLearnSafeTextButton syncButton;
    QelProbLFO_WaveDispPanel waveDisplay;
    std::unique_ptr<QelProbLFO_WaveProbSliderPanel> waveEditor;
    // The attachment lists stay below the controls they bind. A JUCE attachment unregisters itself
    // from its slider or button when deleted, so the control must still exist then.
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachments;
    juce::OwnedArray<TwoValueSliderAttachment> twoValueAttachments;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment> buttonAttachments;

private:
    void setupRangeSlider (juce::Slider&, const juce::String& componentID);
    void setupKnob (juce::Slider&, const juce::String& name, const juce::String& tooltip);

    // Keep this the last data member. It points at the five controls named here, and being
    // destroyed first it can still reach both them and the style objects above.
    ScopedLookAndFeelRelease styleRelease { &rateKnob, &phaseKnob, &syncButton, &rateRangeSwitch, &phaseRangeSwitch };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelProbLFO_MainPanel)
};
