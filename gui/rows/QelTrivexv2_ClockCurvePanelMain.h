#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include "gui/lookandfeel/WidgetStyles.h"
#include "gui/shell/QelColorChangeButton.h"
#include "gui/rows/QelCurveEditorPanelMain.h"
#include "gui/shell/ScopedLookAndFeelRelease.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>

// The clock-curve view of the centre panel: the eight curve frames in two
// rows of four and the section's colour button.
class QelTrivexv2_ClockCurvePanelMain : public QelTrivexv2_GuiCommon
{
public:
    explicit QelTrivexv2_ClockCurvePanelMain (juce::AudioProcessorValueTreeState& parameters);
    ~QelTrivexv2_ClockCurvePanelMain() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void valueChanged (juce::Value&) override;
    void updateColours() override;
    void computeLayout() override;
    void handleAsyncUpdate() override;

    static constexpr int numCurves = 8;

    QelCurveEditorPanelMain* getFrame (int index) const { return frames[index]; }
    QelColorChangeButton& getColourButton() noexcept    { return colourButton; }

    // One rectangle per frame, in frame order (upper row curves 1..4, lower
    // row 5..8); kept even when empty, so each frame has its own.
    std::array<juce::Rectangle<int>, numCurves> frameRects;
    juce::Rectangle<int> colourButtonRect;

private:
    QelCLAF_ColorPickButton colourPickStyle;
    QelColorChangeButton colourButton;
    juce::Value colourValue;
    juce::OwnedArray<QelCurveEditorPanelMain> frames;
    ScopedLookAndFeelRelease lookAndFeelRelease { &colourButton };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelTrivexv2_ClockCurvePanelMain)
};
