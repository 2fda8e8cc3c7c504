#pragma once

// In the standalone application, SIGTERM (a session logout, a service
// manager) and SIGINT are a request to close, as the window's close button
// is: the application saves the plug-in's state and quits through its
// message loop instead of dying on the spot. Plug-ins inside a host never
// touch the host's signal handling.
namespace StandaloneCloseRequest
{
// Installs the handlers once per process; does nothing outside a standalone
// application. Message thread.
void installIfStandalone();
} // namespace StandaloneCloseRequest
