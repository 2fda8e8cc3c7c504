#include "gui/shell/QelFolderOpener.h"
#include "gui/shell/QelUserInteraction.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace QelFolderOpener
{
namespace
{
// The process between the plug-in and the opener: a shell running this fixed
// script, with the opener's path and the folder as its positional arguments.
// They are only ever expanded inside double quotes, as words of a command,
// never read as script, so no name can run anything; both are absolute
// paths, so neither is taken for an option. The shell waits on fd 3 for the
// plug-in's go (the plug-in has by then taken a handle on it: see
// startOpener), runs the opener with fd 3 closed for it, and says the
// opener's status ($?: 128 + N for signal N, 126 / 127 when it could not be
// run) on fd 3 before it ends. A closed fd 3 before the go means the plug-in
// is gone: nothing is started.
constexpr char waiterScript[] = "read -r go <&3 || exit 1\n"
                                "\"$1\" \"$2\" 3>&-\n"
                                "echo $? >&3\n";

// Through the system calls: this glibc's wrappers are declared for C only.
int openPidfd (pid_t pid)
{
    return (int) ::syscall (SYS_pidfd_open, pid, 0u);
}

void sendKill (int pidfd)
{
    ::syscall (SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0u);
}

// Whether the process between still holds its end of the channel and has
// said nothing yet: it is alive.
bool stillWaiting (int channel)
{
    char byte;
    return ::recv (channel, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

// A started opener: the process between, a handle on it to reap it by, and
// the plug-in's end of the channel its status comes through.
struct Started
{
    pid_t pid = 0;    // waited on by id only when the kernel gives no pidfd; 0: not ours to wait on
    int pidfd = -1;
    int channel = -1; // non-blocking; -1 once the opener's end is known
    std::string said; // what has come through so far
    std::function<void()> onFailed;
};

// Reaps the process between, at once or (options 0) once it has ended.
// Returns whether it is gone: reaped here, or already by the host (ECHILD).
bool reap (const Started& started, int options)
{
    if (started.pidfd < 0 && started.pid <= 0)
        return true;

    for (;;)
    {
        siginfo_t info {};
        const auto result = started.pidfd >= 0 ? ::waitid (P_PIDFD, (id_t) started.pidfd, &info, WEXITED | options)
                                               : ::waitid (P_PID, (id_t) started.pid, &info, WEXITED | options);
        if (result == 0)
            return info.si_pid != 0;
        if (errno != EINTR)
            return true;
    }
}

// Started openers, looked at by a timer while any runs. Each process between
// is reaped once its status is known, so none lingers as a zombie in a host
// that does not reap. Released with the framework at shutdown, which stops
// the timer: nothing is told after it, and a process between still running
// is ended and reaped then, as the host may live on (the last instance gone).
// The opener and the file browser it started are left to run.
struct StartedOpeners : juce::DeletedAtShutdown,
                        private juce::Timer
{
    ~StartedOpeners() override
    {
        stopTimer();
        for (auto& started : processes)
        {
            // Without a pidfd only a process between seen alive is
            // signalled and waited for: its id cannot have been freed yet.
            if (started.pidfd >= 0)
            {
                sendKill (started.pidfd);
                reap (started, 0);
            }
            else if (started.pid > 0 && started.channel >= 0 && stillWaiting (started.channel))
            {
                ::kill (started.pid, SIGKILL);
                reap (started, 0);
            }
            else
            {
                reap (started, WNOHANG);
            }

            for (const int fd : { started.channel, started.pidfd })
                if (fd >= 0)
                    ::close (fd);
        }
        clearSingletonInstance();
    }

    void add (Started started)
    {
        processes.push_back (std::move (started));
        if (! isTimerRunning())
            startTimer (100);
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (StartedOpeners)

private:
    // Whether the opener's end is known yet; if it is, whether it failed.
    // It is known when the process between has closed the channel: only a
    // status of 0 said before that is a success.
    static std::optional<bool> readEnd (Started& started)
    {
        for (;;)
        {
            char buffer[16];
            const auto got = ::recv (started.channel, buffer, sizeof (buffer), MSG_DONTWAIT);

            if (got > 0)
            {
                if (started.said.size() < 16)
                    started.said.append (buffer, (size_t) got);
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return std::nullopt;

            ::close (started.channel);
            started.channel = -1;
            return started.said != "0\n";
        }
    }

    void timerCallback() override
    {
        // Taken out before they are called: a call may start another opener.
        std::vector<std::function<void()>> failed;
        for (auto it = processes.begin(); it != processes.end();)
        {
            if (it->channel >= 0)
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

            // The process between ends right after closing the channel;
            // until it has, it is looked at again.
            if (! reap (*it, WNOHANG))
            {
                ++it;
                continue;
            }
            if (it->pidfd >= 0)
                ::close (it->pidfd);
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

// Starts the process between (see waiterScript) with nothing of the host: no
// copy of its memory (posix_spawn execs at once), none of its descriptors
// but the standard streams on /dev/null and its end of the channel as fd 3,
// / as its working folder, no blocked or ignored signal, and a session of its own, so a terminal's
// Ctrl-C to the host reaches neither it nor the file browser, and a signal
// to it reaches nothing of the host. Returns it, or nothing if it could not
// be started.
std::optional<Started> startOpener (const juce::File& opener, const juce::File& folder)
{
    std::string script = waiterScript, program = opener.getFullPathName().toStdString(),
                argument = folder.getFullPathName().toStdString(), shell = "sh", command = "-c";
    char* const argv[] = { shell.data(), command.data(), script.data(), shell.data(), program.data(), argument.data(), nullptr };

    // Close-on-exec, so nothing another thread starts meanwhile keeps it;
    // the plug-in's end non-blocking, as the timer reads it.
    int ends[2];
    if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return std::nullopt;
    if (::fcntl (ends[0], F_SETFL, O_NONBLOCK) != 0)
    {
        ::close (ends[0]);
        ::close (ends[1]);
        return std::nullopt;
    }

    // The channel first: it may have been given fd 0, 1 or 2 in a host that
    // closed its standard streams.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init (&actions);
    ::posix_spawn_file_actions_adddup2 (&actions, ends[1], 3);
    ::posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
    ::posix_spawn_file_actions_addclosefrom_np (&actions, 4);
    // Not the host's working folder: the file browser would hold it (a
    // USB stick's could not be unmounted while the browser is open).
    ::posix_spawn_file_actions_addchdir_np (&actions, "/");

    posix_spawnattr_t attributes;
    ::posix_spawnattr_init (&attributes);
    // sigfillset leaves out the C library's own two signals, which
    // posix_spawn would then leave ignored for the program it starts.
    sigset_t none, every;
    sigemptyset (&none);
    std::memset (&every, 0xff, sizeof (every));
    ::posix_spawnattr_setsigmask (&attributes, &none);
    ::posix_spawnattr_setsigdefault (&attributes, &every);
    ::posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

    Started started;
    const auto error = ::posix_spawn (&started.pid, "/bin/sh", &actions, &attributes, argv, environ);
    ::posix_spawn_file_actions_destroy (&actions);
    ::posix_spawnattr_destroy (&attributes);
    ::close (ends[1]);

    if (error != 0)
    {
        ::close (ends[0]);
        return std::nullopt;
    }
    started.channel = ends[0];

    // A host that ignores SIGCHLD has the kernel reap at once, and a host may
    // reap every child, so the bare id could name another process by the
    // time it is waited on; a pidfd names this one for good. It is taken
    // while the process between still waits for the go, and trusted once
    // that process is seen alive after it: it was alive all along, so its id
    // was never freed. Seen gone (killed), it is not ours to wait on any
    // more. A kernel without pidfds (or one that refuses them) leaves the
    // bare id.
    const auto pidfd = openPidfd (started.pid);
    const auto kernelGivesNone = pidfd < 0 && errno != ESRCH;
    const auto alive = stillWaiting (started.channel);

    if (alive && pidfd >= 0)
        started.pidfd = pidfd;
    else if (pidfd >= 0)
        ::close (pidfd);

    if (! (alive && kernelGivesNone))
        started.pid = 0;

    ::send (started.channel, "\n", 1, MSG_NOSIGNAL);
    return started;
}

// The opener's full path from PATH. A missing program only shows once the
// shell fails to run it, too late to tell the user, so look first.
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

    auto started = startOpener (opener, folder);
    if (! started)
        return Outcome::couldNotStart;

    started->onFailed = std::move (onFailed);
    StartedOpeners::getInstance()->add (std::move (*started));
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
