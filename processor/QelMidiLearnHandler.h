#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>

// MIDI learn: which controller drives which parameter. The map and the waiting
// parameter are table indexes held in atomics, because the block callback binds
// a controller on the audio thread while the message thread reads the map.
//
// Only the SEQ1 step and row controls can be learnt (see midiLearnableIds).
class QelMidiLearnHandler
{
public:
    QelMidiLearnHandler();
    virtual ~QelMidiLearnHandler();

    static constexpr int numControllers = 128;
    static constexpr int numLearnable = 118;
    static constexpr int learnWindowMs = 5000;

    // Menu item ids of the learn menu.
    enum MenuChoice { menuLearn = 1, menuUnlearn = 2, menuAssigned = 3 };

    std::atomic<bool> midiLearnArmed { false };
    std::atomic<int> midiLearnWaitingIndex { -1 };             // table index, -1 = none
    std::array<std::atomic<int>, numControllers> midiCcMap;    // table index per controller, -1 = unbound

    // Audio thread. While learn is armed, binds the controller to the waiting
    // parameter (a controller number of 128 or more only ends the learn) and
    // returns true: the message is consumed. Returns false when not armed.
    // It never touches the learn timer; an expired timer only clears the flag.
    bool bindControllerIfLearning (int controllerNumber) noexcept;

    // The table index learnt for a controller, or -1.
    int parameterIndexForController (int controllerNumber) const noexcept;

    // The 118 learnable IDs: per step 1..16 pitch, octave, velocity, gate,
    // probability, tie, mute; then the six SEQ1 row settings.
    static const juce::StringArray& midiLearnableIds();
    static bool isLearnableIndex (int tableIndex) noexcept;
    // Table index of a learnable ID, -1 for anything else.
    static int learnableIndexOf (const juce::String& parameterId);

    //==========================================================================
    // Message thread.

    // The learnable parameter a control stands for: its own component ID, or
    // else its direct parent's; -1 when neither is learnable.
    static int learnableIndexForComponent (const juce::Component* component);

    // The first controller bound to a table index, or -1.
    int assignedController (int tableIndex) const noexcept;

    // "Midi Learn": arms the handler for that parameter for five seconds (a
    // running learn window starts again). Not learnable: nothing happens.
    void armMidiLearn (int tableIndex);

    // "Midi UnLearn": when the parameter is bound, empties its entry and ends
    // an armed learn; when it is not bound, changes nothing at all.
    void unlearnParameter (int tableIndex);

    // Acts on a choice of the learn menu for a parameter.
    void handleMidiLearnMenuResult (int tableIndex, int choice);

    // End of the learn window.
    void midiLearnTimerExpired();
    bool isMidiLearnTimerRunning() const noexcept { return learnWindowRunning; }
    int midiLearnTimerInterval() const noexcept { return learnWindowRunning ? learnWindowMs : 0; }

    // Ends the learn window once its deadline has passed at `nowMs`. The
    // owner's timer pump calls it with the current time, beside its other
    // deadlines; tests call it with a chosen one.
    void runLearnWindowDeadline (juce::uint32 nowMs);

    // Offers learn/unlearn for the control that was pressed (asynchronous
    // menu). `area` is the editor's local bounds, which size the menu.
    // `keepAlive` is held until the menu is gone (what its drawing needs).
    void showMidiLearnMenu (const juce::MouseEvent& event, juce::Rectangle<int> area,
                            std::shared_ptr<const void> keepAlive = {});

    // The learn menu as shown for a parameter (exposed for its text).
    juce::PopupMenu buildMidiLearnMenu (int tableIndex) const;

protected:
    // For an owner's teardown: no learn window may fire once it has begun.
    void stopMidiLearnTimer() noexcept { learnWindowRunning = false; }
    // Told when a learn window starts, so the owner's pump runs to end it.
    virtual void learnWindowOpened() {}

private:
    // The learn window is a deadline on the message thread, not a timer of its own.
    bool learnWindowRunning = false;
    juce::uint32 learnWindowDeadline = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (QelMidiLearnHandler)
};
