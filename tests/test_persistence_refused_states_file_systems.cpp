// Keeping on file systems that cannot rename without replacing, or link
// either, through the stand-in calls below; odd things at the kept names; and
// what a host killed while it keeps leaves.
#include "support/RefusedStatesSupport.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace
{
// What a keep does at a moment of its placing, in the process that sets it
// (a forked child): when a link is refused, and just before or once it has
// locked the placeholder it made at the kept name (before it looks whether
// that still stands there and renames over it). Each happens once.
struct PlacingMoments
{
    static inline void (*linkRefused)() = nullptr;
    static inline void (*placeholderMade)() = nullptr;
    static inline void (*placeholderLocked)() = nullptr;
};

// What this process does just before it removes the file of the name given,
// once.
struct RemovalMoment
{
    static inline std::string name;
    static inline void (*before)() = nullptr;
};
} // namespace

extern "C" int renameat (int fromFolder, const char* from, int toFolder, const char* to) noexcept
{
    if (const int why = RefusingFileSystem::noRenameOverFiles)
    {
        struct stat there {};
        if (::fstatat (toFolder, to, &there, AT_SYMLINK_NOFOLLOW) == 0)
        {
            ++RefusingFileSystem::renamesOverFilesRefused;
            errno = why;
            return -1;
        }
    }
    return (int) ::syscall (SYS_renameat2, fromFolder, from, toFolder, to, 0);
}

extern "C" int renameat2 (int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) noexcept
{
    if ((flags & RENAME_NOREPLACE) != 0 && RefusingFileSystem::noRenameWithoutReplace)
    {
        errno = EINVAL;
        return -1;
    }
    return (int) ::syscall (SYS_renameat2, fromFolder, from, toFolder, to, flags);
}

extern "C" int flock (int fd, int operation) noexcept
{
    if (const auto moment = std::exchange (PlacingMoments::placeholderMade, nullptr))
        moment();
    const int locked = (int) ::syscall (SYS_flock, fd, operation);
    const int error = errno;
    if (const auto moment = std::exchange (PlacingMoments::placeholderLocked, nullptr))
        moment();
    errno = error;
    return locked;
}

extern "C" int linkat (int fromFolder, const char* from, int toFolder, const char* to, int flags) noexcept
{
    if (RefusingFileSystem::noLinks)
    {
        if (const auto moment = std::exchange (PlacingMoments::linkRefused, nullptr))
            moment();
        errno = EPERM;
        return -1;
    }
    return (int) ::syscall (SYS_linkat, fromFolder, from, toFolder, to, flags);
}

extern "C" int unlinkat (int folder, const char* path, int flags) noexcept
{
    if (const int why = RefusingFileSystem::whyUnremovable (path))
    {
        errno = why;
        return -1;
    }
    if (RemovalMoment::before != nullptr && std::string_view (path) == RemovalMoment::name)
        std::exchange (RemovalMoment::before, nullptr)();
    return (int) ::syscall (SYS_unlinkat, folder, path, flags);
}

namespace
{
using RefusedStateFiles::Keeper;

// A forked child that keeps `state` and, when its placeholder and its
// partial file stand (once it has locked the placeholder, or just before it
// locks it), kills itself or waits to be let go on. From a refused link on,
// its writes stop at `cutAt` bytes into a file (SIGXFSZ): a keep that writes
// the bytes at the kept name is killed there. Reaped, let go on first, when
// it goes out of scope.
struct KeepInAChild
{
    pid_t pid = -1;
    int fromChild = -1, toChild = -1;

    static inline int up = -1, down = -1;
    static inline rlim_t cut = RLIM_INFINITY;
    static inline bool dies = false;

    enum class Stops { onceLocked, beforeLocking };

