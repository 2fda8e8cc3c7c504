#pragma once

#include "gui/settings/QelTrivexv2_Setting_Seq1SettingPanel.h"
#include "gui/settings/QelTrivexv2_Setting_Seq23SettingPanel.h"

// Stand-in for the sequencer settings panel until it is built.
class QelTrivexv2_Setting_SeqSettingPanel : public QelTrivexv2_GuiCommon
{
public:
    QelTrivexv2_Setting_SeqSettingPanel()
    {
        seq1SettingPanel = std::make_unique<QelTrivexv2_Setting_Seq1SettingPanel>();
        seq23SettingPanels.add (new QelTrivexv2_Setting_Seq23SettingPanel (0));
        seq23SettingPanels.add (new QelTrivexv2_Setting_Seq23SettingPanel (1));
    }

    std::unique_ptr<QelTrivexv2_Setting_Seq1SettingPanel> seq1SettingPanel;
    juce::OwnedArray<QelTrivexv2_Setting_Seq23SettingPanel> seq23SettingPanels;
};
