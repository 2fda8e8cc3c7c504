#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include "gui/shell/LearnSafeControls.h"
#include "gui/lookandfeel/FlatButtonStyles.h"
#include "gui/shell/ScopedLookAndFeelRelease.h"
#include <juce_audio_processors/juce_audio_processors.h>

// Twelve on/off switches of SEQ1's custom scale, one octave laid out like a
// piano: the sharps in the upper row, the naturals below.
class QelTrivexv2_Scale_CustomScalePanel : public QelTrivexv2_GuiCommon
{
public:
    explicit QelTrivexv2_Scale_CustomScalePanel (juce::AudioProcessorValueTreeState& state);
    ~QelTrivexv2_Scale_CustomScalePanel() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void updateColours() override;
    void handleAsyncUpdate() override { updateColours(); }

    // The switch of pitch class 0 (C) .. 11 (B).
    juce::TextButton& buttonForPitchClass (int pitchClass);

    // One style for every panel of the process.
    juce::SharedResourcePointer<QelCLAF_CustomScaleButton> buttonStyle;
    std::array<juce::Rectangle<int>, 12> noteButtonAreas;
    juce::StringArray noteParamIds;
    // C, D, E, F, G, A, B, then C#, D#, F#, G#, A#.
    std::array<QelLearnSafeTextButton, 12> noteButtons;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment> noteAttachments;
    ScopedLookAndFeelRelease lookAndFeelRelease;
};
