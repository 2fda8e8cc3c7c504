#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

// Where a component is on the screen, with its window's place asked of the
// window system.
//
// On X11 the framework's screen position of an embedded window (the editor
// inside a host's window: LV2 UIs, VST3 on Linux) adds one place of the parent
// cached for the whole process, refreshed only when that window itself is
// configured or clicked in: before the first click it reads as the screen's
// corner, and after the host moves its window it stays where it was. This asks
// the X server, on a connection of its own (as the clipboard's: an X error
// comes back to the call, never to a process-wide handler, which inside a host
// is the host's), made at the first question and kept while this lives. For
// rare moments (an alert opening), never per event: each question is a round
// trip to the server.
class QelWindowPlace
{
public:
    QelWindowPlace();
    ~QelWindowPlace();

    struct Place
    {
        // The component's bounds, in the framework's global coordinates.
        juce::Rectangle<int> screenBounds;
        // Whether its window is on the screen: it and every window holding it
        // mapped (a host may embed the editor before it shows its own window).
        bool shown = false;
    };

    // Empty where nothing could be asked: not on X11, the component on no
    // window, the server not reached, the window on another screen or gone.
    std::optional<Place> ask (const juce::Component&);

    // Asks the server to put the component's window above the others (a
    // window manager may decide otherwise). The framework only asks a window
    // manager to, and where none runs, nothing happens.
    void raise (const juce::Component&);

private:
    struct Connection;
    std::unique_ptr<Connection> connection;

    bool connect();

    JUCE_DECLARE_NON_COPYABLE (QelWindowPlace)
};
