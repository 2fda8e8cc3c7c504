#pragma once

#include "gui/settings/QelTrivexv2_Setting_Seq1SettingPanel.h"
#include "gui/settings/QelTrivexv2_Setting_Seq23SettingPanel.h"

// Stand-in for the sequencer settings panel until it is built.
class QelTrivexv2_Setting_SeqSettingPanel : public QelTrivexv2_GuiCommon
{
public:
    explicit QelTrivexv2_Setting_SeqSettingPanel (juce::AudioProcessorValueTreeState& tree)
    {
        seq1SettingPanel = std::make_unique<QelTrivexv2_Setting_Seq1SettingPanel>();
        seq23SettingPanels.add (new QelTrivexv2_Setting_Seq23SettingPanel (tree, 0));
        seq23SettingPanels.add (new QelTrivexv2_Setting_Seq23SettingPanel (tree, 1));
        addAndMakeVisible (*seq1SettingPanel);
        for (auto* p : seq23SettingPanels)
            addAndMakeVisible (p);
    }

    // SEQ1's settings on the left half, SEQ2 and SEQ3 side by side on the right.
    void resized() override
    {
        const int w = getWidth(), h = getHeight(), half = w / 2, quarter = (w - half) / 2;
        seq1SettingPanel->setBounds (0, 0, half, h);
        seq23SettingPanels[0]->setBounds (half, 0, quarter, h);
        seq23SettingPanels[1]->setBounds (half + quarter, 0, w - half - quarter, h);
    }

    std::unique_ptr<QelTrivexv2_Setting_Seq1SettingPanel> seq1SettingPanel;
    juce::OwnedArray<QelTrivexv2_Setting_Seq23SettingPanel> seq23SettingPanels;
};
