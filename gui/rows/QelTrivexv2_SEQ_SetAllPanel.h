#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include "gui/lookandfeel/WidgetStyles.h"
#include "gui/shell/LearnSafeControls.h"

#include <array>

// The set-all tool of a row: a target menu, one value knob per target (only
// the chosen target's knob shows) and "Set", which sends one setAllSteps
// command to the editor. Target and values live only in the widgets.

// The SEQ1 tool: seven targets, captions "Target" and "Value" above.
class QelTrivexv2_SEQ_Row1SetAllPanel : public QelTrivexv2_GuiCommon
{
public:
    QelTrivexv2_SEQ_Row1SetAllPanel();
    ~QelTrivexv2_SEQ_Row1SetAllPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void updateColours() override;
    void computeLayout() override;

    // Shows and enables the chosen target's knob only.
    void updateValueControls();

    static constexpr int numTargets = 7;

    // The value "Set" sends for a target id and a knob value: the octave's
    // five positions become 0 .. 1, other ids send the value, no target 0.
    static float valueToSend (int targetId, double knobValue);

private:
    QelCLAF_SeqDirButton setButtonLaf;
    QelTrivexv2_CLAF_NumbBoxSlider valueKnobLaf;
    QelCLAF_Trivexv2_FlatMenu targetMenuLaf;

public:
    juce::Rectangle<int> targetCaptionBounds, valueCaptionBounds, setButtonBounds, targetMenuBounds, valueKnobsBounds;
    QelLearnSafeTextButton setButton;
    juce::ComboBox targetMenu;
    std::array<QelLearnSafeSlider, numTargets> valueKnobs;

private:
    void setupValueKnob (juce::Slider&, const juce::String& name);
    void applySkinColours();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelTrivexv2_SEQ_Row1SetAllPanel)
};

// The SEQ2/SEQ3 tool: targets "Knob" and "On/Off" on one line; rowIndex 0
// SEQ2, 1 SEQ3.
class QelTrivexv2_SEQ_Row23SetAllPanel : public QelTrivexv2_GuiCommon
{
public:
    explicit QelTrivexv2_SEQ_Row23SetAllPanel (int rowIndex);
    ~QelTrivexv2_SEQ_Row23SetAllPanel() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void updateColours() override;
    void computeLayout() override;

    static constexpr int numTargets = 2;

private:
    QelCLAF_SeqDirButton2 setButtonLaf;
    QelTrivexv2_CLAF_NumbBoxSlider valueKnobLaf;
    QelCLAF_Trivexv2_FlatMenu targetMenuLaf;
    const int rowIndex;

public:
    juce::Rectangle<int> setButtonBounds, targetMenuBounds, valueKnobsBounds;
    QelLearnSafeTextButton setButton;
    juce::ComboBox targetMenu;
    std::array<QelLearnSafeSlider, numTargets> valueKnobs;

private:
    void setupValueKnob (juce::Slider&, const juce::String& name, const juce::String& tooltip);
    void showChosenKnob();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelTrivexv2_SEQ_Row23SetAllPanel)
};
