#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include "gui/shell/UiState.h"
#include <juce_audio_processors/juce_audio_processors.h>

// Stand-in for the centre-display selector until it is built: holds the
// choice restored from the saved view state.
class QelTrivexv2_Setting_CenterPanelDispSelectButton : public QelTrivexv2_GuiCommon
{
public:
    explicit QelTrivexv2_Setting_CenterPanelDispSelectButton (juce::AudioProcessorValueTreeState& tree)
        : choice (qelutils::readUiIndex (tree.state, "ui_centerpanel", 3)) {}

    int choice = 0;
};
