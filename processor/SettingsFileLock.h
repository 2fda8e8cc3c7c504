#pragma once

#include <juce_core/juce_core.h>

// An exclusive lock on a file between processes: flock(2) on a lock file
// beside it ("<name>.lock"). Each lock opens the file itself, so two locks
// exclude each other between threads of one process too (the framework's
// InterProcessLock uses fcntl locks, which belong to the whole process and
// are all dropped when any descriptor of the file closes).
//
// The wait is bounded: a lock not had by then is simply not held. The lock
// file is removed as the lock is let go, so nothing is left beside the file;
// a process that dies holding it loses it with its descriptor.
class SettingsFileLock
{
public:
    // Tries for the lock until `waitMs` milliseconds have passed.
    SettingsFileLock (const juce::File& lockedFile, int waitMs);
    ~SettingsFileLock();

    bool isHeld() const noexcept { return descriptor >= 0; }

    static juce::File lockFileFor (const juce::File& lockedFile);

private:
    const std::string lockPath;
    int descriptor = -1;

    JUCE_DECLARE_NON_COPYABLE (SettingsFileLock)
};
