#pragma once

#include "gui/modulation/QelDrawableLfo_WaveDrawPanel.h"
#include "gui/shell/LearnSafeControls.h"
#include "gui/shell/QelComboBoxAttachment.h"
#include "gui/shell/ScopedLookAndFeelRelease.h"
#include "gui/lookandfeel/ModuleSliderStyles.h"
#include "gui/lookandfeel/ModuleButtonStyles.h"
#include "gui/lookandfeel/RowButtonStyles.h"

// The interpolation selector of the draw-LFO: "Linear", "Spline", "None"
// over a hidden slider that carries "_dlfo_interp".
class QelDrawableLfo_InterpButton : public qelModulator_GuiCommon
{
public:
    QelDrawableLfo_InterpButton();
    ~QelDrawableLfo_InterpButton() override;

    void paint (juce::Graphics& g) override { g.fillAll (panelColours[3]); }
    void resized() override;
    void sliderValueChanged (juce::Slider*) override { triggerAsyncUpdate(); }
    void buttonClicked (juce::Button*) override;
    void handleAsyncUpdate() override;
    void updateColours() override;
    void computeLayout() override;

    QelCLAF_SeqDirButton2 buttonStyle;
    int selectedIndex = 0;
    const juce::StringArray modeNames { "Linear", "Spline", "None" };
    juce::Rectangle<int> buttonAreas[3];
    QelLearnSafeTextButton buttons[3];
    QelLearnSafeSlider modeSlider;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> attachments;
    // What the attachment writes, for a click's gesture.
    juce::AudioProcessorValueTreeState* parameterState = nullptr;
    juce::RangedAudioParameter* modeParameter = nullptr;

private:
    void updateDisplay();
    ScopedLookAndFeelRelease styleRelease;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelDrawableLfo_InterpButton)
};

// The step tools: randomize, clear, rotate left, rotate right (visible steps only).
class QelDrawableLfo_RCArrowButton : public qelModulator_GuiCommon
{
public:
    QelDrawableLfo_RCArrowButton();
    ~QelDrawableLfo_RCArrowButton() override;

    void paint (juce::Graphics& g) override { g.fillAll (panelColours[3]); }
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void updateColours() override;
    void computeLayout() override;

    QelCLAF_SeqDirButton2 buttonStyle;
    const juce::StringArray toolNames { "R", "C", "<", ">" };
    juce::Rectangle<int> buttonAreas[4];
    juce::TextButton buttons[4];

private:
    ScopedLookAndFeelRelease styleRelease;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelDrawableLfo_RCArrowButton)
};

// The draw-LFO's position light.
class ledComp : public juce::Component
{
public:
    ~ledComp() override = default;
    void paint (juce::Graphics& g) override { g.fillAll (colour); }
    void resized() override { repaint(); }
    juce::Colour colour { 0xffffffff };
};

// The draw-LFO engine panel: step tools over the step editor on the left; the
// position light, curve display, interpolation selector, rate and phase knobs
// with Sync and their value texts on the right.
class QelDrawableLfo_MainPanel : public qelModulator_GuiCommon
{
public:
    QelDrawableLfo_MainPanel();
    ~QelDrawableLfo_MainPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void valueChanged (juce::Value&) override;
    void attachParameters (juce::AudioProcessorValueTreeState&, int unitIndex) override;
    void setDisplayValueSource2 (juce::Value&) override;
    void handleAsyncUpdate() override { updateColours(); }
    void updateColours() override;
    void computeLayout() override;

    // Where the light goes for position v (limited to 0..1) on the track, and
    // over how long: 40 ms forward, at once when the cycle starts again.
    struct LedMove { juce::Rectangle<int> bounds; int milliseconds; float position; };
    static LedMove ledMoveFor (double v, float lastPosition, juce::Rectangle<int> track, juce::Rectangle<int> led);

    QelModule_CLAF_Knob1 knobStyle;
    QelModule_CLAF_FlatButton flatButtonStyle;
    QelCLAF_MenuIconButton menuIconStyle;
    juce::Rectangle<int> stepEditorArea, displayArea, menuArea, captionArea, sizeBoxArea, toolsArea, ledTrackArea,
                         ledArea, interpArea, rateKnobArea, phaseKnobArea, syncArea, rateTextArea, phaseTextArea;
    juce::Value positionValue;
    QelDrawableLfo_WaveDrawPanel stepEditor;
    QelDrawableLfo_WaveDispPanel display;
    float lastLedValue = 0.0f;
    juce::ComponentAnimator animator;
    ledComp led;
    juce::TextButton menuButton;
    QelLearnSafeComboBox sizeBox;
    // The box's selected id: the item attachment shows host changes without
    // notifying the box's listeners, so the step count follows this value.
    juce::Value sizeIdValue;
    QelDrawableLfo_InterpButton interpSelector;
    QelDrawableLfo_RCArrowButton stepTools;
    QelLearnSafeSlider rateKnob, phaseKnob;
    QelLearnSafeTextButton syncButton;
    juce::Label rateText, phaseText;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachments;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment> buttonAttachments;
    juce::OwnedArray<QelComboBoxAttachment> boxAttachments;

    void updateKnobValueText (int which);

private:
    void setupModKnob (juce::Slider&, const juce::String& name, const juce::String& tooltip);

    ScopedLookAndFeelRelease styleRelease { &rateKnob, &phaseKnob, &syncButton, &menuButton };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelDrawableLfo_MainPanel)
};
