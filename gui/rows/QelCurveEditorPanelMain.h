#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include "gui/lookandfeel/WidgetStyles.h"
#include "gui/shell/LearnSafeControls.h"
#include "gui/rows/QelCurveEditorPanel.h"
#include "gui/rows/QelCurveModeSource.h"
#include "gui/shell/ScopedLookAndFeelRelease.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <memory>

// The two stacked buttons "1" and "2" choosing one or two control points for
// a curve. A hidden slider carries "curveN_mode"; a click writes it as one
// gesture and switches the frame's surface.
class QelTrivexv2_Curve_ModeButton : public QelTrivexv2_GuiCommon
{
public:
    QelTrivexv2_Curve_ModeButton (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterID);
    ~QelTrivexv2_Curve_ModeButton() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void updateColours() override;
    void computeLayout() override;
    void handleAsyncUpdate() override;

    int currentMode = 0;
    const juce::StringArray modeTexts { "1", "2" };
    std::array<juce::Rectangle<int>, 2> buttonAreas;
    std::array<QelLearnSafeTextButton, 2> buttons;
    juce::Slider modeSlider { "Curve Button" };

private:
    QelCLAF_SeqDirButton2 buttonStyle;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    juce::RangedAudioParameter* modeParameter = nullptr;
    juce::AudioProcessorValueTreeState* parameterState = nullptr;
    ScopedLookAndFeelRelease lookAndFeelRelease { &buttons[0], &buttons[1] };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelTrivexv2_Curve_ModeButton)
};

// One clock curve's frame: its number, the mode buttons, Reset and the
// editing surface.
class QelCurveEditorPanelMain : public QelTrivexv2_GuiCommon,
                                public QelCurveModeSource
{
public:
    QelCurveEditorPanelMain (juce::AudioProcessorValueTreeState& parameters, int curveIndex);
    ~QelCurveEditorPanelMain() override;

    // The mode buttons' choice, held to 0..1; 0 without the buttons.
    int chosenCurveMode() const override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void updateColours() override;
    void computeLayout() override;
    void handleAsyncUpdate() override;

    const int curveIndex;
    juce::Rectangle<int> surfaceRect, labelRect, modeRect, resetRect;
    std::unique_ptr<QelTrivexv2_Curve_ModeButton> modeButton;
    juce::TextButton resetButton;
    std::unique_ptr<QelCurveEditorPanel> surface;

private:
    QelCLAF_SeqDirButton2 resetStyle;
    ScopedLookAndFeelRelease lookAndFeelRelease { &resetButton };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelCurveEditorPanelMain)
};

// The button colours of the mode buttons and Reset, from a panel's palette.
void applyCurveButtonColours (juce::TextButton& button, const QelTrivexv2_CommonColor& palette);
