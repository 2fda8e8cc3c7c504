#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Implemented by the editor: whether its MIDI-learn click (ctrl or the right
// button on a learnable control) is on. The learn-safe controls find it by
// walking up their parent chain (findParentComponentOfClass), so the editor
// only has to derive from this and answer from its switch:
//
//     class Editor : public juce::AudioProcessorEditor, public QelMidiLearnClickSwitch, ...
//     bool isMidiLearnClickOn() const override { return midiLearnClickSwitch.getToggleState(); }
//
// A control with no such ancestor sees the switch as off.
class QelMidiLearnClickSwitch
{
public:
    virtual ~QelMidiLearnClickSwitch() = default;
    virtual bool isMidiLearnClickOn() const = 0;
};

namespace qelutils
{
// Whether the switch above `component` is on.
bool isMidiLearnClickOn (const juce::Component& component);

// A press that belongs to the MIDI-learn gesture and so must not change the
// control: any right-button press, and a ctrl-press while the switch is on.
bool isLearnGesture (const juce::Component& component, const juce::MouseEvent& event);
} // namespace qelutils
