#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include "gui/shell/PanelPlaceholderPainting.h"
#include "gui/settings/QelTrivexv2_Setting_CenterPanelDispSelectButton.h"
#include "gui/settings/QelTrivexv2_Setting_SeqSettingPanel.h"
#include "gui/settings/QelTrivexv2_Setting_MidiSettingPanel.h"
#include "gui/settings/QelTrivexv2_Setting_PatternSnapPanel.h"
#include <juce_audio_processors/juce_audio_processors.h>

class QelRootScaleHandler;

// Stand-in for the settings area until it is built: it holds what the editor
// and the main GUI component use of it (the centre-display choice, the
// sequencer settings panels, the compact-mode flag and window-mode button),
// the two view selectors and the three bottom pages, with a simple layout.
class QelTrivexv2_Setting_SettingPanelMain : public QelTrivexv2_GuiCommon
{
public:
    QelTrivexv2_Setting_SettingPanelMain (juce::AudioProcessorValueTreeState& tree, QelRootScaleHandler*,
                                          juce::MidiKeyboardState& keyboardState);
    ~QelTrivexv2_Setting_SettingPanelMain() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void updateColours() override;

    int getCentreDisplayChoice() const { return centreDisplaySelector != nullptr ? centreDisplaySelector->selectedIndex : 0; }

    // Enables and shows only bottom page `index` (0 SEQ, 1 KEY, 2 SNAP; none for 3).
    void showBottomPanel (int index);

    // The editor's window mode, applied without a notification.
    void setCompactMode (bool compact)
    {
        compactMode = compact;
        windowModeButton.setToggleState (compact, juce::dontSendNotification);
    }

    QelCLAF_SeqDirButton lightButtonStyle;
    QelCLAF_SeqDirButton2 darkButtonStyle;
    std::unique_ptr<QelTrivexv2_Setting_CenterPanelDispSelectButton> centreDisplaySelector;
    std::unique_ptr<QelTrivexv2_SettingPanelSelButton> bottomSelector;
    std::unique_ptr<QelTrivexv2_Setting_SeqSettingPanel> seqSettingPanel;
    std::unique_ptr<QelTrivexv2_Setting_MidiSettingPanel> midiSettingPanel;
    std::unique_ptr<QelTrivexv2_Setting_PatternSnapPanel> snapPanel;
    bool compactMode = false;
    juce::TextButton windowModeButton;
};
