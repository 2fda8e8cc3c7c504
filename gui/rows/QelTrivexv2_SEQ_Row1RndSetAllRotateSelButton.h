#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include "gui/lookandfeel/WidgetStyles.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>

// A row's tool selector: three joined radio buttons "Rnd", "SetAll",
// "Rot/Dup". A click asks the row panel to show the chosen tool and stores
// the choice as the row's UI-state property, from which the next editor
// restores it. One class for all three rows.
class QelTrivexv2_SEQ_Row1RndSetAllRotateSelButton : public QelTrivexv2_GuiCommon
{
public:
    // SEQ1 passes true (filled buttons, dark text when lit); SEQ2 and SEQ3
    // pass false (outlined buttons, text in the row colour when lit).
    explicit QelTrivexv2_SEQ_Row1RndSetAllRotateSelButton (bool useFilledStyle);
    ~QelTrivexv2_SEQ_Row1RndSetAllRotateSelButton() override;

    // Names the property that holds the choice and lights the stored choice
    // without a click message: nothing is written and no tool is shown.
    void setStateKey (juce::AudioProcessorValueTreeState& parameters, const juce::String& key);

    void paint (juce::Graphics&) override {}
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void updateColours() override;
    void computeLayout() override;

    // The choice a stored text stands for: its leading integer ("2", " 1abc"),
    // 0 for anything that is not a tool's index.
    static int toolIndexFromStoredText (const juce::String& text);

    static constexpr int numTools = 3;

    juce::TextButton& getToolButton (int index)                       { return toolButtons[(size_t) index]; }
    const juce::Rectangle<int>& getToolButtonBounds (int index) const { return toolButtonBounds[(size_t) index]; }

private:
    QelCLAF_SeqDirButton seqDirButtonLaf;
    QelCLAF_SeqDirButton2 seqDirButton2Laf;
    const bool useFilledStyle;
    juce::String stateKey;
    std::array<juce::TextButton, numTools> toolButtons;

public:
    // 0 randomize and clear, 1 set all, 2 rotate and duplicate; read by the row panel.
    int selectedTool = 0;

private:
    const juce::StringArray toolNames { "Rnd", "SetAll", "Rot/Dup" };
    std::array<juce::Rectangle<int>, numTools> toolButtonBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelTrivexv2_SEQ_Row1RndSetAllRotateSelButton)
};
