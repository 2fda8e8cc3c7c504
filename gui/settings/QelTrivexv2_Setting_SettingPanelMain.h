#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include "gui/shell/PanelPlaceholderPainting.h"
#include "gui/settings/QelTrivexv2_Setting_CenterPanelDispSelectButton.h"
#include "gui/settings/QelTrivexv2_Setting_SeqSettingPanel.h"
#include <juce_audio_processors/juce_audio_processors.h>

class QelRootScaleHandler;

// Stand-in for the settings area until it is built: it holds what the editor
// and the main GUI component use of it (the centre-display choice, the
// sequencer settings panels, the compact-mode flag and window-mode button).
class QelTrivexv2_Setting_SettingPanelMain : public QelTrivexv2_GuiCommon
{
public:
    QelTrivexv2_Setting_SettingPanelMain (juce::AudioProcessorValueTreeState& tree, QelRootScaleHandler*,
                                          juce::MidiKeyboardState&)
    {
        centreDisplaySelector = std::make_unique<QelTrivexv2_Setting_CenterPanelDispSelectButton> (tree);
        seqSettingPanel = std::make_unique<QelTrivexv2_Setting_SeqSettingPanel>();
        windowModeButton.setClickingTogglesState (true);
    }

    void paint (juce::Graphics& g) override
    {
        paintPanelPlaceholder (g, getLocalBounds(), "Settings", panelColours[6]);
    }

    void updateColours() override { repaint(); }

    int getCentreDisplayChoice() const { return centreDisplaySelector != nullptr ? centreDisplaySelector->choice : 0; }

    // The editor's window mode, applied without a notification.
    void setCompactMode (bool compact)
    {
        compactMode = compact;
        windowModeButton.setToggleState (compact, juce::dontSendNotification);
    }

    std::unique_ptr<QelTrivexv2_Setting_CenterPanelDispSelectButton> centreDisplaySelector;
    std::unique_ptr<QelTrivexv2_Setting_SeqSettingPanel> seqSettingPanel;
    bool compactMode = false;
    juce::TextButton windowModeButton;
};
