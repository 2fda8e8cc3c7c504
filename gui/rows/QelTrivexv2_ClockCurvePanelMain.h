#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include "gui/shell/PanelPlaceholderPainting.h"
#include <juce_audio_processors/juce_audio_processors.h>

// Stand-in for the clock-curve area until it is built.
class QelTrivexv2_ClockCurvePanelMain : public QelTrivexv2_GuiCommon
{
public:
    explicit QelTrivexv2_ClockCurvePanelMain (juce::AudioProcessorValueTreeState&) {}

    void paint (juce::Graphics& g) override
    {
        paintPanelPlaceholder (g, getLocalBounds(), "Clock curves", panelColours[6]);
    }

    void updateColours() override { repaint(); }
};
