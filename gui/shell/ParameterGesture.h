#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>
#include <vector>

// The one way the editor writes a parameter other than through an attachment
// driven by its own control. Hosts record automation only between a
// parameter's begin and end of gesture, so every write lies inside one; and a
// gesture is one undo step of its own, closed when it ends, so the next edit
// starts another.
//
// A click is one gesture around one write (`writeOnce`). A stroke - a drag
// across several controls, or a command that sets many - is an object that
// opens each parameter's gesture at its first write and closes them all at
// `end` (or when it goes).
//
// The write itself most often sets a control an attachment holds (a hidden
// slider behind a row of buttons), which passes the value on to the parameter.
class QelParameterGesture
{
public:
    QelParameterGesture() = default;
    ~QelParameterGesture();

    // Runs `set`, which writes `parameter` of `state`, inside the parameter's
    // gesture, opening it (and the stroke's undo step) on the first write. A
    // missing parameter or state runs `set` alone.
    void write (juce::AudioProcessorValueTreeState* state, juce::RangedAudioParameter* parameter,
                const std::function<void()>& set);

    // Closes every gesture the stroke opened and its undo step.
    void end();

    bool isOpen() const noexcept { return ! open.empty(); }

    // One write as a whole gesture: begin, set, end.
    static void writeOnce (juce::AudioProcessorValueTreeState* state, juce::RangedAudioParameter* parameter,
                           const std::function<void()>& set);

    // Sets a slider that a slider attachment holds, as one gesture of that
    // attachment: it begins and ends the gesture as for a drag. For sliders
    // whose parameter the caller does not keep; an unbound slider just takes
    // the value.
    static void setBoundSlider (juce::Slider& slider, double value);

private:
    juce::AudioProcessorValueTreeState* openState = nullptr;
    std::vector<juce::RangedAudioParameter*> open;

    JUCE_DECLARE_NON_COPYABLE (QelParameterGesture)
};
