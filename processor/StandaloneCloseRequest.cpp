#include "processor/StandaloneCloseRequest.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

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
} // namespace StandaloneCloseRequest
