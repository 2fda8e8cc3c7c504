#include "standalone/StandaloneCloseRequest.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

// After the framework's headers, whose names Xlib's macros would clash with.
#include <X11/Xlib.h>

namespace StandaloneCloseRequest
{
namespace
{
// The handler may only do what is safe in a signal handler: it writes one
// byte into a pipe that the message loop watches.
int wakePipe[2] { -1, -1 };

void onCloseSignal (int)
{
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write (wakePipe[1], &byte, 1);
    errno = savedErrno;
}

void onWake (int fd)
{
    char buffer[64];
    while (::read (fd, buffer, sizeof (buffer)) > 0)
    {
    }

    // The standalone application's own answer to a close request: it saves
    // the plug-in's state, ends any open menu or dialog, and quits.
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

void (*saveBeforeDisplayLossExit)() = nullptr;

// The thread saving after the display's loss; 0 before.
std::atomic<pid_t> savingThread { 0 };

// Xlib calls this on the thread whose call found the connection gone, with
// its display lock held, and exits once it returns: it never returns.
int onDisplayLost (Display*)
{
    const pid_t self = ::gettid();
    pid_t first = 0;

    if (! savingThread.compare_exchange_strong (first, self))
    {
        // The save itself reached the display: end without it.
        if (first == self)
            ::_exit (1);

        // Another thread found the loss too: the first one saves and ends the process.
        for (;;)
            ::pause();
    }

    if (saveBeforeDisplayLossExit != nullptr)
        saveBeforeDisplayLossExit();

    // No static destructors or exit handlers: other threads still run, and
    // the framework's would touch the display again.
    ::_exit (1);
}
} // namespace

void installIfStandalone()
{
    if (! juce::JUCEApplicationBase::isStandaloneApp() || juce::JUCEApplicationBase::getInstance() == nullptr)
        return;

    JUCE_ASSERT_MESSAGE_THREAD

    static bool installed = false;
    if (installed)
        return;

    if (::pipe2 (wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    installed = true;
    juce::LinuxEventLoop::registerFdCallback (wakePipe[0], onWake);

    struct sigaction action {};
    action.sa_handler = onCloseSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : { SIGTERM, SIGINT, SIGHUP })
    {
        // Started through nohup: closing the terminal is not to end it.
        struct sigaction inherited {};
        if (signalNumber == SIGHUP && ::sigaction (SIGHUP, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
            continue;

        ::sigaction (signalNumber, &action, nullptr);
    }
}

void saveOnDisplayLoss (void (*save)())
{
    if (! juce::JUCEApplicationBase::isStandaloneApp() || juce::JUCEApplicationBase::getInstance() == nullptr)
        return;

    JUCE_ASSERT_MESSAGE_THREAD

    saveBeforeDisplayLossExit = save;
    XSetIOErrorHandler (onDisplayLost);
}
} // namespace StandaloneCloseRequest
