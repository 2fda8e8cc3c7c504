#pragma once

// What the refused-state tests share: the stand-in file system, the times and
// files they keep and look at, and their fixture. Not in an anonymous
// namespace: the tests of one fixture are in several files, and the stand-in
// calls read the one file system every test sets.

#include "PersistenceSupport.h"
#include "processor/RefusedStateFiles.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// A file system that refuses what some do, in this process and the children
// it forks, while a test holds one: a rename without replace (EINVAL, as a
// FUSE mount or a VirtualBox or VMware shared folder answers it), a hard
// link (EPERM), a rename over a file (with the error given; counted), and
// the removal of files of the names given, with the error given. The calls
// in test_persistence_refused_states_file_systems.cpp stand in for the C
// library's in this program.
struct RefusingFileSystem
{
    static inline std::atomic<bool> noRenameWithoutReplace { false }, noLinks { false }, noRemovals { false };
    static inline std::atomic<int> noRenameOverFiles { 0 }, renamesOverFilesRefused { 0 };
    static inline std::mutex lock;
    static inline std::map<std::string, int> unremovable;   // a file's name, and why it stays

    RefusingFileSystem (bool refusesRename, bool refusesLinks, std::map<std::string, int> stays = {})
    {
        noRenameWithoutReplace = refusesRename;
        noLinks = refusesLinks;
        const std::lock_guard<std::mutex> hold (lock);
        unremovable = std::move (stays);
        noRemovals = ! unremovable.empty();
    }

    void alsoUnremovable (const std::string& name, int why)
    {
        const std::lock_guard<std::mutex> hold (lock);
        unremovable[name] = why;
        noRemovals = true;
    }

    void alsoCannotRenameOverAFile (int why)
    {
        renamesOverFilesRefused = 0;
        noRenameOverFiles = why;
    }

    ~RefusingFileSystem()
    {
        noRenameWithoutReplace = noLinks = noRemovals = false;
        noRenameOverFiles = 0;
        const std::lock_guard<std::mutex> hold (lock);
        unremovable.clear();
    }

    static int whyUnremovable (const char* path)
    {
        if (! noRemovals)
            return 0;
        const std::string_view name (path);
        const auto slash = name.rfind ('/');
        const std::lock_guard<std::mutex> hold (lock);
        const auto found = unremovable.find (std::string (slash == name.npos ? name : name.substr (slash + 1)));
        return found == unremovable.end() ? 0 : found->second;
    }
};

// 2026-12-16 22:14:14 local time, and `seconds` later.
inline juce::Time refusalTime (int seconds = 0)
{
    return juce::Time (2026, 11, 16, 22, 14, 14, 0, true) + juce::RelativeTime::seconds (seconds);
}

inline juce::MemoryBlock refusedBytes (const std::string& text)
{
    return { text.data(), text.size() };
}

inline juce::MemoryBlock keptContent (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// Sets when the system says a file was last written, `seconds` from now.
inline void setWritten (const juce::File& file, int seconds)
{
    timespec times[2] {};
    ::clock_gettime (CLOCK_REALTIME, &times[1]);
    times[1].tv_sec += seconds;
    times[0] = times[1];
    ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// A file of our form as large as `bytes` says, taking no room on the disk.
inline void makeSparse (const juce::File& file, juce::int64 bytes, int writtenSecondsFromNow)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (::ftruncate (fd, (off_t) bytes), 0);
    ::close (fd);
    setWritten (file, writtenSecondsFromNow);
}

// `processes` processes (forked children, waiting on one pipe so that they
// start at once) each keep a load of `refusals` states of `size` bytes, each
// in a second of its own or all in one; what each kept, by its number. Each
// state begins with its process's letter ('a' on), then its own ('a' on).
inline std::map<int, juce::Array<juce::File>> keepInProcessesAtOnce (const juce::File& folder, int processes, int refusals,
                                                                    size_t size, bool inOneSecond = false)
{
    std::map<int, juce::Array<juce::File>> kept;
    int start[2], names[2];
    if (::pipe (start) != 0 || ::pipe (names) != 0)
    {
        ADD_FAILURE() << "no pipe";
        return kept;
    }

    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p)
    {
        const auto child = ::fork();
        if (child < 0)
        {
            ADD_FAILURE() << "no fork";
            break;
        }
        if (child == 0)
        {
            ::close (start[1]);
            char go;
            [[maybe_unused]] const auto ignored = ::read (start[0], &go, 1);
            std::vector<char> state (size, (char) ('a' + p));
            std::string lines;
            bool all = true;
            for (int k = 0; k < refusals; ++k)
            {
                state[1] = (char) ('a' + k);
                const auto one = RefusedStateFiles::keep (folder, state.data(), state.size(),
                                                          refusalTime (inOneSecond ? 0 : p * refusals + k));
                all = all && one.wasKept();
                lines += std::to_string (p) + "\t" + one.file.getFileName().toStdString() + "\n";
            }
            [[maybe_unused]] const auto written = ::write (names[1], lines.data(), lines.size());
            ::_exit (all ? 0 : 1);
        }
        children.push_back (child);
    }
    ::close (start[0]);
    ::close (names[1]);
    ::close (start[1]);

    std::string told;
    char piece[4096];
    for (ssize_t n; (n = ::read (names[0], piece, sizeof (piece))) > 0;)
        told.append (piece, (size_t) n);
    ::close (names[0]);
    for (const auto child : children)
    {
        int status = 0;
        EXPECT_EQ (::waitpid (child, &status, 0), child);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "a process kept nothing";
    }

    for (const auto& line : juce::StringArray::fromLines (told))
        if (line.isNotEmpty())
            kept[line.upToFirstOccurrenceOf ("\t", false, false).getIntValue()].add (
                folder.getChildFile (line.fromFirstOccurrenceOf ("\t", false, false)));
    EXPECT_EQ ((int) kept.size(), processes);
    return kept;
}

inline int countThere (const juce::Array<juce::File>& files)
{
    int there = 0;
    for (const auto& f : files)
        there += f.existsAsFile() ? 1 : 0;
    return there;
}

// The names of the folder's files of the kept form.
inline juce::StringArray keptFilesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& name : namesInFolder (folder))
        if (name.startsWith ("state "))
            names.add (name);
    return names;
}

struct RefusedStateFilesTest : ::testing::Test
{
    ScopedSettingsFolders folders;
    const juce::File folder = Qeltrivexv2AudioProcessor::refusedStateFolder();

    RefusedStateFiles::Kept keep (const std::string& text, int seconds = 0)
    {
        const auto bytes = refusedBytes (text);
        return RefusedStateFiles::keep (folder, bytes.getData(), bytes.getSize(), refusalTime (seconds));
    }
};
