#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

#include "../support/PrivateHome.h"
#include "../support/SanitizerBuild.h"

#if QEL_UNDER_ADDRESS_SANITIZER
 #include <dlfcn.h>
#endif

// Real windows need the message manager and an X display (tests/support/run_in_xvfb.sh gives one).
//
// A bare virtual X server runs no window manager, so the window-manager atoms
// that the framework looks up "if they exist" do not, and it then sets a
// property named by atom 0, which ends the program with an X error. Making
// those atoms first, on a connection kept open for the whole run, gives the
// framework what a desktop would.
//
// What the editors and the libraries below them write on a user's behalf
// (the plug-in's settings, font and shader caches) goes to a private home.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const qeltest::PrivateHome home;

#if QEL_UNDER_ADDRESS_SANITIZER
    // The software OpenGL driver keeps allocations of the contexts it made
    // until it is unloaded; kept loaded, the leak checker can name it at
    // exit, and its suppression (tests/realtime/sanitizers/lsan.supp) applies.
    for (const char* driver : { "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "swrast_dri.so" })
        if (::dlopen (driver, RTLD_LAZY | RTLD_NODELETE) != nullptr)
            break;
#endif

    Display* atomKeeper = XOpenDisplay (nullptr);
    if (atomKeeper != nullptr)
    {
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                                  "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                                  "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                  "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA",
                                  "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN",
                                  "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE", "_MOTIF_WM_HINTS" })
            XInternAtom (atomKeeper, name, False);
        XSync (atomKeeper, False);
    }

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = RUN_ALL_TESTS();
    }

    if (atomKeeper != nullptr)
        XCloseDisplay (atomKeeper);
    return result;
}
