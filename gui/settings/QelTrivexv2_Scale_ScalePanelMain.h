/*
 * Declares the container that owns both scale panels and the mode switch, and whose timer, Value
 * and async callbacks lead back to resized() or updateColours().
 */
#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include "gui/lookandfeel/FlatButtonStyles.h"
#include "gui/settings/QelTrivexv2_Scale_NormalCustomButton.h"
#include "gui/settings/QelTrivexv2_Scale_NormalScalePanel.h"
#include "gui/settings/QelTrivexv2_Scale_CustomScalePanel.h"
#include "gui/shell/ScopedLookAndFeelRelease.h"
#include <juce_audio_processors/juce_audio_processors.h>

class QelRootScaleHandler;

// SEQ1's scale area: title, scale lock, the Normal/Custom switch, and below
// it the normal or the custom scale panel, by the scale mode.
class QelTrivexv2_Scale_ScalePanelMain : public QelTrivexv2_GuiCommon
{
public:
    QelTrivexv2_Scale_ScalePanelMain (juce::AudioProcessorValueTreeState& state, QelRootScaleHandler* scaleHandler);
    ~QelTrivexv2_Scale_ScalePanelMain() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void buttonClicked (juce::Button*) override;
    void valueChanged (juce::Value&) override { resized(); }
    void updateColours() override;
    void computeLayout() override;
    void handleAsyncUpdate() override { updateColours(); }

    QelCLAF_LockButton lockButtonStyle;
    // Mode index last laid out by the timer; -1 matches no button, which forces a first layout.
    int shownMode = -1;
    juce::Rectangle<int> panelArea, titleArea, switchArea, lockArea;
    juce::Value modeValue;
    juce::TextButton lockButton;
    QelTrivexv2_Scale_NormalCustomButton modeSwitch;
    std::unique_ptr<QelTrivexv2_Scale_NormalScalePanel> normalPanel;
    std::unique_ptr<QelTrivexv2_Scale_CustomScalePanel> customPanel;
    // Declared last and therefore destroyed first, while lockButton and lockButtonStyle still
    // exist. Keep it below them when adding members.
    ScopedLookAndFeelRelease lookAndFeelRelease { &lockButton };
};