    KeepInAChild (const juce::File& folder, const std::vector<char>& state, rlim_t cutAt, bool killed,
                  Stops stops = Stops::onceLocked)
    {
        int upward[2], downward[2];
        if (::pipe (upward) != 0 || ::pipe (downward) != 0)
        {
            ADD_FAILURE() << "no pipe";
            return;
        }
        pid = ::fork();
        if (pid == 0)
        {
            ::close (upward[0]);
            ::close (downward[1]);
            up = upward[1];
            down = downward[0];
            cut = cutAt;
            dies = killed;
            const rlimit noCore { 0, 0 };
            ::setrlimit (RLIMIT_CORE, &noCore);
            PlacingMoments::linkRefused = []
            {
                const rlimit limit { cut, cut };
                ::setrlimit (RLIMIT_FSIZE, &limit);
            };
            const auto atPlaceholder = []
            {
                [[maybe_unused]] const auto told = ::write (up, "p", 1);
                if (dies)
                    ::kill (::getpid(), SIGKILL);
                char go;
                [[maybe_unused]] const auto let = ::read (down, &go, 1);
            };
            (stops == Stops::onceLocked ? PlacingMoments::placeholderLocked : PlacingMoments::placeholderMade) = atPlaceholder;
            const auto kept = RefusedStateFiles::keep (folder, state.data(), state.size(), refusalTime());
            const auto name = kept.file.getFileName().toStdString();
            [[maybe_unused]] const auto told = ::write (up, name.data(), name.size());
            ::_exit (kept.wasKept() ? 0 : 1);
        }
        ::close (upward[1]);
        ::close (downward[0]);
        fromChild = upward[0];
        toChild = downward[1];
        if (pid < 0)
            ADD_FAILURE() << "no fork";
    }

    // Whether it came to its placeholder (it ends without, where it makes none).
    bool atPlaceholder()
    {
        char p;
        return ::read (fromChild, &p, 1) == 1 && p == 'p';
    }

    // Lets it go on and waits for its end: the name it kept under, told
    // as it ends.
    std::string goOn()
    {
        ::close (std::exchange (toChild, -1));
        std::string name;
        char piece[256];
        for (ssize_t n; (n = ::read (fromChild, piece, sizeof (piece))) > 0;)
            name.append (piece, (size_t) n);
        return name;
    }

    int end()
    {
        if (toChild >= 0)
            ::close (std::exchange (toChild, -1));
        int status = 0;
        if (pid > 0 && ::waitpid (std::exchange (pid, -1), &status, 0) < 0)
            ADD_FAILURE() << "not reaped";
        return status;
    }

    ~KeepInAChild()
    {
        end();
        if (fromChild >= 0)
            ::close (fromChild);
    }
};
} // namespace

// A host killed while it writes leaves no file under a kept name: the bytes
// are written under a partial name and kept whole by a rename. A later keep
// removes a partial file no write is going on in (ten minutes old, or dated
// ten minutes ahead), and leaves one being written, and anything else that
// merely has such a name.
TEST_F (RefusedStateFilesTest, AHostKilledWhileItWritesLeavesNoKeptFileAndItsPartialGoesLater)
{
    ASSERT_TRUE (folder.createDirectory());
    const auto child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        // Killed by its file size limit (SIGXFSZ) a MiB into the largest state.
        const rlimit noCore { 0, 0 }, oneMiB { 1 << 20, 1 << 20 };
        ::setrlimit (RLIMIT_CORE, &noCore);
        ::setrlimit (RLIMIT_FSIZE, &oneMiB);
        std::vector<char> state (RefusedStateFiles::maxKeptBytes, 'k');
        RefusedStateFiles::keep (folder, state.data(), state.size(), refusalTime());
        ::_exit (0);
    }
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGXFSZ) << status;

    const auto left = namesInFolder (folder);
    ASSERT_EQ (left.size(), 1) << left.joinIntoString (", ");
    EXPECT_TRUE (left[0].startsWith (".state ") && left[0].endsWith (".partial")) << left[0];
    const auto partial = folder.getChildFile (left[0]);
    EXPECT_EQ (partial.getSize(), 1 << 20);
    EXPECT_TRUE (keptFilesIn (folder).isEmpty());

    // Other partial names: one being written (just now), one dated ten
    // minutes ahead, and things that are not regular files.
    const auto writing = folder.getChildFile (".state 1-2-3.partial");
    const auto ahead = folder.getChildFile (".state 4-5-6.partial");
    ASSERT_TRUE (writing.replaceWithText ("being written"));
    ASSERT_TRUE (ahead.replaceWithText ("left ahead"));
    setWritten (ahead, 11 * 60);
    const auto aFolder = folder.getChildFile (".state 7-8-9.partial");
    ASSERT_TRUE (aFolder.createDirectory());
    setWritten (aFolder, -3600);
    const auto aLink = folder.getChildFile (".state 10-11-12.partial");
    ASSERT_EQ (::symlink ("nowhere", aLink.getFullPathName().toRawUTF8()), 0);

    // A minute later: the killed host's partial may still be a write going on.
    setWritten (partial, -60);
    const auto first = keep ("a minute later");
    ASSERT_TRUE (first.wasKept()) << first.failure;
    EXPECT_TRUE (partial.existsAsFile());
    EXPECT_FALSE (ahead.exists());
    EXPECT_TRUE (writing.existsAsFile());
    EXPECT_TRUE (aFolder.isDirectory());
    EXPECT_TRUE (aLink.isSymbolicLink());

    // Ten minutes after its last byte: gone; the one being written is not.
    setWritten (partial, -(10 * 60 + 5));
    const auto second = keep ("ten minutes later", 1);
    ASSERT_TRUE (second.wasKept()) << second.failure;
    EXPECT_FALSE (partial.exists());
    EXPECT_TRUE (writing.existsAsFile());
    EXPECT_TRUE (aFolder.isDirectory());
    EXPECT_TRUE (aLink.isSymbolicLink());
    EXPECT_EQ (keptFilesIn (folder).joinIntoString ("|"), first.file.getFileName() + "|" + second.file.getFileName());
}

