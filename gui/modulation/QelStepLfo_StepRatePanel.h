/*
 * Declares the rate row of the step-LFO editor, which holds two parallel sets of controls and
 * their parameter attachments. An index means the same step in menus and boxes, and rateMode
 * decides which set is seen.
 */
#pragma once

#include "gui/lookandfeel/MenuStyles.h"
#include "gui/lookandfeel/ModuleSliderStyles.h"
#include "gui/modulation/QelStepLfo_StepColumns.h"
#include "gui/modulation/qelModulator_GuiCommon.h"
#include "gui/shell/LearnSafeControls.h"
#include "gui/shell/QelComboBoxAttachment.h"
#include "gui/shell/ScopedLookAndFeelRelease.h"

// Each step's rate: a menu of tempo divisions (mode 1) or a multiplier box (mode 2).
class QelStepLfo_StepRatePanel : public qelModulator_GuiCommon
{
public:
    QelStepLfo_StepRatePanel();
    ~QelStepLfo_StepRatePanel() override;

    void resized() override;
    void updateColours() override;
    void updateRateModeVisibility();
    void rotateInWindow (int direction, int start, int size);

    // "steprate": rate_mode1_step<n> (item ID) and rate_mode2_step<n> (box value).
    juce::ValueTree& getPanelState() override;
    void setState (const juce::ValueTree&);
    void createStateTree();

    // 0 shows the menus, anything else the boxes; call updateRateModeVisibility after changing it.
    int rateMode = 0;
    juce::OwnedArray<QelLearnSafeComboBox> menus;
    juce::OwnedArray<QelLearnSafeSlider> boxes;
    juce::OwnedArray<QelComboBoxAttachment> menuAttachments;
    juce::OwnedArray<QelSliderAttachment> boxAttachments;

private:
    QelModule_CLAF_FlatMenu menuStyle;
    QelModule_CLAF_NumbBoxSlider boxStyle;
    // Must stay the last member: it is then destroyed first, before the styles and controls it
    // deals with.
    ScopedLookAndFeelRelease styleRelease;
};
