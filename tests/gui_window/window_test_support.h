#pragma once

#include "../support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace windowtest
{
// Real windows: what the X server sends (mapping, focus, a call-out box
// appearing) arrives on its own, not behind a posted marker, so where no state
// shows it has arrived these tests let the loop run for a while
// (qeltest::pumpFor).

// A small desktop window holding one component.
struct TestWindow : juce::Component
{
    explicit TestWindow (juce::Component& content)
    {
        setSize (200, 100);
        addAndMakeVisible (content);
        content.setBounds (10, 10, 40, 20);
        setVisible (true);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        qeltest::pumpFor (100);
    }

    ~TestWindow() override { removeFromDesktop(); }
};
} // namespace windowtest
