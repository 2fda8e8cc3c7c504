#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include "gui/lookandfeel/WidgetStyles.h"
#include "gui/shell/LearnSafeControls.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>

// The play-direction choice of one row as six joined radio buttons
// ">", "<", "><1", "><2", "R1", "R2". A hidden slider carries the parameter:
// the attachment keeps it in step with the host, the panel translates between
// the lit button and the slider's value in both directions.
class QelTrivexv2_SEQ_SeqDirPanel : public QelTrivexv2_GuiCommon
{
public:
    // The SEQ1 row passes true (filled buttons, black text when lit);
    // SEQ2 and SEQ3 pass false (outlined buttons).
    explicit QelTrivexv2_SEQ_SeqDirPanel (bool useFilledStyle);
    ~QelTrivexv2_SEQ_SeqDirPanel() override;

    // Binds the hidden slider to the row's direction parameter and lights the
    // stored direction without writing anything back. Called once.
    void attachParameter (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterID);

    void paint (juce::Graphics&) override {}
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void updateColours() override;
    void computeLayout() override;
    void handleAsyncUpdate() override;

    static constexpr int numDirections = 6;

    int getSelectedDirection() const noexcept                { return selectedDirection; }
    juce::TextButton& getDirectionButton (int index)         { return directionButtons[(size_t) index]; }
    const juce::Rectangle<int>& getButtonBounds (int index) const { return directionButtonBounds[(size_t) index]; }

private:
    void lightDirection (int direction);

    QelCLAF_SeqDirButton seqDirButtonLaf;
    QelCLAF_SeqDirButton2 seqDirButton2Laf;
    const bool useFilledStyle;
    std::array<QelLearnSafeTextButton, numDirections> directionButtons;
    int selectedDirection = 0;
    juce::Slider directionSlider;
    const juce::StringArray directionNames { ">", "<", "><1", "><2", "R1", "R2" };
    std::array<juce::Rectangle<int>, numDirections> directionButtonBounds;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachments;
    // The bound parameter and its tree: a click is written as one gesture and
    // one undo step.
    juce::RangedAudioParameter* directionParameter = nullptr;
    juce::AudioProcessorValueTreeState* parameterState = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelTrivexv2_SEQ_SeqDirPanel)
};
