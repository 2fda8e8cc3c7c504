#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include "gui/lookandfeel/WidgetStyles.h"
#include "gui/shell/LearnSafeControls.h"

#include <juce_audio_processors/juce_audio_processors.h>

// One step of a value row (SEQ2 or SEQ3): the value knob with the step number
// in it, the value as three digits, the lock toggle and the on/off toggle.
// It keeps no step data: all three controls are bound to the step's parameters.
class QelTrivexv2_SEQ_Row23StepPanel : public QelTrivexv2_GuiCommon
{
public:
    // rowNumber 2 or 3; stepIndex 0..15.
    QelTrivexv2_SEQ_Row23StepPanel (juce::AudioProcessorValueTreeState& parameters, int rowNumber, int stepIndex);
    ~QelTrivexv2_SEQ_Row23StepPanel() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;
    void updateColours() override;
    void computeLayout() override;
    void handleAsyncUpdate() override;

    juce::Slider& getValueKnob() noexcept          { return valueKnob; }
    juce::Label& getValueLabel() noexcept          { return valueLabel; }
    juce::TextButton& getOnOffButton() noexcept    { return onOffButton; }
    juce::TextButton& getLockButton() noexcept     { return lockButton; }

    juce::Rectangle<int> valueKnobBounds, valueLabelBounds, onOffButtonBounds, lockButtonBounds;

private:
    QelCLAF_PitchDispLabel pitchDispLabelLaf;
    QelCLAF_LockButton lockButtonLaf;
    QelCLAF_SeqDirButton2 seqDirButton2Laf;
    juce::SharedResourcePointer<QelTrivexv2_CLAF_CyberKnob> cyberKnobLaf;
    const int stepIndex;
    QelLearnSafeSlider valueKnob;
    juce::Label valueLabel;
    QelLearnSafeTextButton onOffButton;
    QelLearnSafeTextButton lockButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> valueAttachment;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment> buttonAttachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelTrivexv2_SEQ_Row23StepPanel)
};
