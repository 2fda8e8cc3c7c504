#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include "gui/shell/PanelPlaceholderPainting.h"
#include <juce_audio_processors/juce_audio_processors.h>

// Stand-in for the SEQ2/SEQ3 value-row panel until it is built.
class QelTrivexv2_SEQ_Row23PanelMain : public QelTrivexv2_GuiCommon
{
public:
    QelTrivexv2_SEQ_Row23PanelMain (juce::AudioProcessorValueTreeState&, juce::Value stepValue, int rowIndex)
        : stepPosition (stepValue), row (rowIndex) {}

    void paint (juce::Graphics& g) override
    {
        paintPanelPlaceholder (g, getLocalBounds(), row == 0 ? "SEQ2" : "SEQ3", panelColours[6]);
    }

    void updateColours() override { repaint(); }

    juce::Value stepPosition;
    const int row;
};
