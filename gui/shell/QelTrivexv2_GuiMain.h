#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include "gui/shell/QelRowColourRelay.h"
#include "gui/shell/QelCentreDisplaySwitch.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <array>

class QelRootScaleHandler;
class QelTrivexv2_SEQ_Row1PanelMain;
class QelTrivexv2_CenterPanelMain;
class QelTrivexv2_Setting_SettingPanelMain;

// The editor's main child: the SEQ1 row on top, the centre panel in the middle
// (hidden in the compact window) and the settings area below. It keeps each
// row's settings panel in the colour of its row.
class QelTrivexv2_GuiMain : public QelTrivexv2_GuiCommon,
                            public QelRowColourRelay,
                            public QelCentreDisplaySwitch
{
public:
    QelTrivexv2_GuiMain (juce::AudioProcessorValueTreeState& parameters,
                         QelRootScaleHandler* rootScale,
                         juce::MidiKeyboardState& keyboardState,
                         juce::Value seq1Step, juce::Value seq2Step, juce::Value seq3Step,
                         std::array<juce::Value, 4> unit1Values,
                         std::array<juce::Value, 4> unit2Values,
                         const std::array<juce::String, 5>& colourTexts);
    ~QelTrivexv2_GuiMain() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void valueChanged (juce::Value&) override;
    void updateColours() override;
    void computeLayout() override;
    void handleAsyncUpdate() override;

    // Row 0 = SEQ1, 1 = SEQ2, 2 = SEQ3; the colour as ARGB hexadecimal text.
    void setRowBaseColour (int row, const juce::String& hexText) override;
    // Passes the view to the centre panel; nothing without one.
    void showCentreDisplay (int mode) override;

    // Written by the editor before it lays this component out.
    bool compactMode = false;

    juce::Rectangle<int> centreBounds, seq1Bounds, settingsBounds;

    std::unique_ptr<QelTrivexv2_SEQ_Row1PanelMain> seq1Panel;
    std::unique_ptr<QelTrivexv2_CenterPanelMain> centrePanel;
    std::unique_ptr<QelTrivexv2_Setting_SettingPanelMain> settingsPanel;

    static constexpr int displayModeTimerMs = 200;

private:
    bool layoutWasCompact = false;
};
