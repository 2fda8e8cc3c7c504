#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Plain text to and from the desktop's clipboard, whole at any size.
//
// On X11 the framework's own clipboard hands out no text of a megabyte or more
// (it has no incremental transfer), and a full state is bigger than that. So on
// Linux with an X display the text is served by a selection owner of the
// plug-in's own: a hidden window on an X connection of its own, run by a
// thread of its own, which answers other programs with the incremental (INCR)
// transfer where the text is large, and reads theirs the same way. Elsewhere,
// or without an X display, the framework's clipboard is used.
//
// - Message thread only. Copy waits about a second for the ownership, longer
//   only once the server has been asked for it, whose answer then decides (a
//   server another program grabbed holds it, as it holds the framework's own
//   requests); a read waits at most a few seconds (two without any answer
//   from the owner). A read gives nothing when it could not be done: not in
//   that time, its window or connection taken away meanwhile, or another
//   program's text with no connection of its own to be had (the server at
//   its limit of clients). It gives empty text when the clipboard holds none,
//   or text that is not UTF-8 (or Latin-1 where the owner says so) or larger
//   than the state reader's cap. A copy gives false when the text did not
//   reach the clipboard, and then never reaches it later; the clipboard keeps
//   what it held, the plug-in's or another program's. A copy or read first
//   waits for the server to have carried out what the framework's own
//   clipboard asked before it, so a paste reads the latest copy.
// - Another program may destroy the owner's window or have its connection
//   closed (xkill): the next copy or read makes them anew. The SelectionClear
//   and PropertyNotify events it sends the window itself are ignored at no
//   cost: only the server's own count.
// - One owner per process, shared by every plug-in instance in it, so a copy
//   in one instance pastes in another. It lives until the framework's GUI
//   shuts down (the last instance goes away); the ownership goes with it.
// - Because the owner does not need the message thread, the text is served
//   even while the message thread is busy.
// - Its connection's X errors (another program's window gone mid-transfer)
//   come back to the owner, never to a process-wide X error handler, which
//   inside a host is the host's.
class QelSystemClipboard
{
public:
    static bool copyTextToClipboard (const juce::String& text);
    static std::optional<juce::String> getTextFromClipboard();

private:
    QelSystemClipboard() = delete;
};
