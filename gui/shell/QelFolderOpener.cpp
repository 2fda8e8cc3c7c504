#include "gui/shell/QelFolderOpener.h"
#include "gui/shell/QelUserInteraction.h"

#include <cerrno>
#include <csignal>
#include <optional>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace QelFolderOpener
{
namespace
{
// Started openers (the processes of ours between the plug-in and each, with
// the pipes their statuses come through), looked at by a timer while any runs.
// Each is reaped once its pipe is done with, so none lingers as a zombie in a
// host that does not reap. Released with the framework at shutdown, which
// stops the timer: nothing is told after it.
struct StartedOpeners : juce::DeletedAtShutdown,
                        private juce::Timer
{
    ~StartedOpeners() override
    {
        stopTimer();
        for (auto& started : processes)
            if (started.statusPipe >= 0)
                ::close (started.statusPipe);
        clearSingletonInstance();
    }

    void add (pid_t pid, int statusPipe, std::function<void()> onFailed)
    {
        processes.push_back ({ pid, statusPipe, std::move (onFailed) });
        if (! isTimerRunning())
            startTimer (100);
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (StartedOpeners)

private:
    struct Started
    {
        pid_t pid;
        int statusPipe;   // non-blocking read end, -1 once the opener's end is known
        std::function<void()> onFailed;
    };

    // Whether the opener's end is known yet; if it is, whether it failed.
    static std::optional<bool> readEnd (Started& started)
    {
        int status = 0;
        const auto got = ::read (started.statusPipe, &status, sizeof (status));

        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return std::nullopt;

        ::close (started.statusPipe);
        started.statusPipe = -1;
        // A status is written at once (a pipe keeps writes this small whole):
        // anything else, end of file included, means none came.
        return ! (got == (ssize_t) sizeof (status) && WIFEXITED (status) && WEXITSTATUS (status) == 0);
    }

    void timerCallback() override
    {
        // Taken out before they are called: a call may start another opener.
        std::vector<std::function<void()>> failed;
        for (auto it = processes.begin(); it != processes.end();)
        {
            if (it->statusPipe >= 0)
            {
                const auto ended = readEnd (*it);
                if (! ended)
                {
                    ++it;
                    continue;
                }
                if (*ended && it->onFailed)
                    failed.push_back (std::move (it->onFailed));
            }

            // The process between ends right after writing; until it has,
            // it is looked at again. Gone already (ECHILD: the host reaped
            // it) is as good as reaped.
            if (::waitpid (it->pid, nullptr, WNOHANG) == 0)
                ++it;
            else
                it = processes.erase (it);
        }
        if (processes.empty())
            stopTimer();

        for (auto& tell : failed)
            tell();
    }

    std::vector<Started> processes;
};

JUCE_IMPLEMENT_SINGLETON (StartedOpeners)

// Runs in the forked process between the plug-in and the opener, which copies
// a process that may have other threads: only async-signal-safe calls, and
// nothing allocated. Never returns.
[[noreturn]] void runOpenerAndReport (char* const* argv, int devNull, int statusPipe)
{
    // An ignored SIGCHLD (or SA_NOCLDWAIT, or a handler that reaps) comes
    // along from the host across fork and exec and would take the opener's
    // status before this process waits for it.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset (&defaultAction.sa_mask);
    ::sigaction (SIGCHLD, &defaultAction, nullptr);
    sigset_t childSignal;
    sigemptyset (&childSignal);
    sigaddset (&childSignal, SIGCHLD);
    ::sigprocmask (SIG_UNBLOCK, &childSignal, nullptr);

    // _Fork runs none of the host's fork handlers, which may take locks that
    // threads not copied here held.
    const auto opener = ::_Fork();
    if (opener == 0)
    {
        // Its output is not read; the descriptors open here close on exec.
        for (const int target : { STDOUT_FILENO, STDERR_FILENO })
            if (devNull == target)
                ::fcntl (target, F_SETFD, 0);
            else
                ::dup2 (devNull, target);
        ::execv (argv[0], argv);
        ::_exit (127);
    }

    // No status written (end of file) is told as failed.
    if (opener < 0)
        ::_exit (1);

    int status = 0;
    while (::waitpid (opener, &status, 0) < 0)
        if (errno != EINTR)
            ::_exit (1);

    while (::write (statusPipe, &status, sizeof (status)) < 0 && errno == EINTR) {}
    ::_exit (0);
}

// Starts the opener through the process between (above). Returns that
// process's id and the read end of the pipe its status comes through, or
// nothing if it could not be started.
std::optional<std::pair<pid_t, int>> startOpener (const juce::File& opener, const juce::File& folder)
{
    // Everything the forked process needs, made before the fork.
    std::string program = opener.getFullPathName().toStdString(), argument = folder.getFullPathName().toStdString();
    char* const argv[] = { program.data(), argument.data(), nullptr };

    const int devNull = ::open ("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull < 0)
        return std::nullopt;

    // Close-on-exec, so neither the opener nor what another thread starts
    // meanwhile keeps the pipe open; non-blocking, as the timer reads it (a
    // write this small into an empty pipe never waits either).
    int pipeEnds[2];
    if (::pipe2 (pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        ::close (devNull);
        return std::nullopt;
    }

    const auto pid = ::fork();
    if (pid == 0)
    {
        ::close (pipeEnds[0]);
        runOpenerAndReport (argv, devNull, pipeEnds[1]);
    }

    ::close (devNull);
    ::close (pipeEnds[1]);

    if (pid < 0)
    {
        ::close (pipeEnds[0]);
        return std::nullopt;
    }

    return std::pair { pid, pipeEnds[0] };
}

// The opener's full path from PATH. A missing program only shows once the
// forked child fails to exec, too late to tell the user, so look first.
juce::File findOpenerProgram()
{
    const auto searchPath = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/local/bin:/usr/bin:/bin");

    for (const auto& directory : juce::StringArray::fromTokens (searchPath, ":", {}))
    {
        if (! juce::File::isAbsolutePath (directory))
            continue;

        const auto candidate = juce::File (directory).getChildFile ("xdg-open");

        if (candidate.existsAsFile() && candidate.hasReadAccess() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate;
    }

    return {};
}
} // namespace

Outcome openFolder (const juce::File& folder, std::function<void()> onFailed)
{
    if (folder == juce::File() || ! folder.isDirectory())
        return Outcome::notADirectory;

    const auto opener = findOpenerProgram();

    if (opener == juce::File())
        return Outcome::couldNotStart;

    const auto started = startOpener (opener, folder);
    if (! started)
        return Outcome::couldNotStart;

    StartedOpeners::getInstance()->add (started->first, started->second, std::move (onFailed));
    return Outcome::opened;
}

bool openFolderOrTell (juce::Component* associatedComponent, const juce::File& folder,
                       const juce::String& notFoundMessage, const juce::String& notOpenedMessage)
{
    const auto tellFailed = [safe = juce::Component::SafePointer<juce::Component> (associatedComponent), notOpenedMessage]
    {
        QelUserInteraction::get().showNotice (safe.getComponent(), notOpenedMessage, "ok",
                                              juce::MessageBoxIconType::WarningIcon);
    };

    switch (openFolder (folder, tellFailed))
    {
        case Outcome::opened:
            return true;
        case Outcome::notADirectory:
            QelUserInteraction::get().showNotice (associatedComponent, notFoundMessage, "ok",
                                                  juce::MessageBoxIconType::NoIcon);
            return false;
        case Outcome::couldNotStart:
            QelUserInteraction::get().showNotice (associatedComponent, notOpenedMessage, "ok",
                                                  juce::MessageBoxIconType::WarningIcon);
            return false;
    }

    return false;
}
} // namespace QelFolderOpener
