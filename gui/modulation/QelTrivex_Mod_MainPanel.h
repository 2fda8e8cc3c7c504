#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include "gui/shell/PanelPlaceholderPainting.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <array>

// Stand-in for the modulation section until it is built.
class QelTrivex_Mod_MainPanel : public QelTrivexv2_GuiCommon
{
public:
    QelTrivex_Mod_MainPanel (juce::AudioProcessorValueTreeState&,
                             std::array<juce::Value, 4> unit1, std::array<juce::Value, 4> unit2)
        : unit1Values (unit1), unit2Values (unit2) {}

    void paint (juce::Graphics& g) override
    {
        paintPanelPlaceholder (g, getLocalBounds(), "Modulation", panelColours[6]);
    }

    void updateColours() override { repaint(); }

    // Shows the selected unit's panels.
    virtual void showModUnit() {}

    std::array<juce::Value, 4> unit1Values, unit2Values;
};