// A refusal is kept whether the file system renames without replacing, only
// links (NFS), or can do neither (a FUSE mount, a VirtualBox or VMware
// shared folder), where it is renamed over a placeholder made new at its
// name. Every way no partial file is left, a taken name is skipped whatever
// holds it (someone else's file through a link, a link that leads nowhere, a
// pipe, a folder), and processes keeping in one second at once each keep
// all of theirs, whole, under names of their own.
TEST_F (RefusedStateFilesTest, ARefusalIsKeptWhetherTheFileSystemRenamesWithoutReplacingOrNot)
{
    struct Case
    {
        const char* what;
        bool refusesRename, refusesLinks;
    };
    for (const auto& c : { Case { "rename without replace", false, false }, Case { "links only", true, false },
                           Case { "neither", true, true } })
    {
        SCOPED_TRACE (c.what);
        const RefusingFileSystem fileSystem (c.refusesRename, c.refusesLinks);
        const auto place = folders.root.getChildFile (c.what);
        const auto kept = [&] (const std::string& text)
        {
            return RefusedStateFiles::keep (place, text.data(), text.size(), refusalTime());
        };

        const auto first = kept ("first");
        ASSERT_TRUE (first.wasKept()) << first.failure;
        EXPECT_EQ (first.file.getFileName(), "state 2026-12-16 22-14-14.bin");
        EXPECT_EQ (keptContent (first.file), refusedBytes ("first"));
        EXPECT_EQ (namesInFolder (place), juce::StringArray (first.file.getFileName()));
        EXPECT_TRUE (RefusedStateFiles::noticeText ("why", first, 1, Keeper::plugIn).contains ("\nIts bytes are kept in\n"));

        const auto outside = folders.root.getChildFile ("someone else's");
        ASSERT_TRUE (outside.replaceWithText ("theirs"));
        const auto at = [&] (int number) { return place.getChildFile ("state 2026-12-16 22-14-14 (" + juce::String (number) + ").bin"); };
        ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), at (2).getFullPathName().toRawUTF8()), 0);
        ASSERT_EQ (::symlink ("/nowhere/at/all", at (3).getFullPathName().toRawUTF8()), 0);
        ASSERT_EQ (::mkfifo (at (4).getFullPathName().toRawUTF8(), 0600), 0);
        ASSERT_TRUE (at (5).createDirectory());

        const auto second = kept ("second");
        ASSERT_TRUE (second.wasKept()) << second.failure;
        EXPECT_EQ (second.file, at (6));
        EXPECT_EQ (keptContent (second.file), refusedBytes ("second"));
        EXPECT_EQ (outside.loadFileAsString(), "theirs");
        EXPECT_FALSE (juce::File ("/nowhere/at/all").exists());
        struct stat info {};
        EXPECT_TRUE (::lstat (at (4).getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode));
        EXPECT_TRUE (at (5).isDirectory());

        // Four processes keeping eight each, all in the second above.
        constexpr int processes = 4, refusals = 8;
        const auto loads = keepInProcessesAtOnce (place, processes, refusals, 1000, true);
        juce::StringArray named;
        for (const auto& [process, files] : loads)
        {
            EXPECT_EQ (countThere (files), refusals) << "process " << process;
            for (int k = 0; k < files.size(); ++k)
            {
                const auto bytes = keptContent (files[k]);
                EXPECT_TRUE (bytes.getSize() == 1000 && bytes[0] == (char) ('a' + process) && bytes[1] == (char) ('a' + k))
                    << files[k].getFileName();
                named.addIfNotAlreadyThere (files[k].getFileName());
            }
        }
        EXPECT_EQ (named.size(), processes * refusals);
        EXPECT_EQ (keptFilesIn (place).size(), 2 + 4 + processes * refusals);
        for (const auto& name : namesInFolder (place))
            EXPECT_FALSE (name.endsWith (".partial")) << name;
    }
}

