#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include "gui/shell/LearnSafeControls.h"
#include "gui/lookandfeel/RowButtonStyles.h"
#include <juce_audio_processors/juce_audio_processors.h>

// Two radio-grouped buttons that mirror a hidden slider attached to a
// two-valued parameter. A click moves the slider (and so the parameter); a
// parameter change moves the slider, and the buttons follow it later on the
// message loop without reporting a click, so nothing is written back.
class QelTwoChoiceSwitch : public QelTrivexv2_GuiCommon
{
public:
    QelTwoChoiceSwitch (const juce::String& firstName, const juce::String& secondName,
                        const juce::String& tooltip, int firstEdges, int secondEdges,
                        const juce::String& sliderName);
    ~QelTwoChoiceSwitch() override;

    // Binds the hidden slider to the parameter and lights the button of its value.
    void attach (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID);

    void paint (juce::Graphics&) override {}
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void updateColours() override;
    void handleAsyncUpdate() override;

    QelCLAF_SeqDirButton choiceButtonStyle;
    int choiceIndex = 0;
    juce::StringArray choiceNames;
    std::array<juce::Rectangle<int>, 2> choiceAreas;
    juce::Slider choiceSlider;
    std::array<QelLearnSafeTextButton, 2> choiceButtons;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> choiceAttachments;
};
