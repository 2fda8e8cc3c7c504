#include "window_test_support.h"

#include <X11/Xlib.h>

namespace windowtest
{
bool isMapped (juce::Component& topLevel)
{
    auto* peer = topLevel.getPeer();
    if (peer == nullptr)
        return false;

    // The framework creates the window and waits for the server to have it
    // before the peer exists, so asking about it here raises no X error.
    static Display* const display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    XWindowAttributes attributes {};
    return XGetWindowAttributes (display, (::Window) (juce::pointer_sized_uint) peer->getNativeHandle(), &attributes) != 0
        && attributes.map_state == IsViewable;
}
} // namespace windowtest
