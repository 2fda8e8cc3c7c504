#pragma once

#include "gui/settings/QelTrivexv2_RadioSelector.h"
#include "gui/lookandfeel/RowButtonStyles.h"

// The settings area's view strips.

// "SEQ2/3", "Mod", "Curve": which panel the centre of the window shows. The
// choice goes to the centre panel and to the view state "ui_centerpanel".
class QelTrivexv2_Setting_CenterPanelDispSelectButton : public QelTrivexv2_RadioSelector
{
public:
    QelTrivexv2_Setting_CenterPanelDispSelectButton();
    ~QelTrivexv2_Setting_CenterPanelDispSelectButton() override;
    void updateColours() override;

    QelCLAF_CenterPanelSelButton style;

protected:
    void choiceMade (int index, bool changed) override;
};

// "SEQ", "KEY", "SNAP", "----": which bottom page the settings area shows.
// Clicking the lit button applies the page visibility and writes the view
// state again.
class QelTrivexv2_SettingPanelSelButton : public QelTrivexv2_RadioSelector
{
public:
    QelTrivexv2_SettingPanelSelButton();
    ~QelTrivexv2_SettingPanelSelButton() override;
    void updateColours() override;
    // Re-dresses the buttons for the current skin with the given style.
    void updateButtonTheme (juce::LookAndFeel* styleToUse);

    QelCLAF_SeqDirButton lightStyle;
    QelCLAF_SeqDirButton2 darkStyle;

protected:
    void choiceMade (int index, bool changed) override;
};
