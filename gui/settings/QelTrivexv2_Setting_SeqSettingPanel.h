#pragma once

#include "gui/settings/QelTrivexv2_Setting_Seq1SettingPanel.h"
#include "gui/settings/QelTrivexv2_Setting_Seq23SettingPanel.h"
#include <juce_audio_processors/juce_audio_processors.h>

class QelRootScaleHandler;

// The SEQ page: SEQ1, SEQ2 and SEQ3 settings side by side, with separators.
// The main GUI component colours the three panels by their rows.
class QelTrivexv2_Setting_SeqSettingPanel : public QelTrivexv2_GuiCommon
{
public:
    QelTrivexv2_Setting_SeqSettingPanel (juce::AudioProcessorValueTreeState& state, QelRootScaleHandler* scaleHandler);
    ~QelTrivexv2_Setting_SeqSettingPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void updateColours() override;
    void computeLayout() override;
    void handleAsyncUpdate() override { updateColours(); }

    juce::Rectangle<int> seq1Area, seq2Area, seq3Area;
    juce::Path separatorPath;
    std::unique_ptr<QelTrivexv2_Setting_Seq1SettingPanel> seq1Panel;
    juce::OwnedArray<QelTrivexv2_Setting_Seq23SettingPanel> seq23Panels;
};
