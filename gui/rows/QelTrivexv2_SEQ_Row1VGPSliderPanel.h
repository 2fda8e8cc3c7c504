#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include "gui/lookandfeel/WidgetStyles.h"
#include "gui/shell/LearnSafeControls.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>

// A vertical step slider that writes its own value bubble:
// "Velo  :  100", "Gate  :  50%", "Prob  :  99%".
class PopupSlider : public QelLearnSafeSlider
{
public:
    PopupSlider() = default;
    ~PopupSlider() override = default;

    juce::String getTextFromValue (double value) override;

    int sliderKind = 0;   // 0 velocity, 1 gate, 2 probability

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupSlider)
};

// The lower part of a SEQ1 step column: velocity, gate and probability as
// three slim bars over rounded backgrounds with the captions "V", "G", "P".
// The column sets the sliders up and creates their bindings; this panel owns
// them, lays them out, paints the backgrounds and follows the section colour.
class QelTrivexv2_SEQ_Row1VGPSliderPanel : public QelTrivexv2_GuiCommon
{
public:
    QelTrivexv2_SEQ_Row1VGPSliderPanel();
    ~QelTrivexv2_SEQ_Row1VGPSliderPanel() override;

    // Prepares one of the three sliders; its value bubble shows inside popupParent.
    void setupSlider (PopupSlider& slider, const juce::String& name, const juce::String& tooltip,
                      juce::Component* popupParent);

    void paint (juce::Graphics&) override;
    void resized() override;
    void updateColours() override;
    void computeLayout() override;
    void handleAsyncUpdate() override;

private:
    juce::SharedResourcePointer<QelCLAF_VerticalSlider> verticalSliderLaf;

public:
    PopupSlider velocitySlider, gateSlider, probSlider;
    std::array<juce::Rectangle<int>, 3> sliderBounds, captionBounds;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachments;

private:
    bool isLightSkin() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelTrivexv2_SEQ_Row1VGPSliderPanel)
};
