// Clicks the left mouse button at a point of a window on the X display once
// the window shows something there, and waits until the window's picture
// around a second point (the first when none is given) changes, which shows
// the application took the click (at most a minute in all, which only ends
// a hang: in the sanitizer tree on a core shared by six, the first picture
// alone can take over ten seconds).
//
//   qel_x_click WINDOW X Y [WATCH_X WATCH_Y]
//
// WINDOW is an id as xwininfo prints it; the points are in the window. The
// pointer is moved to the point and the button's events are sent to the
// window (XSendEvent), so no input extension is needed. Exit status 0 once
// the picture changed, 1 otherwise.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
constexpr int halfSide = 6;

// The pixels of the square around (x, y), or nothing when it cannot be read.
std::vector<unsigned long> pixelsAround (Display* display, Window window, int x, int y)
{
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage (display, window, x - halfSide, y - halfSide, 2 * halfSide + 1, 2 * halfSide + 1,
                               AllPlanes, ZPixmap);
    if (image == nullptr)
        return pixels;

    for (int row = 0; row < image->height; ++row)
        for (int column = 0; column < image->width; ++column)
            pixels.push_back (XGetPixel (image, column, row));

    XDestroyImage (image);
    return pixels;
}

void sendButton (Display* display, Window window, int type, int x, int y, int rootX, int rootY)
{
    XEvent event {};
    event.xbutton.type = type;
    event.xbutton.display = display;
    event.xbutton.window = window;
    event.xbutton.root = DefaultRootWindow (display);
    event.xbutton.subwindow = 0;
    event.xbutton.time = CurrentTime;
    event.xbutton.x = x;
    event.xbutton.y = y;
    event.xbutton.x_root = rootX;
    event.xbutton.y_root = rootY;
    event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
    event.xbutton.button = Button1;
    event.xbutton.same_screen = True;
    XSendEvent (display, window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4 && argc != 6)
    {
        std::fprintf (stderr, "usage: qel_x_click WINDOW X Y [WATCH_X WATCH_Y]\n");
        return 2;
    }

    const auto window = (Window) std::strtoul (argv[1], nullptr, 0);
    const int x = std::atoi (argv[2]), y = std::atoi (argv[3]);
    const int watchX = argc == 6 ? std::atoi (argv[4]) : x, watchY = argc == 6 ? std::atoi (argv[5]) : y;

    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "qel_x_click: cannot open the display\n");
        return 1;
    }

    // Reading a window that is not shown yet is an X error, which would end
    // this program: errors only fail the read.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    // The window may be listed before it is shown and painted: first wait
    // until the squares around both points show more than one colour (a
    // window not yet painted is one colour).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    auto painted = [] (const std::vector<unsigned long>& pixels) {
        return ! pixels.empty() && std::any_of (pixels.begin(), pixels.end(), [&] (auto p) { return p != pixels[0]; });
    };

    auto before = pixelsAround (display, window, watchX, watchY);
    while (! (painted (before) && painted (pixelsAround (display, window, x, y)))
           && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        before = pixelsAround (display, window, watchX, watchY);
    }

    int rootX = 0, rootY = 0;
    Window child = 0;
    if (! painted (before) || ! XTranslateCoordinates (display, window, DefaultRootWindow (display), x, y, &rootX, &rootY, &child))
    {
        std::fprintf (stderr, "qel_x_click: window %s shows nothing at %d,%d\n", argv[1], watchX, watchY);
        return 1;
    }

    // The framework asks the server where the pointer is when the button
    // goes up: it must be there, as it is for a real click.
    XWarpPointer (display, 0, window, 0, 0, 0, 0, x, y);
    sendButton (display, window, ButtonPress, x, y, rootX, rootY);
    sendButton (display, window, ButtonRelease, x, y, rootX, rootY);
    XSync (display, False);

    // The framework reads X events when its connection has new data; events
    // that one of its own requests (a paint's) pulled into Xlib's queue wait
    // for the next. A real pointer keeps moving; here a property of the
    // window changed every 50 ms (which it ignores) is that next data.
    const Atom nudge = XInternAtom (display, "QEL_TEST_NUDGE", False);
    for (long count = 0; std::chrono::steady_clock::now() < deadline; ++count)
    {
        if (pixelsAround (display, window, watchX, watchY) != before)
        {
            XCloseDisplay (display);
            return 0;
        }
        XChangeProperty (display, window, nudge, XA_INTEGER, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (&count), 1);
        XFlush (display);
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    std::fprintf (stderr, "qel_x_click: nothing changed at %d,%d within 60 s\n", watchX, watchY);
    XCloseDisplay (display);
    return 1;
}
