#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include "gui/lookandfeel/RowButtonStyles.h"
#include "gui/shell/QelBottomPageSwitch.h"
#include "gui/settings/QelTrivexv2_Setting_CenterPanelDispSelectButton.h"
#include "gui/settings/QelTrivexv2_Setting_SeqSettingPanel.h"
#include "gui/settings/QelTrivexv2_Setting_MidiSettingPanel.h"
#include "gui/settings/QelTrivexv2_Setting_PatternSnapPanel.h"
#include <juce_audio_processors/juce_audio_processors.h>

class QelRootScaleHandler;

// The editor's lower settings area: the window-size button and the
// centre-display selector in the top-left tab, and the bottom pages (SEQ,
// KEY, SNAP) to the right of a separator.
class QelTrivexv2_Setting_SettingPanelMain : public QelTrivexv2_GuiCommon,
                                             public QelBottomPageSwitch
{
public:
    QelTrivexv2_Setting_SettingPanelMain (juce::AudioProcessorValueTreeState& state, QelRootScaleHandler* scaleHandler,
                                          juce::MidiKeyboardState& keyboardState);
    ~QelTrivexv2_Setting_SettingPanelMain() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void updateColours() override;
    void computeLayout() override;
    void handleAsyncUpdate() override { updateColours(); }

    int getCentreDisplayChoice() const { return centreSelector != nullptr ? centreSelector->selectedIndex : 0; }

    // The editor's window mode, applied without a notification.
    void setCompactMode (bool compact);

    // Shows and enables only bottom page k (0 SEQ, 1 KEY, 2 SNAP); 3 shows none.
    void showBottomPanel (int k) override;

    QelCLAF_SeqDirButton lightSelectorStyle;
    QelCLAF_SeqDirButton2 darkSelectorStyle;
    bool compactMode = false;
    juce::Rectangle<int> tabArea, minMaxArea, centreSelectorArea, bottomPanelArea, bottomSelectorArea;
    juce::Path tabPath, linePath;
    std::unique_ptr<QelTrivexv2_Setting_CenterPanelDispSelectButton> centreSelector;
    std::unique_ptr<QelTrivexv2_SettingPanelSelButton> bottomSelector;
    std::unique_ptr<QelTrivexv2_Setting_SeqSettingPanel> seqSettingPanel;
    std::unique_ptr<QelTrivexv2_Setting_MidiSettingPanel> midiSettingPanel;
    std::unique_ptr<QelTrivexv2_Setting_PatternSnapPanel> snapshotPanel;
    std::unique_ptr<juce::DrawableButton> minMaxButton;
    std::unique_ptr<juce::Drawable> shrinkIcon, expandIcon;
};
