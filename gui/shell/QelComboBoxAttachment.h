#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Binds a combo box to a parameter by item position: position p <-> plain
// (denormalised) value p. The framework's own combo attachment spreads the
// normalised range over the item count instead, which breaks boxes whose
// parameter range is not 0 .. items - 1 (the curve box: 9 items on 0..9).
//
// - A value between two positions shows the nearest item, or, for a parameter
//   whose user reads its whole part (a continuous root that automation ramps),
//   the item of the whole part, so the box shows what the engine uses.
// - A parameter value with no item at its position leaves the box unselected.
// - A choice in the box is written as one gesture, through the undo manager
//   (a new undo transaction), so hosts record it and undo reverts it.
// - The box's item list must be filled before the attachment is made (or call
//   sendInitialUpdate after filling it).
// Message thread.
class QelComboBoxAttachment : private juce::ComboBox::Listener
{
public:
    // Which item a value between two item positions shows.
    enum class Position { nearest, wholePart };

    // The parameter with that ID in the tree and the tree's undo manager. An
    // unknown ID binds nothing (the box is left as it is).
    QelComboBoxAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                           juce::ComboBox& box, Position rule = Position::nearest);
    QelComboBoxAttachment (juce::RangedAudioParameter& parameter, juce::ComboBox& box,
                           juce::UndoManager* undoManager = nullptr, Position rule = Position::nearest);
    ~QelComboBoxAttachment() override;

    // Shows the parameter's current value in the box again.
    void sendInitialUpdate();

    // The item position a plain value shows under a rule (-1 for a value that
    // is not a number).
    static int positionForValue (float plainValue, Position rule) noexcept;

private:
    void showValue (float plainValue);
    void comboBoxChanged (juce::ComboBox*) override;

    juce::ComboBox& comboBox;
    const Position positionRule;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    bool showingValue = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelComboBoxAttachment)
};
