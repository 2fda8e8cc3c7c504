#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include "gui/shell/PanelPlaceholderPainting.h"
#include <juce_audio_processors/juce_audio_processors.h>

// Stand-in for the SEQ1 note-row panel until it is built.
class QelTrivexv2_SEQ_Row1PanelMain : public QelTrivexv2_GuiCommon
{
public:
    QelTrivexv2_SEQ_Row1PanelMain (juce::AudioProcessorValueTreeState&, juce::Value stepValue)
        : stepPosition (stepValue) {}

    void paint (juce::Graphics& g) override
    {
        paintPanelPlaceholder (g, getLocalBounds(), "SEQ1", panelColours[6]);
    }

    void updateColours() override { repaint(); }

    juce::Value stepPosition;
};