// On a file system without links (the stand-in's), a host killed while it
// keeps leaves at the kept name nothing or the whole bytes: killed when its
// placeholder and its partial file stand (or, where the bytes are written at
// the kept name itself, a byte or 10 MiB into them). A later keep, once they
// are ten minutes old or dated so far ahead, removes both, and keeps and
// tells only its own. A host stopped there keeps its placeholder from
// another keep's pruning however old it looks; where someone else's file
// stands in its place when the host goes on, that file stays and the bytes
// are kept whole at the next name.
TEST_F (RefusedStateFilesTest, AHostKilledWhileItKeepsOnAFileSystemWithoutLinksLeavesNoCutFile)
{
    enum class Then { killed, stoppedWhilePruned, stoppedWhileReplaced };
    struct Case
    {
        const char* what;
        Then then;
        rlim_t cutAt;          // the file size limit from a refused link on: kills a write at the kept name
        int leftOverFromNow;   // when a killed host's files are dated for the later keep
    };
    constexpr int pastLeftOver = 11 * 60;
    const Case cases[] {
        { "killed, a byte into the kept name", Then::killed, 1, -pastLeftOver },
        { "killed, 10 MiB into the kept name", Then::killed, 10 << 20, pastLeftOver },
        { "stopped while another keep prunes", Then::stoppedWhilePruned, RLIM_INFINITY, 0 },
        { "stopped while someone else's file takes its place", Then::stoppedWhileReplaced, RLIM_INFINITY, 0 },
    };
    const RefusingFileSystem fileSystem (true, true);
    const std::vector<char> state (RefusedStateFiles::maxKeptBytes, 'k');
    const juce::MemoryBlock whole (state.data(), state.size());

    int row = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto place = folders.root.getChildFile ("row " + juce::String (++row));
        ASSERT_TRUE (place.createDirectory());
        KeepInAChild child (place, state, c.cutAt, c.then == Then::killed);

        if (c.then == Then::killed)
        {
            const auto status = child.end();
            ASSERT_TRUE (WIFSIGNALED (status)) << status;
            for (const auto& name : keptFilesIn (place))
            {
                const auto bytes = keptContent (place.getChildFile (name));
                EXPECT_TRUE (bytes.isEmpty() || bytes == whole) << name << ": " << bytes.getSize() << " bytes";
            }

            for (const auto& name : namesInFolder (place))
                setWritten (place.getChildFile (name), c.leftOverFromNow);
            const auto later = RefusedStateFiles::keep (place, "later", 5, refusalTime (1));
            ASSERT_TRUE (later.wasKept()) << later.failure;
            EXPECT_EQ (namesInFolder (place).joinIntoString (" | "), later.file.getFileName());
            EXPECT_EQ (keptContent (later.file), refusedBytes ("later"));
            EXPECT_TRUE (RefusedStateFiles::noticeText ("why", later, 1, Keeper::plugIn).contains ("\nIts bytes are kept in\n"));
            continue;
        }

        ASSERT_TRUE (child.atPlaceholder());
        const auto standing = keptFilesIn (place);
        ASSERT_EQ (standing.size(), 1) << standing.joinIntoString (", ");
        const auto placeholder = place.getChildFile (standing[0]);
        EXPECT_EQ (placeholder.getSize(), 0);
        if (c.then == Then::stoppedWhilePruned)
        {
            setWritten (placeholder, -pastLeftOver);
            const auto later = RefusedStateFiles::keep (place, "later", 5, refusalTime (1));
            ASSERT_TRUE (later.wasKept()) << later.failure;
            EXPECT_TRUE (placeholder.existsAsFile());
        }
        else
        {
            ASSERT_TRUE (placeholder.deleteFile());
            ASSERT_TRUE (placeholder.replaceWithText ("theirs"));
        }

        const auto kept = place.getChildFile (child.goOn());
        const auto status = child.end();
        ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << status;
        EXPECT_TRUE (keptContent (kept) == whole) << kept.getFileName() << ": " << kept.getSize() << " bytes";
        if (c.then == Then::stoppedWhilePruned)
            EXPECT_EQ (kept, placeholder);
        else
            EXPECT_TRUE (placeholder.loadFileAsString() == "theirs") << placeholder.getSize() << " bytes";
        for (const auto& name : namesInFolder (place))
            EXPECT_FALSE (name.endsWith (".partial")) << name;
    }
}

