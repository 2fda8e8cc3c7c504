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
namespace StandaloneCloseRequest
{
// Installs the handlers once per process; does nothing outside a standalone
// application. Message thread.
void installIfStandalone();
} // namespace StandaloneCloseRequest
