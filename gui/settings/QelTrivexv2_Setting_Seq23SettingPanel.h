#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include "gui/shell/LearnSafeControls.h"
#include "gui/shell/QelComboBoxAttachment.h"
#include "gui/lookandfeel/NumberBoxStyle.h"
#include "gui/lookandfeel/LabelStyles.h"
#include "gui/lookandfeel/MenuStyles.h"
#include "gui/shell/ScopedLookAndFeelRelease.h"
#include <juce_audio_processors/juce_audio_processors.h>

// The "Target Param" menu of a SEQ2/SEQ3 settings panel: which property of
// SEQ1 the row's output drives ("seq" + N + "set_tar_main").
class QelTrivexv2_Setting_Seq23AssignPanel : public QelTrivexv2_GuiCommon
{
public:
    QelTrivexv2_Setting_Seq23AssignPanel (juce::AudioProcessorValueTreeState& tree, int rowIndex);
    ~QelTrivexv2_Setting_Seq23AssignPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void updateColours() override;
    void computeLayout() override;
    void handleAsyncUpdate() override { updateColours(); }

    QelCLAF_Trivexv2_FlatMenu style;
    const int row;
    QelLearnSafeComboBox targetMenu;
    juce::Rectangle<int> titleRect, menuRect;
    juce::OwnedArray<QelComboBoxAttachment> attachments;
    ScopedLookAndFeelRelease lookAndFeelRelease { &targetMenu };
};

// The settings of value row SEQ2 (row 0) or SEQ3 (row 1): the target menu and
// the "Min" and "Range" boxes the row's output is scaled into.
class QelTrivexv2_Setting_Seq23SettingPanel : public QelTrivexv2_GuiCommon
{
public:
    QelTrivexv2_Setting_Seq23SettingPanel (juce::AudioProcessorValueTreeState& tree, int rowIndex);
    ~QelTrivexv2_Setting_Seq23SettingPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void updateColours() override;
    void computeLayout() override;
    void handleAsyncUpdate() override { updateColours(); }

    QelTrivexv2_CLAF_NumbBoxSlider numberBoxStyle;
    QelCLAF_SectionLabel labelStyle;
    const int row;
    QelLearnSafeSlider minBox, rangeBox;
    std::unique_ptr<QelTrivexv2_Setting_Seq23AssignPanel> assignPanel;
    juce::Rectangle<int> labelRect, assignRect, minRect, rangeRect, outputTitleRect;
    juce::Label sectionLabel;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> attachments;

private:
    void dressLabel();
    ScopedLookAndFeelRelease lookAndFeelRelease { &sectionLabel, &minBox, &rangeBox };
};
