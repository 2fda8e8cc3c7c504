#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include "gui/shell/LearnSafeControls.h"
#include "gui/shell/QelComboBoxAttachment.h"
#include "gui/lookandfeel/MenuStyles.h"
#include "gui/lookandfeel/RowButtonStyles.h"
#include "gui/shell/ScopedLookAndFeelRelease.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

class QelRootScaleHandler;

// Root and named-scale choice of SEQ1, with a one-octave keyboard that lights
// the pitch classes the quantiser lets through (read from the quantiser itself,
// 100 ms after the last menu change).
class QelTrivexv2_Scale_NormalScalePanel : public QelTrivexv2_GuiCommon,
                                           public juce::MidiKeyboardStateListener
{
public:
    QelTrivexv2_Scale_NormalScalePanel (juce::AudioProcessorValueTreeState& state, QelRootScaleHandler* scaleHandler);
    ~QelTrivexv2_Scale_NormalScalePanel() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void timerCallback() override;
    void comboBoxChanged (juce::ComboBox*) override;
    void setBaseColour (const juce::Colour& colour) override;
    void handleAsyncUpdate() override { refreshNoteDisplay(); }
    void handleNoteOn (juce::MidiKeyboardState*, int, int, float) override {}
    void handleNoteOff (juce::MidiKeyboardState*, int, int, float) override {}

    // Fills noteMap from the quantiser's "key_value_key_value..." text and
    // asks for one keyboard refresh. An empty text changes nothing.
    void parseNoteMap (const juce::String& text);
    void refreshNoteDisplay();

    QelCLAF_Trivexv2_FlatMenu flatMenuStyle;
    QelCLAF_SeqDirButton rootShiftStyle;
    juce::HashMap<int, int> noteMap { 101 };
    juce::Rectangle<int> localArea, keyboardArea, rootMenuArea, scaleMenuArea, rootShiftArea;
    juce::MidiKeyboardState keyboardState;
    juce::MidiKeyboardComponent keyboard { keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard };
    QelLearnSafeComboBox rootMenu, scaleMenu;
    QelLearnSafeTextButton rootShiftButton;
    juce::OwnedArray<QelComboBoxAttachment> menuAttachments;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> rootShiftAttachment;
    QelRootScaleHandler* scaleHandler = nullptr;

private:
    static constexpr int readDelayMs = 100;
    juce::uint32 lastMenuChange = 0;

    void setupMenu (juce::ComboBox& menu, const juce::String& name, const juce::String& tooltip, int skin);
    ScopedLookAndFeelRelease lookAndFeelRelease { &rootShiftButton, &scaleMenu, &rootMenu };
};
