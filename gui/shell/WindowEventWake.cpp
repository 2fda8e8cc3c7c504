// The framework's X display connection, lock and symbol table.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/shell/WindowEventWake.h"

#if JUCE_LINUX
namespace juce
{
// The framework's hidden message window: it drops whatever arrives for it
// but a selection request. Defined in its X11 windowing code.
extern ::Window juce_messageWindowHandle;
}
#endif

bool wakeForWaitingWindowEvents()
{
#if JUCE_LINUX
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr || juce::juce_messageWindowHandle == 0)
        return false;

    auto* x11 = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock xLock;

    // Only what is already in the queue: this reads nothing from the server.
    if (x11->xEventsQueued (display, QueuedAlready) == 0)
        return false;

    static const Atom wakeAtom = x11->xInternAtom (display, "_QEL_WAKE", False);

    XEvent wake {};
    wake.xclient.type = ClientMessage;
    wake.xclient.display = display;
    wake.xclient.window = juce::juce_messageWindowHandle;
    wake.xclient.message_type = wakeAtom;
    wake.xclient.format = 32;
    x11->xSendEvent (display, juce::juce_messageWindowHandle, False, NoEventMask, &wake);
    x11->xFlush (display);
    return true;
#else
    return false;
#endif
}
