#pragma once

// In the standalone application, SIGTERM (a session logout, a service
// manager), SIGINT and SIGHUP (its terminal closed, some session managers)
// are a request to close, as the window's close button is: the application
// saves the plug-in's state and quits through its message loop instead of
// dying on the spot. Only the standalone application installs them: a
// plug-in inside a host never touches the host's signal handling.
//
// Linux: the handler wakes the message loop through a pipe the framework's
// Linux event loop watches.
//
// The loss of the display ends the application too, but at once: it saves
// first (saveOnDisplayLoss).
namespace StandaloneCloseRequest
{
// Installs the handlers once per process; does nothing outside a standalone
// application. Message thread.
void installIfStandalone();

// When the X server goes away (a logout, a lost ssh -X link, an Xwayland
// crash) Xlib calls its I/O error handler and ends the process as soon as that
// returns: there is no message loop left to quit through. The handler this
// installs calls `save` instead, which must not touch the display, and then
// ends the process itself with status 1. Standalone application only, on the
// message thread once its window is open (the framework installs a handler of
// its own when it opens the display).
void saveOnDisplayLoss (void (*save)());
} // namespace StandaloneCloseRequest
