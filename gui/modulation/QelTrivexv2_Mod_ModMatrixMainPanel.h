#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include "gui/modulation/QelTrivexv2_ModMatrix_AssignUnit.h"
#include "gui/lookandfeel/LabelStyles.h"
#include "gui/shell/ScopedLookAndFeelRelease.h"
#include <juce_audio_processors/juce_audio_processors.h>

// The tall panel the matrix viewport scrolls: eight assignment rows.
class QelTrivexv2_ModMatrix_ViewPanel : public QelTrivexv2_GuiCommon
{
public:
    QelTrivexv2_ModMatrix_ViewPanel() = default;
    ~QelTrivexv2_ModMatrix_ViewPanel() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void updateColours() override;
    void computeLayout() override;
    void handleAsyncUpdate() override { updateColours(); }

    juce::Rectangle<int> rowAreas[8];
    juce::OwnedArray<QelTrivexv2_ModMatrix_AssignUnit> rows;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelTrivexv2_ModMatrix_ViewPanel)
};

// The modulation matrix: a viewport over the view panel, which is 2.6 times
// as tall as the visible area. Building it binds all eight rows to their
// "modmtrx_uN_*" parameters.
class QelTrivexv2_Mod_ModMatrixMainPanel : public QelTrivexv2_GuiCommon
{
public:
    explicit QelTrivexv2_Mod_ModMatrixMainPanel (juce::AudioProcessorValueTreeState& state);
    ~QelTrivexv2_Mod_ModMatrixMainPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void updateColours() override;
    void computeLayout() override;
    void handleAsyncUpdate() override { updateColours(); }

    QelCLAF_Trivexv2_Scrollbar scrollbarStyle;
    juce::Rectangle<int> viewArea;
    juce::Viewport viewport;
    std::unique_ptr<QelTrivexv2_ModMatrix_ViewPanel> viewPanel;

private:
    ScopedLookAndFeelRelease styleRelease { &viewport };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelTrivexv2_Mod_ModMatrixMainPanel)
};
