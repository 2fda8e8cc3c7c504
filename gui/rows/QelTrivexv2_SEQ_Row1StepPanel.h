#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include "gui/lookandfeel/WidgetStyles.h"
#include "gui/shell/LearnSafeControls.h"
#include "gui/rows/QelTrivexv2_SEQ_Row1VGPSliderPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

struct SharedScaleState;

// One step of the note row SEQ1: pitch knob, the pitch named as a note under
// this instance's scale, lock, octave strip, slur, mute and the velocity, gate
// and probability sliders. All eight controls are bound to the step's
// parameters; the column only computes the note name, through a one-shot timer
// shortly after the knob moves or the scale changes.
class QelTrivexv2_SEQ_Row1StepPanel : public QelTrivexv2_GuiCommon
{
public:
    // stepIndex 0..15; popupParent holds the sliders' value bubbles;
    // scaleState is the instance's own scale state (the processor's).
    QelTrivexv2_SEQ_Row1StepPanel (juce::AudioProcessorValueTreeState& parameters, int stepIndex,
                                   juce::Component* popupParent, std::shared_ptr<SharedScaleState> scaleState);
    ~QelTrivexv2_SEQ_Row1StepPanel() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void timerCallback() override;
    void sliderValueChanged (juce::Slider*) override;
    void updateColours() override;
    void computeLayout() override;
    void handleAsyncUpdate() override;

    // The note name of a knob value under the given scale settings; the
    // display's rule, kept apart so it can be checked on its own.
    static juce::String pitchNameFor (SharedScaleState& state, double knobValue);

    juce::Slider& getPitchKnob() noexcept                   { return pitchKnob; }
    juce::Label& getPitchLabel() noexcept                   { return pitchLabel; }
    juce::Slider& getOctaveSlider() noexcept                { return octaveSlider; }
    juce::TextButton& getSlurButton() noexcept              { return slurButton; }
    juce::TextButton& getMuteButton() noexcept              { return muteButton; }
    juce::TextButton& getLockButton() noexcept              { return lockButton; }
    QelTrivexv2_SEQ_Row1VGPSliderPanel* getVgpPanel() noexcept { return vgpPanel.get(); }

private:
    juce::SharedResourcePointer<QelTrivexv2_CLAF_PitchKnob2> pitchKnob2Laf;
    juce::SharedResourcePointer<QelTrivexv2_CLAF_PitchKnob3> pitchKnob3Laf;
    juce::SharedResourcePointer<QelCLAF_OctSlider> octSliderLaf;
    juce::SharedResourcePointer<QelCLAF_OctSliderLight> octSliderLightLaf;
    QelCLAF_FlatButton flatButtonLaf;
    QelCLAF_FlatButtonLight flatButtonLightLaf;
    juce::SharedResourcePointer<QelCLAF_PitchDispLabel> pitchDispLabelLaf;
    juce::SharedResourcePointer<QelCLAF_LockButton> lockButtonLaf;
    const int stepIndex;

public:
    juce::Rectangle<int> pitchKnobBounds, pitchLabelBounds, octaveSliderBounds, slurButtonBounds,
                         muteButtonBounds, vgpPanelBounds, lockButtonBounds;

private:
    std::shared_ptr<SharedScaleState> scaleState;
    QelLearnSafeSlider pitchKnob;
    juce::Label pitchLabel;
    QelLearnSafeSlider octaveSlider;
    QelLearnSafeTextButton slurButton;
    QelLearnSafeTextButton muteButton;
    std::unique_ptr<QelTrivexv2_SEQ_Row1VGPSliderPanel> vgpPanel;
    QelLearnSafeTextButton lockButton;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachments;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment> buttonAttachments;

    bool isLightSkin() const;
    void setupButton (juce::TextButton& button, const juce::String& text, const juce::String& tooltip);
    void updatePitchDisplay();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelTrivexv2_SEQ_Row1StepPanel)
};
