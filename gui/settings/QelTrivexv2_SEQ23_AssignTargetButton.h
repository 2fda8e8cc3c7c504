#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include "gui/shell/LearnSafeControls.h"
#include "gui/lookandfeel/RowButtonStyles.h"
#include "gui/shell/ScopedLookAndFeelRelease.h"
#include <juce_audio_processors/juce_audio_processors.h>

// The target-type strip of a matrix row: four joined radio buttons "---",
// "SEQ", "MIDI", "CC" over a hidden slider that carries the row's "_dstmain"
// parameter. A click on a button that turns on sets the slider (and so the
// parameter); a change of the slider from the host lights the matching button
// later, without notification. Either way the enclosing matrix row is told to
// show the matching target editor.
class QelTrivexv2_SEQ23_AssignTargetButton : public QelTrivexv2_GuiCommon
{
public:
    QelTrivexv2_SEQ23_AssignTargetButton();
    ~QelTrivexv2_SEQ23_AssignTargetButton() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void handleAsyncUpdate() override;
    void updateColours() override;
    void computeLayout() override;

    // Binds the hidden slider to the parameter and lights the button of its
    // value (held to the four buttons).
    void bindToParameter (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID);

    QelCLAF_SeqDirButton dirStyle;
    QelCLAF_SeqDirButton2 buttonStyle;
    int selectedIndex = 0;
    const juce::StringArray buttonTexts { "---", "SEQ", "MIDI", "CC" };
    QelLearnSafeTextButton buttons[4];
    QelLearnSafeSlider valueSlider;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> attachments;

private:
    void updateEnclosingRow();
    juce::Rectangle<int> buttonAreas[4];
    // What the attachment writes, for a click's gesture.
    juce::AudioProcessorValueTreeState* parameterState = nullptr;
    juce::RangedAudioParameter* targetParameter = nullptr;
    ScopedLookAndFeelRelease lookAndFeelRelease { &buttons[0], &buttons[1], &buttons[2], &buttons[3] };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelTrivexv2_SEQ23_AssignTargetButton)
};