// On a file system that cannot rename over a file either, nothing can be
// kept: the keep ends at the first refusal of a rename over its own
// placeholder and tells the system's reason, leaving neither the placeholder
// nor the partial file. EEXIST from such a rename is no taken name: every
// name of the second would be refused alike.
TEST_F (RefusedStateFilesTest, AFileSystemThatCannotRenameOverAFileKeepsNothingAndSaysWhyAtOnce)
{
    for (const auto& [why, told] : { std::pair { EEXIST, "file exists" }, std::pair { EPERM, "operation not permitted" } })
    {
        SCOPED_TRACE (told);
        RefusingFileSystem fileSystem (true, true);
        fileSystem.alsoCannotRenameOverAFile (why);
        const auto place = folders.root.getChildFile (told);

        const auto refused = RefusedStateFiles::keep (place, "refused", 7, refusalTime());
        EXPECT_FALSE (refused.wasKept());
        EXPECT_EQ (refused.failure, told);
        EXPECT_EQ (RefusingFileSystem::renamesOverFilesRefused, 1);
        EXPECT_EQ (namesInFolder (place).joinIntoString (" | "), "");
        EXPECT_TRUE (RefusedStateFiles::noticeText ("why", refused, 1, Keeper::plugIn)
                         .endsWith ("\nIts bytes could not be kept in\n" + RefusedStateFiles::unbrokenPath (place.getFullPathName())
                                    + "\n(" + told + ")"));
    }
}

// Pruning removes a file only while it is the one it listed, and never an
// empty placeholder that a keep holds: a keep that renames its bytes over
// its placeholder while another keep's pruning has that listed, as the first
// to go, keeps them whichever of the two locks it first. The pruning keep
// (this process) is let on to remove the placeholder by name only once the
// keep (a child) has gone on and told what it kept.
TEST_F (RefusedStateFilesTest, PruningNeverRemovesWhatAnotherKeepRenamedOverItsPlaceholder)
{
    struct Case
    {
        const char* what;
        KeepInAChild::Stops stops;
    };
    const Case cases[] {
        { "the keep holds its placeholder when pruning comes to it", KeepInAChild::Stops::onceLocked },
        { "pruning holds the placeholder when the keep comes to lock it", KeepInAChild::Stops::beforeLocking },
    };
    const RefusingFileSystem fileSystem (true, true);
    const std::vector<char> state (1000, 'k');
    const juce::MemoryBlock whole (state.data(), state.size());

    int row = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RefusedStateFiles::forgetWhatThisProcessKept();
        const auto place = folders.root.getChildFile ("row " + juce::String (++row));
        ASSERT_TRUE (place.createDirectory());
        // With the placeholder and the pruning keep's file, one over the count.
        for (int k = 0; k < RefusedStateFiles::maxKeptFiles - 1; ++k)
        {
            const auto filler = place.getChildFile ("state 2026-12-15 10-00-00 (" + juce::String (k + 2) + ").bin");
            ASSERT_TRUE (filler.replaceWithText ("earlier"));
            setWritten (filler, -300);
        }

        static KeepInAChild* child = nullptr;
        static std::string told;
        KeepInAChild keeping (place, state, RLIM_INFINITY, false, c.stops);
        child = &keeping;
        told.clear();
        ASSERT_TRUE (keeping.atPlaceholder());
        const auto placeholder = place.getChildFile ("state 2026-12-16 22-14-14.bin");
        ASSERT_TRUE (placeholder.existsAsFile());
        ASSERT_EQ (placeholder.getSize(), 0);
        setWritten (placeholder, -3600);

        RemovalMoment::name = placeholder.getFileName().toStdString();
        RemovalMoment::before = [] { told = child->goOn(); };
        const auto pruning = RefusedStateFiles::keep (place, "pruning", 7, refusalTime (1));
        RemovalMoment::before = nullptr;
        ASSERT_TRUE (pruning.wasKept()) << pruning.failure;
        if (told.empty())
            told = keeping.goOn();

        const auto status = keeping.end();
        ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << status;
        const auto kept = place.getChildFile (told);
        EXPECT_TRUE (keptContent (kept) == whole) << told << ": " << kept.getSize() << " bytes";
        EXPECT_EQ (keptContent (pruning.file), refusedBytes ("pruning"));
        for (const auto& name : namesInFolder (place))
            EXPECT_FALSE (name.endsWith (".partial")) << name;
    }
}
