// The framework's X display connection, lock and symbol table.
#if defined(__linux__)
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "gui/shell/QelWindowPlace.h"

#if JUCE_LINUX
 #include <xcb/xcb.h>
 #include <xcb/xproto.h>

 #include <cstdlib>

namespace
{
// xcb allocates its replies and errors with malloc, so they must go back through free, not delete.
struct FreeWithStdFree
{
    void operator() (void* p) const noexcept { std::free (p); }
};

template <typename T>
using XcbPtr = std::unique_ptr<T, FreeWithStdFree>;
} // namespace

// Any failure while connecting leaves root at XCB_NONE, which usable() reports as false.
struct QelWindowPlace::Connection
{
    xcb_connection_t* x = nullptr;
    xcb_window_t root = XCB_NONE;

    Connection()
    {
        int screenNumber = 0;
        // xcb_connect does not return null on failure but an object in an error state, which still
        // has to be disconnected. A null name means the display named by the environment.
        x = xcb_connect (nullptr, &screenNumber);

        if (xcb_connection_has_error (x) != 0)
            return;

        // Steps to the default screen: with screenNumber 1 and two screens, one step leaves rem at
        // 1 and data on the second.
        auto screens = xcb_setup_roots_iterator (xcb_get_setup (x));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
            xcb_screen_next (&screens);

        if (screens.rem > 0)
            root = screens.data->root;
    }

    ~Connection()
    {
        if (x != nullptr)
            xcb_disconnect (x);
    }

    // The error state is read at each call, because a connection that once worked can break later.
    bool usable() const { return root != XCB_NONE && xcb_connection_has_error (x) == 0; }

    JUCE_DECLARE_NON_COPYABLE (Connection)
};
#else
struct QelWindowPlace::Connection {};
#endif

// Defaulted here because unique_ptr needs the complete Connection type to destroy it.
QelWindowPlace::QelWindowPlace() = default;
QelWindowPlace::~QelWindowPlace() = default;

#if JUCE_LINUX
namespace
{
// The native handle is the X window id carried in a pointer, so it is cast back through an integer
// of pointer size.
xcb_window_t windowOf (const juce::Component& component)
{
    auto* peer = component.getPeer();
    return peer != nullptr ? (xcb_window_t) (juce::pointer_sized_uint) peer->getNativeHandle() : XCB_NONE;
}

// What the framework asked of the server (a window made or moved) goes out
// before anything is put on another connection.
void flushFrameworkRequests()
{
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
    {
        if (auto* display = windowSystem->getDisplay())
        {
            juce::XWindowSystemUtilities::ScopedXLock xLock;
            juce::X11Symbols::getInstance()->xFlush (display);
        }
    }
}
} // namespace
#endif

std::optional<QelWindowPlace::Place> QelWindowPlace::ask (const juce::Component& component)
{
#if JUCE_LINUX
    const auto window = windowOf (component);

    if (window == XCB_NONE || ! connect())
        return {};

    auto* peer = component.getPeer();
    auto* x = connection->x;
    // Both requests are sent before either reply is awaited, so the two cost one round trip.
    const auto attributesCookie = xcb_get_window_attributes (x, window);
    const auto originCookie = xcb_translate_coordinates (x, window, connection->root, 0, 0);

    xcb_generic_error_t* error = nullptr;
    const XcbPtr<xcb_get_window_attributes_reply_t> attributes (xcb_get_window_attributes_reply (x, attributesCookie, &error));
    // A request that fails gives a null reply and an error that is ours to free; freeing null does
    // nothing.
    std::free (error);
    error = nullptr;
    const XcbPtr<xcb_translate_coordinates_reply_t> origin (xcb_translate_coordinates_reply (x, originCookie, &error));
    std::free (error);

    if (attributes == nullptr || origin == nullptr || origin->same_screen == 0)
        return {};

    // The framework places the component from where it believes its window
    // is: moved by the difference between that and where the server has it.
    auto& desktop = juce::Desktop::getInstance();
    const auto actual = desktop.getDisplays().physicalToLogical (juce::Point<int> (origin->dst_x, origin->dst_y));
    const auto believed = peer->localToGlobal (juce::Point<int>());
    // With actual (300, 200), believed (100, 50) and a global scale of 2, the shift is (100, 75).
    // The division is done in floating point and rounded only when added.
    const auto shift = (actual - believed).toFloat() / desktop.getGlobalScaleFactor();

    return Place { component.getScreenBounds() + shift.roundToInt(), attributes->map_state == XCB_MAP_STATE_VIEWABLE };
#else
    juce::ignoreUnused (component);
    return {};
#endif
}

void QelWindowPlace::raise (const juce::Component& component)
{
#if JUCE_LINUX
    const auto window = windowOf (component);

    if (window == XCB_NONE || ! connect())
        return;

    // No sibling window is named, so the window goes to the top of its whole stack.
    const uint32_t above[] { XCB_STACK_MODE_ABOVE };
    // The checked form waits for the server and returns an error here, where it is freed and
    // otherwise ignored; unchecked, it would land in the event queue.
    std::free (xcb_request_check (connection->x, xcb_configure_window_checked (connection->x, window,
                                                                             XCB_CONFIG_WINDOW_STACK_MODE, above)));
#else
    juce::ignoreUnused (component);
#endif
}

bool QelWindowPlace::connect()
{
#if JUCE_LINUX
    // Done at every call, not just the first, since the framework may have queued new requests
    // since the last one.
    flushFrameworkRequests();

    // A connection that failed is kept as well, so later calls give false without trying again.
    if (connection == nullptr)
        connection = std::make_unique<Connection>();

    return connection->usable();
#else
    return false;
#endif
}
