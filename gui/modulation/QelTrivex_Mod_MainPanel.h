#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include "gui/shell/LearnSafeControls.h"
#include "gui/shell/QelColorChangeButton.h"
#include "gui/shell/ScopedLookAndFeelRelease.h"
#include "gui/lookandfeel/FlatButtonStyles.h"
#include "gui/lookandfeel/NumberBoxStyle.h"
#include "gui/lookandfeel/RowButtonStyles.h"
#include "gui/modulation/QelTrivex_Mod_UnitPanel.h"
#include "gui/modulation/QelTrivexv2_Mod_ModMatrixMainPanel.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <array>

// The unit selector of the modulation section: "Mod1" over "Mod2".
class QelTrivexv2_Mod_UnitButton : public QelTrivexv2_GuiCommon
{
public:
    QelTrivexv2_Mod_UnitButton();
    ~QelTrivexv2_Mod_UnitButton() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void updateColours() override;
    void computeLayout() override;

    QelCLAF_SeqDirButton2 buttonStyle;
    int currentUnit = 0;
    const juce::StringArray unitNames { "Mod1", "Mod2" };
    juce::Rectangle<int> buttonAreas[2], innerArea;
    QelLearnSafeTextButton unitButtons[2];
    // Where the shown unit is kept; none outside an editor.
    QelUiStateStore* uiStateStore = nullptr;

private:
    ScopedLookAndFeelRelease styleRelease;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelTrivexv2_Mod_UnitButton)
};

// The editor's modulation display: colour pick, unit selector and smooth box
// on the left, the shown unit in the middle, the matrix on the right. The
// shown unit travels with the state as "ui_modunit".
class QelTrivex_Mod_MainPanel : public QelTrivexv2_GuiCommon
{
public:
    QelTrivex_Mod_MainPanel (juce::AudioProcessorValueTreeState& state, std::array<juce::Value, 4> unit1,
                             std::array<juce::Value, 4> unit2);
    ~QelTrivex_Mod_MainPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void valueChanged (juce::Value&) override;
    void updateColours() override;
    void computeLayout() override;
    void handleAsyncUpdate() override { updateColours(); }

    // Shows the unit of the selector, with its smooth box, and hides the other.
    virtual void showModUnit();

    // "ui_modunit" as the unit index it shows: 1 for "1", else 0.
    static int unitIndexFromState (const juce::var& property);
    // Where the view state and the section colour are written; none outside an editor.
    void setUiStateStore (QelUiStateStore* store);

    QelCLAF_ColorPickButton colourPickStyle;
    QelTrivexv2_CLAF_NumbBoxSlider numberBoxStyle;
    juce::Rectangle<int> colourButtonArea, leftArea, unitSelectorArea, unitArea, matrixArea, smoothArea, smoothCaptionArea;
    juce::Path separatorPath;
    QelColorChangeButton colourButton;
    juce::Value colourValue;
    QelTrivexv2_Mod_UnitButton unitSelector;
    juce::OwnedArray<QelTrivex_Mod_UnitPanel> unitPanels;
    std::unique_ptr<QelTrivexv2_Mod_ModMatrixMainPanel> matrixView;
    QelLearnSafeSlider smoothSliders[2];
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> attachments;

private:
    void setupSmoothSlider (juce::Slider&, const juce::String& name, const juce::String& tooltip);

    ScopedLookAndFeelRelease styleRelease { &smoothSliders[0], &smoothSliders[1], &colourButton };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelTrivex_Mod_MainPanel)
};
