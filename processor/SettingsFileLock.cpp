#include "processor/SettingsFileLock.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Another save holds the lock for a few milliseconds.
constexpr int pollIntervalMs = 2;

bool sameFile (const struct stat& a, const struct stat& b) noexcept
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
} // namespace

juce::File SettingsFileLock::lockFileFor (const juce::File& lockedFile)
{
    return lockedFile.getSiblingFile (lockedFile.getFileName() + ".lock");
}

SettingsFileLock::SettingsFileLock (const juce::File& lockedFile, int waitMs)
    : lockPath (lockFileFor (lockedFile).getFullPathName().toStdString())
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds (juce::jmax (0, waitMs));

    for (;;)
    {
        // Not through a link, and never blocking on whatever else may stand there.
        const int candidate = ::open (lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
        if (candidate < 0)
            return;

        struct stat opened {};
        if (::fstat (candidate, &opened) != 0 || ! S_ISREG (opened.st_mode))
        {
            ::close (candidate);
            return;
        }

        bool locked = false;
        for (;;)
        {
            if (::flock (candidate, LOCK_EX | LOCK_NB) == 0)
            {
                locked = true;
                break;
            }
            if ((errno != EWOULDBLOCK && errno != EINTR) || Clock::now() >= deadline)
                break;
            juce::Thread::sleep (pollIntervalMs);
        }

        // The holder before may have removed the file after this one was
        // opened: only a lock on the file still at the path counts.
        struct stat named {};
        if (locked && ::lstat (lockPath.c_str(), &named) == 0 && sameFile (named, opened))
        {
            descriptor = candidate;
            return;
        }

        ::close (candidate);
        if (! locked || Clock::now() >= deadline)
            return;
    }
}

SettingsFileLock::~SettingsFileLock()
{
    if (descriptor < 0)
        return;

    // Removed while still held, so a waiter that then gets the old file sees
    // it is gone and opens the path again.
    ::unlink (lockPath.c_str());
    ::close (descriptor);
}
