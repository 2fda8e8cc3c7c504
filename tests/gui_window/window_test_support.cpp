// The framework's X display connection and lock; the X headers come after
// the test framework's, whose names they would take as macros.
#include <gtest/gtest.h>
// Has to stand before the JUCE header, which then brings in the X headers and the XWindowSystem
// declarations used below.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "window_test_support.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace windowtest
{
namespace
{
// A connection apart from the framework's, so that round trips made here do not read the
// framework's events. It is opened on the first call and shared by the whole run. A failed open is
// not tried again, so callers check for null.
Display* testsOwnDisplay()
{
    static Display* const display = XOpenDisplay (nullptr);
    return display;
}
} // namespace

bool isMapped (juce::Component& topLevel)
{
    auto* peer = topLevel.getPeer();
    if (peer == nullptr)
        return false;

    // The framework creates the window and waits for the server to have it
    // before the peer exists, so asking about it here raises no X error.
    auto* display = testsOwnDisplay();
    if (display == nullptr)
        return false;

    XWindowAttributes attributes {};
    // IsViewable asks for more than a mapped window: its ancestors must be mapped too. The native
    // handle is the X window's number carried in a pointer.
    return XGetWindowAttributes (display, (::Window) (juce::pointer_sized_uint) peer->getNativeHandle(), &attributes) != 0
        && attributes.map_state == IsViewable;
}

void movePointerTo (juce::Point<int> screenPosition)
{
    auto* display = testsOwnDisplay();
    if (display == nullptr)
        return;

    const auto physical = juce::Desktop::getInstance().getDisplays().logicalToPhysical (screenPosition);
    // With no source window the move is unconditional, and with the root as destination the
    // coordinates are absolute, in physical pixels. At a display scale of 2, a logical (100, 50)
    // on a display at the origin becomes (200, 100).
    XWarpPointer (display, None, DefaultRootWindow (display), 0, 0, 0, 0, physical.x, physical.y);
    // Sends the request without waiting for the server, so a caller has to pump until the move
    // shows.
    XFlush (display);
}

bool movePointerWithItsEventsReadElsewhere (juce::Point<int> screenPosition)
{
    auto* display = testsOwnDisplay();
    auto* frameworkDisplay = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr || frameworkDisplay == nullptr)
        return false;

    movePointerTo (screenPosition);
    // The server has carried out the move and sent its events...
    XSync (display, False);
    // ...and a round trip of the framework's connection reads them along with its reply.
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    XSync (frameworkDisplay, False);
    // QueuedAlready counts what is in the queue without reading more. The lock is still held, so
    // no other thread that takes it can remove events between the sync and the count.
    return XEventsQueued (frameworkDisplay, QueuedAlready) > 0;
}

// While the grab lasts, the server handles requests from the framework's connection only. A helper
// here that waits for a reply on the tests' own connection would block until the grab ends. The X
// lock is let go on return, so the framework's threads can still use their connection.
FrameworkServerGrab::FrameworkServerGrab()
{
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    XGrabServer (display);
    XSync (display, False);
}

FrameworkServerGrab::~FrameworkServerGrab()
{
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    XUngrabServer (display);
    // Without this the ungrab could sit in the connection's output buffer and leave other clients
    // waiting.
    XSync (display, False);
}

