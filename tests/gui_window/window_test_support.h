#pragma once

#include "../support/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace windowtest
{
// Real windows: what the X server sends (mapping, focus, a call-out box
// appearing) arrives on its own, not behind a posted marker. A test waits
// for what the server or the framework shows of it (a window mapped, a box
// on the desktop); only where nothing does, it lets the loop run for a while
// (qeltest::pumpFor), with the reason at the call.

// Whether the X server shows the component's window (its map request has been
// carried out), asked on a connection of the tests' own.
bool isMapped (juce::Component& topLevel);

// Moves the X server's pointer to a point of the screen (in the framework's
// logical pixels), as a user's mouse does: the windows get the motion and the
// crossings from the server.
void movePointerTo (juce::Point<int> screenPosition);

// Moves the pointer as movePointerTo does, then has the framework's own
// connection read the events that follow into its queue at once, as a call
// on it from another thread does (OpenGL's render thread on every frame):
// the connection then has nothing more to read, which is what wakes the
// framework's loop. Returns whether events were left waiting so.
bool movePointerWithItsEventsReadElsewhere (juce::Point<int> screenPosition);

// Grabs the X server on the framework's own connection for its lifetime: the
// framework's requests are carried out as before, every other connection's
// (another program's, the plug-in's clipboard owner's) wait until it ends.
class FrameworkServerGrab
{
public:
    FrameworkServerGrab();
    ~FrameworkServerGrab();

    JUCE_DECLARE_NON_COPYABLE (FrameworkServerGrab)
};

// What the X server shows of an area of the component's window.
juce::Image shownPixels (juce::Component& topLevel, juce::Rectangle<int> area);

// A plain top-level X window of the tests' own, made on their own connection:
// a host's window that an editor is embedded in (its handle is the parent for
// addToDesktop). Given in physical pixels of the screen; every change is
// carried out by the server before the call returns.
class HostWindow
{
public:
    HostWindow (juce::Rectangle<int> bounds, bool mapped);
    ~HostWindow();

    void* handle() const;
    void moveTo (juce::Point<int> topLeft);
    void map();

private:
    unsigned long window = 0;

    JUCE_DECLARE_NON_COPYABLE (HostWindow)
};

// Where the X server has the component's window on the screen (physical
// pixels), whatever the framework believes.
juce::Rectangle<int> serversBounds (juce::Component& topLevel);

// Whether the component's top-level window is stacked above the host's.
bool isStackedAbove (juce::Component& topLevel, const HostWindow& host);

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
        EXPECT_TRUE (qeltest::pumpUntil ([this] { return isMapped (*this); })) << "the window was not mapped";
    }

    ~TestWindow() override { removeFromDesktop(); }
};
} // namespace windowtest
