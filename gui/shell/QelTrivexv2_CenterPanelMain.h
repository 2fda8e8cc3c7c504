#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <array>

class QelTrivexv2_SEQ_Row23PanelMain;
class QelTrivexv2_ClockCurvePanelMain;
class QelTrivex_Mod_MainPanel;
class QelUiStateStore;

// The middle of the window: one of three views, the SEQ2 and SEQ3 rows (0),
// the modulation section (1) or the clock-curve area (2).
class QelTrivexv2_CenterPanelMain : public QelTrivexv2_GuiCommon
{
public:
    QelTrivexv2_CenterPanelMain (juce::AudioProcessorValueTreeState& parameters,
                                 juce::Value seq2Step, juce::Value seq3Step,
                                 std::array<juce::Value, 4> unit1Values,
                                 std::array<juce::Value, 4> unit2Values);
    ~QelTrivexv2_CenterPanelMain() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void valueChanged (juce::Value&) override;
    void updateColours() override;
    void computeLayout() override;
    void handleAsyncUpdate() override;

    // 0, 1 or 2 picks a view; any other value is stored and changes no child.
    void setDisplayMode (int mode);
    // Where the modulation section writes the view state and its colour.
    void setUiStateStore (QelUiStateStore* store);

    int displayMode = 0;
    juce::Rectangle<int> row2Bounds, row3Bounds;
    juce::Path dividerPath;

    juce::OwnedArray<QelTrivexv2_SEQ_Row23PanelMain> rowPanels;
    std::unique_ptr<QelTrivexv2_ClockCurvePanelMain> clockCurveArea;
    std::unique_ptr<QelTrivex_Mod_MainPanel> modSection;
};