// Reads from the server what the window shows in the given area. If nothing can be read, the
// result is a black image of the area's size, at least 1 by 1. Otherwise its size is in physical
// pixels.
juce::Image shownPixels (juce::Component& topLevel, juce::Rectangle<int> area)
{
    juce::Image pixels (juce::Image::RGB, juce::jmax (1, area.getWidth()), juce::jmax (1, area.getHeight()), true);
    auto* peer = topLevel.getPeer();
    auto* display = testsOwnDisplay();
    if (peer == nullptr || display == nullptr || area.isEmpty())
        return pixels;

    // In the window's pixels, which at a display scale other than 1 differ
    // from the component's.
    const auto physical = (area.toDouble() * peer->getPlatformScaleFactor()).getSmallestIntegerContainer();
    auto* image = XGetImage (display, (::Window) (juce::pointer_sized_uint) peer->getNativeHandle(), physical.getX(),
                             physical.getY(), (unsigned) physical.getWidth(), (unsigned) physical.getHeight(), AllPlanes,
                             ZPixmap);
    if (image == nullptr)
        return pixels;

    pixels = juce::Image (juce::Image::RGB, physical.getWidth(), physical.getHeight(), true);
    for (int y = 0; y < physical.getHeight(); ++y)
        for (int x = 0; x < physical.getWidth(); ++x)
        {
            // Takes red from the high byte, then green, then blue: 0x336699 gives 0x33, 0x66 and
            // 0x99.
            const auto p = XGetPixel (image, x, y);
            pixels.setPixelAt (x, y, juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff),
                                                   (juce::uint8) (p & 0xff)));
        }
    XDestroyImage (image);
    return pixels;
}
// Makes a bare X window on the tests' own connection. Unless mapped is true, it stays hidden until
// map() is called.
HostWindow::HostWindow (juce::Rectangle<int> bounds, bool mapped)
{
    auto* display = testsOwnDisplay();
    if (display == nullptr)
        return;

    window = XCreateSimpleWindow (display, DefaultRootWindow (display), bounds.getX(), bounds.getY(),
                                  (unsigned) bounds.getWidth(), (unsigned) bounds.getHeight(), 0, 0, 0);

    // Where it is asked to be, with no window manager to place it.
    XSizeHints hints {};
    hints.flags = USPosition | USSize;
    hints.x = bounds.getX();
    hints.y = bounds.getY();
    hints.width = bounds.getWidth();
    hints.height = bounds.getHeight();
    XSetWMNormalHints (display, window, &hints);

    if (mapped)
        XMapWindow (display, window);

    // The window must exist on the server before its handle is used over another connection, as
    // requests of two connections have no order between them.
    XSync (display, False);
}

HostWindow::~HostWindow()
{
    if (auto* display = testsOwnDisplay(); display != nullptr && window != 0)
    {
        XDestroyWindow (display, window);
        XSync (display, False);
    }
}

void* HostWindow::handle() const
{
    // The window's number in pointer form, as native handles are passed. It must not be
    // dereferenced.
    return (void*) (juce::pointer_sized_uint) window;
}

void HostWindow::moveTo (juce::Point<int> topLeft)
{
    if (auto* display = testsOwnDisplay(); display != nullptr && window != 0)
    {
        XMoveWindow (display, window, topLeft.x, topLeft.y);
        // Once this returns the server has handled the move, so a query on any connection sees it.
        XSync (display, False);
    }
}

void HostWindow::map()
{
    if (auto* display = testsOwnDisplay(); display != nullptr && window != 0)
    {
        XMapWindow (display, window);
        XSync (display, False);
    }
}

// Where the server has the window, in physical pixels relative to the root, or an empty rectangle
// if it cannot be asked.
juce::Rectangle<int> serversBounds (juce::Component& topLevel)
{
    auto* peer = topLevel.getPeer();
    auto* display = testsOwnDisplay();
    if (peer == nullptr || display == nullptr)
        return {};

    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    XWindowAttributes attributes {};
    ::Window child = 0;
    int x = 0, y = 0;

    if (XGetWindowAttributes (display, window, &attributes) == 0
        || ! XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child))
        return {};

    return { x, y, attributes.width, attributes.height };
}

bool isStackedAbove (juce::Component& topLevel, const HostWindow& host)
{
    auto* peer = topLevel.getPeer();
    auto* display = testsOwnDisplay();
    if (peer == nullptr || display == nullptr)
        return false;

    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    // Lists the root's direct children only. A window placed inside another one is not found, its
    // index stays -1 and the answer is false.
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return false;

    // Bottom to top.
    const auto own = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    const auto hosts = (::Window) (juce::pointer_sized_uint) host.handle();
    int ownIndex = -1, hostIndex = -1;
    for (unsigned int i = 0; i < count; ++i)
    {
        if (children[i] == own)
            ownIndex = (int) i;
        if (children[i] == hosts)
            hostIndex = (int) i;
    }
    XFree (children);
    // With the host at index 3 and the component's window at 5, the component is above.
    return ownIndex >= 0 && hostIndex >= 0 && ownIndex > hostIndex;
}
} // namespace windowtest
