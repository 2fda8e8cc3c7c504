#pragma once

#include "gui/settings/QelTrivexv2_RadioSelector.h"
#include "gui/lookandfeel/RowButtonStyles.h"
#include "gui/lookandfeel/FlatButtonStyles.h"
#include "gui/shell/ScopedLookAndFeelRelease.h"
#include <juce_audio_utils/juce_audio_utils.h>

// The trigger-mode selector "1", "2", "3" ("key_seqtrigmode", bound by its owner).
class QelTrivexv2_Key_SeqTrigModeButton : public QelTrivexv2_RadioSelector
{
public:
    QelTrivexv2_Key_SeqTrigModeButton();
    ~QelTrivexv2_Key_SeqTrigModeButton() override;

    QelCLAF_SeqDirButton style;
};

// A display-only keyboard of the processor's keyboard state: it takes no
// mouse and no keyboard focus, so nothing here can put a note into the state.
class CustomKeyboardComp : public juce::MidiKeyboardComponent
{
public:
    explicit CustomKeyboardComp (juce::MidiKeyboardState& keyboardState);
    void drawWhiteNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area, bool isDown,
                        bool isOver, juce::Colour lineColour, juce::Colour textColour) override;
};

// The KEY page: three key-control switches, the trigger mode and the keyboard
// lighting the control keys the engine took in.
class QelTrivexv2_Setting_MidiSettingPanel : public QelTrivexv2_GuiCommon,
                                             public juce::MidiKeyboardStateListener
{
public:
    QelTrivexv2_Setting_MidiSettingPanel (juce::AudioProcessorValueTreeState& tree, juce::MidiKeyboardState& keyboardState);
    ~QelTrivexv2_Setting_MidiSettingPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void updateColours() override;
    void computeLayout() override;
    void handleAsyncUpdate() override { updateColours(); }
    void handleNoteOn (juce::MidiKeyboardState*, int, int, float) override {}
    void handleNoteOff (juce::MidiKeyboardState*, int, int, float) override {}

    QelCLAF_PowerButton2 switchStyle;
    juce::Rectangle<int> keyboardRect, zoneSnapRect, zoneTRect, zoneTranspRect;
    std::array<juce::Rectangle<int>, 3> switchRects, switchLabelRects;
    juce::Rectangle<int> selectorRect;
    juce::Path separators;
    std::array<QelLearnSafeTextButton, 3> switches;
    QelTrivexv2_Key_SeqTrigModeButton trigModeSelector;
    CustomKeyboardComp keyboard;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment> attachments;

private:
    void applySwitchColours (bool construction);
    ScopedLookAndFeelRelease lookAndFeelRelease { &switches[0], &switches[1], &switches[2] };
};
