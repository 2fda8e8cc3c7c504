#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include "gui/shell/LearnSafeControls.h"
#include "gui/shell/ScopedLookAndFeelRelease.h"
#include "gui/lookandfeel/RowButtonStyles.h"
#include "gui/modulation/qelModulator_GuiCommon.h"
#include "gui/shell/QelUiStateStore.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <array>

// The strip of six engine buttons of a unit over a hidden slider that carries
// the unit's "_engine" parameter. A click on a button that turns on writes the
// parameter; a parameter change lights its button later, without writing.
class QelTrivexv2_Mod_ModEngineSelButton : public QelTrivexv2_GuiCommon
{
public:
    QelTrivexv2_Mod_ModEngineSelButton();
    ~QelTrivexv2_Mod_ModEngineSelButton() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void updateColours() override;
    void computeLayout() override;
    void handleAsyncUpdate() override;

    // Shows the engine panel of the slider's engine in the enclosing unit
    // panel and hides the others.
    void applyVisibility();

    // Binds the hidden slider to the unit's engine parameter.
    void bindToParameter (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID);

    QelCLAF_SeqDirButton2 buttonStyle;
    QelLearnSafeTextButton engineButtons[6];
    int currentEngine = 0;
    QelLearnSafeSlider engineSlider;
    const juce::StringArray engineNames { "LFO", "D-LFO", "P-LFO", "S-LFO", "S&H", "----" };
    juce::Rectangle<int> buttonBounds[6];
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachments;

private:
    // What the attachment writes, for a click's gesture.
    juce::AudioProcessorValueTreeState* parameterState = nullptr;
    juce::RangedAudioParameter* engineParameter = nullptr;
    ScopedLookAndFeelRelease styleRelease;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelTrivexv2_Mod_ModEngineSelButton)
};

// The panel of one modulation unit: the five engine panels stacked on one
// area, only the selected one visible, over the engine selector.
class QelTrivex_Mod_UnitPanel : public QelTrivexv2_GuiCommon
{
public:
    QelTrivex_Mod_UnitPanel (juce::AudioProcessorValueTreeState& state, std::array<juce::Value, 4> unit1DisplayValues,
                             std::array<juce::Value, 4> unit2DisplayValues, int unitIndex);
    ~QelTrivex_Mod_UnitPanel() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void updateColours() override;
    void computeLayout() override;
    void handleAsyncUpdate() override { updateColours(); }

    // The engine index the selector's slider holds, limited to 0..5.
    int selectedEngine() const;
    // Engine panel k visible exactly when k is the selected engine.
    void showSelectedEngine();

    const int unitIndex;
    juce::Rectangle<int> engineArea, selectorArea;
    QelTrivexv2_Mod_ModEngineSelButton engineSelector;
    std::array<qelModulator_GuiCommon*, 5> enginePanels {};

    // Where the unit's colour is kept; none outside an editor.
    QelUiStateStore* uiStateStore = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelTrivex_Mod_UnitPanel)
};
