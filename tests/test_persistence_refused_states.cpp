#include "support/PersistenceSupport.h"
#include "processor/RefusedStateFiles.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// A file system that refuses what some do, in this process and the children
// it forks, while a test holds one: a rename without replace (EINVAL, as a
// FUSE mount or a VirtualBox or VMware shared folder answers it), a hard
// link (EPERM), and the removal of files of the names given, with the error
// given. The calls below stand in for the C library's in this program.
struct RefusingFileSystem
{
    static inline std::atomic<bool> noRenameWithoutReplace { false }, noLinks { false }, noRemovals { false };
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

    ~RefusingFileSystem()
    {
        noRenameWithoutReplace = noLinks = noRemovals = false;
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
} // namespace

extern "C" int renameat2 (int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) noexcept
{
    if ((flags & RENAME_NOREPLACE) != 0 && RefusingFileSystem::noRenameWithoutReplace)
    {
        errno = EINVAL;
        return -1;
    }
    return (int) ::syscall (SYS_renameat2, fromFolder, from, toFolder, to, flags);
}

extern "C" int linkat (int fromFolder, const char* from, int toFolder, const char* to, int flags) noexcept
{
    if (RefusingFileSystem::noLinks)
    {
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
    return (int) ::syscall (SYS_unlinkat, folder, path, flags);
}

namespace
{
using RefusedStateFiles::Keeper;

// 2026-12-16 22:14:14 local time, and `seconds` later.
juce::Time refusalTime (int seconds = 0)
{
    return juce::Time (2026, 11, 16, 22, 14, 14, 0, true) + juce::RelativeTime::seconds (seconds);
}

juce::MemoryBlock refusedBytes (const std::string& text)
{
    return { text.data(), text.size() };
}

juce::MemoryBlock keptContent (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// A path as the notice shows it: blanks that do not break.
juce::String shownPath (const juce::String& path)
{
    return path.replaceCharacter (' ', (juce::juce_wchar) 0xa0);
}

constexpr auto keptLine = "\nThe plug-in keeps the state it had; saving the project now writes that over the saved state.";

// The kept file a notice names on its last line.
juce::File fileNamedLastIn (const juce::String& notice, const juce::File& folder)
{
    return folder.getChildFile (notice.fromLastOccurrenceOf ("\n", false, false).replaceCharacter ((juce::juce_wchar) 0xa0, ' '));
}

// Sets when the system says a file was last written, `seconds` from now.
void setWritten (const juce::File& file, int seconds)
{
    timespec times[2] {};
    ::clock_gettime (CLOCK_REALTIME, &times[1]);
    times[1].tv_sec += seconds;
    times[0] = times[1];
    ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// A file of our form as large as `bytes` says, taking no room on the disk.
void makeSparse (const juce::File& file, juce::int64 bytes, int writtenSecondsFromNow)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (::ftruncate (fd, (off_t) bytes), 0);
    ::close (fd);
    setWritten (file, writtenSecondsFromNow);
}

// `count` files of an earlier load, as a process before this one left them:
// `bytes` each (taking no room on the disk), written `writtenFromNow[k]`
// seconds from now, in turn.
juce::Array<juce::File> earlierFiles (const juce::File& folder, int count, juce::int64 bytes,
                                      const std::vector<int>& writtenFromNow)
{
    EXPECT_TRUE (folder.createDirectory());
    juce::Array<juce::File> files;
    const auto first = juce::Time (2026, 11, 15, 10, 0, 0, 0, true);
    for (int k = 0; k < count; ++k)
    {
        const auto stamp = (first + juce::RelativeTime::seconds (k)).formatted ("%Y-%m-%d %H-%M-%S");
        files.add (folder.getChildFile ("state " + stamp + ".bin"));
        makeSparse (files.getLast(), bytes, writtenFromNow[(size_t) k % writtenFromNow.size()]);
    }
    return files;
}

// A load of `refusals` states of `size` bytes kept by this process, named
// from `firstSecond` on.
juce::Array<juce::File> keepInThisProcess (const juce::File& folder, int refusals, size_t size, int firstSecond)
{
    std::vector<char> state (size, 's');
    juce::Array<juce::File> kept;
    for (int k = 0; k < refusals; ++k)
    {
        const auto one = RefusedStateFiles::keep (folder, state.data(), state.size(), refusalTime (firstSecond + k));
        EXPECT_TRUE (one.wasKept()) << one.failure;
        kept.add (one.file);
    }
    return kept;
}

// `processes` processes (forked children, waiting on one pipe so that they
// start at once) each keep a load of `refusals` states of `size` bytes, each
// in a second of its own or all in one; what each kept, by its number. Each
// state begins with its process's letter ('a' on), then its own ('a' on).
std::map<int, juce::Array<juce::File>> keepInProcessesAtOnce (const juce::File& folder, int processes, int refusals,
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

int countThere (const juce::Array<juce::File>& files)
{
    int there = 0;
    for (const auto& f : files)
        there += f.existsAsFile() ? 1 : 0;
    return there;
}

// The names of the folder's files of the kept form.
juce::StringArray keptFilesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& name : namesInFolder (folder))
        if (name.startsWith ("state "))
            names.add (name);
    return names;
}

// What the folder's files take, all of them.
juce::int64 bytesIn (const juce::File& folder)
{
    juce::int64 bytes = 0;
    for (const auto& name : namesInFolder (folder))
        bytes += folder.getChildFile (name).getSize();
    return bytes;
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

    juce::String contents()
    {
        juce::StringArray kept;
        for (const auto& name : namesInFolder (folder))
            kept.add (folder.getChildFile (name).loadFileAsString());
        kept.sort (false);
        return kept.joinIntoString (" ");
    }
};

juce::MemoryBlock savedStateBlock (Qeltrivexv2AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace

TEST_F (RefusedStateFilesTest, FolderIsTheConfigFoldersAndNamesReadByTimeWithoutOverwritingWhatIsThere)
{
    EXPECT_EQ (folder, folders.configHome.getChildFile ("Qelwerk/QEL-Trivexv2 refused states"));

    // Made with the folders above it; the bytes as they came.
    const auto first = keep ("first");
    ASSERT_TRUE (first.wasKept()) << first.failure;
    EXPECT_EQ (first.file, folder.getChildFile ("state 2026-12-16 22-14-14.bin"));
    EXPECT_EQ (keptContent (first.file), refusedBytes ("first"));
    EXPECT_FALSE (first.cut);

    // A taken name is skipped, whatever holds it: a file, a link to someone
    // else's file, a link that leads nowhere.
    const auto outside = folders.root.getChildFile ("someone else's");
    ASSERT_TRUE (outside.replaceWithText ("theirs"));
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(),
                          folder.getChildFile ("state 2026-12-16 22-14-14 (2).bin").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("/nowhere/at/all", folder.getChildFile ("state 2026-12-16 22-14-14 (3).bin").getFullPathName().toRawUTF8()), 0);

    const auto second = keep ("second");
    ASSERT_TRUE (second.wasKept()) << second.failure;
    EXPECT_EQ (second.file.getFileName(), "state 2026-12-16 22-14-14 (4).bin");
    EXPECT_EQ (keptContent (second.file), refusedBytes ("second"));
    EXPECT_EQ (keptContent (first.file), refusedBytes ("first"));
    EXPECT_EQ (outside.loadFileAsString(), "theirs");
    EXPECT_FALSE (juce::File ("/nowhere/at/all").exists());

    // A later second reads later.
    EXPECT_EQ (keep ("third", 61).file.getFileName(), "state 2026-12-16 22-15-15.bin");
}

// The folder keeps as many as its count allows, and goes over it by the
// oldest written, whatever time their names give; what is not a regular file
// of our names is someone else's, and neither counts nor goes.
TEST_F (RefusedStateFilesTest, TheOldestWrittenGoFirstOnceTheCountIsReached)
{
    ASSERT_TRUE (folder.getChildFile ("state 2020-01-01 00-00-00.bin").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("notes.txt").replaceWithText ("mine"));
    ASSERT_TRUE (folder.getChildFile ("state 2020-01-01 00-00-01.bin.txt").replaceWithText ("mine"));
    ASSERT_TRUE (folder.getChildFile ("state 2020-01-01 00-00-02 (1).bin").replaceWithText ("mine"));
    ASSERT_TRUE (folder.getChildFile ("state 2020-01-01 00-00-02 (1001).bin").replaceWithText ("mine"));
    ASSERT_EQ (::mkfifo (folder.getChildFile ("state 2020-01-01 00-00-03.bin").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::symlink ("notes.txt", folder.getChildFile ("state 2020-01-01 00-00-04.bin").getFullPathName().toRawUTF8()), 0);
    for (const char* name : { "state 2020-01-01 00-00-00.bin", "notes.txt", "state 2020-01-01 00-00-01.bin.txt",
                              "state 2020-01-01 00-00-02 (1).bin", "state 2020-01-01 00-00-02 (1001).bin",
                              "state 2020-01-01 00-00-03.bin" })
        setWritten (folder.getChildFile (name), -100000);
    const auto foreign = namesInFolder (folder);

    // Names that read newest, written first.
    const auto written = [&] (const std::string& text, int seconds, int writtenAgo)
    {
        const auto kept = keep (text, seconds);
        setWritten (kept.file, -writtenAgo);
        return kept.file;
    };
    const auto oldest = written ("oldest", 3600, 3000);
    const auto older = written ("older", 1800, 2000);
    for (int k = 2; k < RefusedStateFiles::maxKeptFiles; ++k)
        written ("filler", 0, 1000);
    EXPECT_EQ (namesInFolder (folder).size(), foreign.size() + RefusedStateFiles::maxKeptFiles);
    EXPECT_TRUE (oldest.existsAsFile());

    EXPECT_TRUE (keep ("newest", -3600).file.existsAsFile());
    EXPECT_FALSE (oldest.exists());
    EXPECT_TRUE (older.existsAsFile());
    EXPECT_TRUE (keep ("newer still", -3600).file.existsAsFile());
    EXPECT_FALSE (older.exists());

    auto names = namesInFolder (folder);
    EXPECT_EQ (names.size(), foreign.size() + RefusedStateFiles::maxKeptFiles);
    for (const auto& name : foreign)
        EXPECT_TRUE (names.contains (name)) << name;
}

// The folder's bytes are bounded too: the oldest written go until the rest
// fit, and a time ahead of the clock reads as the oldest of all (a clock
// that once ran ahead must not keep its files for good). The one just
// written stays, however old it looks.
TEST_F (RefusedStateFilesTest, TheFolderStaysWithinItsBytesAndAFutureTimeGoesFirst)
{
    ASSERT_TRUE (folder.createDirectory());
    constexpr juce::int64 share = 110 * 1024 * 1024;
    const auto ahead = folder.getChildFile ("state 2030-01-01 00-00-00.bin");
    const auto old = folder.getChildFile ("state 2026-12-16 20-00-00.bin");
    const auto recent = folder.getChildFile ("state 2026-12-16 21-00-00.bin");
    makeSparse (ahead, share, 365 * 24 * 3600);
    makeSparse (old, share, -7200);
    makeSparse (recent, share, -3600);

    const auto first = keep ("first", -7 * 24 * 3600);
    ASSERT_TRUE (first.wasKept()) << first.failure;
    EXPECT_FALSE (ahead.exists());
    EXPECT_TRUE (old.existsAsFile());
    EXPECT_TRUE (recent.existsAsFile());

    // 220 MiB and a few bytes leave room for one file of the largest kind
    // (about 21 MiB), not for two.
    juce::MemoryBlock largest (RefusedStateFiles::maxKeptBytes);
    const auto big = RefusedStateFiles::keep (folder, largest.getData(), largest.getSize(), refusalTime (1));
    ASSERT_TRUE (big.wasKept()) << big.failure;
    EXPECT_TRUE (old.existsAsFile());
    const auto bigger = RefusedStateFiles::keep (folder, largest.getData(), largest.getSize(), refusalTime (2));
    ASSERT_TRUE (bigger.wasKept()) << bigger.failure;
    EXPECT_FALSE (old.exists());
    EXPECT_TRUE (recent.existsAsFile());
    EXPECT_TRUE (big.file.existsAsFile());
    EXPECT_TRUE (first.file.existsAsFile());
}

// Files of earlier loads dated a little ahead of the clock (one set back a
// few minutes after a start or a resume, or a folder synced with its times
// from a machine whose clock runs ahead) go before a load's own refusals,
// however little ahead they are, in one process and in several keeping at
// once, at either bound. Each row starts from a full folder.
//
//   earlier files dated   | the folder holds         | one process keeps | several at once keep
//   60, 300, 540 s ahead, | 256 files (count bound)  | 8 of its 8        | 8 processes: 4 of 4 each
//   and each of those     | 12 of 21 MiB (bytes)     | 3 of its 3 (*)    | 4 processes: 2 of 2 each (*)
//   5 minutes ago         | the same                 | the same          | the same
//
//   (*) refusals of the largest size kept, about 21 MiB each
TEST_F (RefusedStateFilesTest, EarlierFilesDatedAheadGoBeforeALoadsOwnInOneProcessAndInSeveral)
{
    struct Case
    {
        const char* what;
        std::vector<int> writtenFromNow;   // the earlier files', in turn
    };
    const Case cases[] {
        { "60 s ahead", { 60 } },
        { "300 s ahead", { 300 } },
        { "540 s ahead", { 540 } },
        { "60, 300 and 540 s ahead", { 60, 300, 540 } },
        { "5 minutes ago", { -300 } },
    };
    constexpr juce::int64 earlierLarge = 21 * 1024 * 1024;

    int row = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto place = folders.root.getChildFile ("row " + juce::String (++row));

        // The count bound: a load of 8, and 8 processes refusing 4 each at once.
        {
            const auto one = place.getChildFile ("count, one");
            const auto earlier = earlierFiles (one, RefusedStateFiles::maxKeptFiles, 100, c.writtenFromNow);
            const auto load = keepInThisProcess (one, 8, 1000, 0);
            EXPECT_EQ (countThere (load), 8);
            EXPECT_EQ (countThere (earlier), RefusedStateFiles::maxKeptFiles - 8);
            EXPECT_EQ (keptFilesIn (one).size(), RefusedStateFiles::maxKeptFiles);

            const auto several = place.getChildFile ("count, several");
            const auto before = earlierFiles (several, RefusedStateFiles::maxKeptFiles, 100, c.writtenFromNow);
            const auto loads = keepInProcessesAtOnce (several, 8, 4, 1000);
            for (const auto& [process, files] : loads)
                EXPECT_EQ (countThere (files), 4) << "process " << process;
            EXPECT_EQ (countThere (before), RefusedStateFiles::maxKeptFiles - 32);
            EXPECT_EQ (keptFilesIn (several).size(), RefusedStateFiles::maxKeptFiles);
        }

        // The byte bound: 12 files of 21 MiB hold all but a few MiB of it.
        {
            const auto one = place.getChildFile ("bytes, one");
            const auto earlier = earlierFiles (one, 12, earlierLarge, c.writtenFromNow);
            const auto load = keepInThisProcess (one, 3, RefusedStateFiles::maxKeptBytes, 0);
            EXPECT_EQ (countThere (load), 3);
            EXPECT_EQ (countThere (earlier), 9);
            EXPECT_LE (bytesIn (one), RefusedStateFiles::maxFolderBytes);
            ASSERT_TRUE (one.deleteRecursively());

            const auto several = place.getChildFile ("bytes, several");
            const auto before = earlierFiles (several, 12, earlierLarge, c.writtenFromNow);
            const auto loads = keepInProcessesAtOnce (several, 4, 2, RefusedStateFiles::maxKeptBytes);
            for (const auto& [process, files] : loads)
                EXPECT_EQ (countThere (files), 2) << "process " << process;
            EXPECT_EQ (countThere (before), 4);
            EXPECT_LE (bytesIn (several), RefusedStateFiles::maxFolderBytes);
            ASSERT_TRUE (several.deleteRecursively());
        }
    }
}

// A process's own files of its load go last, whatever their times say: its
// files read as the oldest of the folder still stay while others can go.
// Once it is a new process (or a later load), they are an earlier load's and
// go by their times like any other. Each of those times stands for another
// clock: the files of this load 7 days back, then 10 minutes ahead.
TEST_F (RefusedStateFilesTest, AProcessPrunesItsOwnLoadsFilesLastWhateverTheirTimes)
{
    for (const int ownWrittenFromNow : { -7 * 86400, 600 })
    {
        SCOPED_TRACE (ownWrittenFromNow);
        RefusedStateFiles::forgetWhatThisProcessKept();
        const auto place = folders.root.getChildFile ("own " + juce::String (ownWrittenFromNow));
        const auto earlier = earlierFiles (place, RefusedStateFiles::maxKeptFiles - 4, 100, { -3600 });

        juce::Array<juce::File> load;
        for (int k = 0; k < 12; ++k)
        {
            const auto one = RefusedStateFiles::keep (place, "own", 3, refusalTime (k));
            ASSERT_TRUE (one.wasKept()) << one.failure;
            setWritten (one.file, ownWrittenFromNow);
            load.add (one.file);
        }
        EXPECT_EQ (countThere (load), 12);
        EXPECT_EQ (countThere (earlier), RefusedStateFiles::maxKeptFiles - 12);

        // Kept by this process still, past the count of what others wrote:
        // its own oldest go, in the order it kept them.
        for (const auto& f : earlier)
            ASSERT_TRUE (f.deleteFile());
        const auto more = keepInThisProcess (place, RefusedStateFiles::maxKeptFiles - 12 + 1, 10, 100);
        EXPECT_EQ (countThere (more), RefusedStateFiles::maxKeptFiles - 12 + 1);
        EXPECT_FALSE (load[0].exists());
        for (int k = 1; k < load.size(); ++k)
            EXPECT_TRUE (load[k].existsAsFile()) << k;

        // A new process finds them an earlier load's: the oldest written go
        // first, and a time ahead of the file system's clock before all.
        RefusedStateFiles::forgetWhatThisProcessKept();
        const auto next = RefusedStateFiles::keep (place, "next", 4, refusalTime (1000));
        ASSERT_TRUE (next.wasKept()) << next.failure;
        EXPECT_EQ (countThere (load), 10);
        EXPECT_EQ (countThere (more), more.size());
    }
}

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
// Processes keeping at once, each at the size bound into a folder 1000 bytes
// under its bound, leave it within its bounds once they are done, each one's file
// there: each prunes from a listing taken after its own write.
TEST_F (RefusedStateFilesTest, SeveralProcessesKeepingAtOnceLeaveTheFolderWithinItsBounds)
{
    constexpr int processes = 4;
    ASSERT_TRUE (folder.createDirectory());
    const auto earlierBytes = (juce::int64) RefusedStateFiles::maxKeptBytes;
    const auto earlierFiles = (int) (RefusedStateFiles::maxFolderBytes / earlierBytes);
    const auto folderBytes = [&]
    {
        juce::int64 bytes = 0;
        for (const auto& name : namesInFolder (folder))
            bytes += folder.getChildFile (name).getSize();
        return bytes;
    };

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        for (const auto& name : namesInFolder (folder))
            ASSERT_TRUE (folder.getChildFile (name).deleteFile());
        for (int k = 0; k < earlierFiles; ++k)
            makeSparse (folder.getChildFile ("state 2026-12-16 20-00-" + juce::String (k + 10) + ".bin"), earlierBytes, -300);
        makeSparse (folder.getChildFile ("state 2026-12-16 20-01-00.bin"),
                    RefusedStateFiles::maxFolderBytes - earlierFiles * earlierBytes - 1000, -300);

        // The children wait on one pipe, so that they keep at once, and
        // each hands back its file's name.
        int start[2], names[2];
        ASSERT_EQ (::pipe (start), 0);
        ASSERT_EQ (::pipe (names), 0);
        std::vector<pid_t> children;
        for (int k = 0; k < processes; ++k)
        {
            const auto child = ::fork();
            ASSERT_GE (child, 0);
            if (child == 0)
            {
                ::close (start[1]);
                char go;
                [[maybe_unused]] const auto ignored = ::read (start[0], &go, 1);
                std::vector<char> state (RefusedStateFiles::maxKeptBytes, (char) ('a' + k));
                const auto kept = RefusedStateFiles::keep (folder, state.data(), state.size(), refusalTime (round * 10 + k));
                const auto line = kept.file.getFileName().toStdString() + "\n";
                [[maybe_unused]] const auto written = ::write (names[1], line.data(), line.size());
                ::_exit (kept.wasKept() ? 0 : 1);
            }
            children.push_back (child);
        }
        ::close (start[0]);
        ::close (names[1]);
        ::close (start[1]);

        for (const auto child : children)
        {
            int status = 0;
            ASSERT_EQ (::waitpid (child, &status, 0), child);
            EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
        }
        std::string told;
        char piece[256];
        for (ssize_t n; (n = ::read (names[0], piece, sizeof (piece))) > 0;)
            told.append (piece, (size_t) n);
        ::close (names[0]);

        auto keptNames = juce::StringArray::fromLines (told);
        keptNames.removeEmptyStrings();
        EXPECT_EQ (keptNames.size(), processes);
        for (const auto& name : keptNames)
            EXPECT_TRUE (folder.getChildFile (name).existsAsFile()) << name;
        EXPECT_LE (folderBytes(), RefusedStateFiles::maxFolderBytes);
    }
}

// A refusal is kept whether the file system renames without replacing, only
// links (NFS), or can do neither (a FUSE mount, a VirtualBox or VMware
// shared folder), where its bytes are written again into a file made new at
// its name. Every way no partial file is left, a taken name is skipped whatever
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

// A file that cannot be removed (not permitted, no access, a read-only
// file system under it) is not counted as removed: pruning passes on to the
// next in its order, so the bounds hold. Where only this load's own files
// can go, its earliest go, never the one just written; where none can, the
// new one is kept all the same.
TEST_F (RefusedStateFilesTest, AFileThatCannotBeRemovedIsPassedOverAndTheBoundsHold)
{
    // One second apart, the first written the oldest.
    const auto oneApart = [] (int count)
    {
        std::vector<int> writtenFromNow;
        for (int k = 0; k < count; ++k)
            writtenFromNow.push_back (-3600 + k);
        return writtenFromNow;
    };
    const auto name = [] (const juce::File& f) { return f.getFileName().toStdString(); };

    for (const int why : { EACCES, EPERM, EROFS })
    {
        SCOPED_TRACE (why);
        RefusedStateFiles::forgetWhatThisProcessKept();

        // The count bound: the two oldest stay, the third goes.
        const auto counted = folders.root.getChildFile ("count " + juce::String (why));
        const auto earlier = earlierFiles (counted, RefusedStateFiles::maxKeptFiles, 100, oneApart (RefusedStateFiles::maxKeptFiles));
        {
            const RefusingFileSystem fileSystem (false, false, { { name (earlier[0]), why }, { name (earlier[1]), why } });
            EXPECT_EQ (countThere (keepInThisProcess (counted, 1, 1000, 0)), 1);
        }
        EXPECT_TRUE (earlier[0].existsAsFile());
        EXPECT_TRUE (earlier[1].existsAsFile());
        EXPECT_FALSE (earlier[2].exists());
        EXPECT_EQ (countThere (earlier), RefusedStateFiles::maxKeptFiles - 1);
        EXPECT_EQ (keptFilesIn (counted).size(), RefusedStateFiles::maxKeptFiles);

        // The byte bound: 12 files of 21 MiB and one of the largest kept.
        const auto sized = folders.root.getChildFile ("bytes " + juce::String (why));
        const auto large = earlierFiles (sized, 12, 21 * 1024 * 1024, oneApart (12));
        {
            const RefusingFileSystem fileSystem (false, false, { { name (large[0]), why } });
            EXPECT_EQ (countThere (keepInThisProcess (sized, 1, RefusedStateFiles::maxKeptBytes, 100)), 1);
        }
        EXPECT_TRUE (large[0].existsAsFile());
        EXPECT_FALSE (large[1].exists());
        EXPECT_EQ (countThere (large), 11);
        EXPECT_LE (bytesIn (sized), RefusedStateFiles::maxFolderBytes);
    }

    RefusedStateFiles::forgetWhatThisProcessKept();
    const auto own = folders.root.getChildFile ("own");
    const auto earlier = earlierFiles (own, RefusedStateFiles::maxKeptFiles - 1, 100, { -3600 });
    std::map<std::string, int> stays;
    for (const auto& f : earlier)
        stays[name (f)] = EPERM;
    RefusingFileSystem fileSystem (false, false, stays);
    const auto load = keepInThisProcess (own, 3, 1000, 0);
    EXPECT_FALSE (load[0].exists());
    EXPECT_FALSE (load[1].exists());
    EXPECT_TRUE (load[2].existsAsFile());
    EXPECT_EQ (countThere (earlier), earlier.size());
    EXPECT_EQ (keptFilesIn (own).size(), RefusedStateFiles::maxKeptFiles);

    // Nothing can go: kept, the folder over its count by it.
    fileSystem.alsoUnremovable (name (load[2]), EPERM);
    const auto past = RefusedStateFiles::keep (own, "past", 4, refusalTime (10));
    ASSERT_TRUE (past.wasKept()) << past.failure;
    EXPECT_TRUE (load[2].existsAsFile());
    EXPECT_EQ (keptFilesIn (own).size(), RefusedStateFiles::maxKeptFiles + 1);
}

// A host loading a session whose every instance is refused keeps them all,
// at a real state's size as an LV2 host holds it, in one second; a second's
// names end at its thousandth.
TEST_F (RefusedStateFilesTest, ASessionOfManyRefusedInstancesKeepsThemAll)
{
    Qeltrivexv2AudioProcessor p;
    const auto text = savedStateBlock (p).toBase64Encoding();
    ASSERT_GT (text.length(), 1500000);

    constexpr int instances = 64;
    juce::Array<juce::File> kept;
    for (int k = 0; k < instances; ++k)
    {
        const auto state = juce::String (k) + text;
        const auto one = RefusedStateFiles::keep (folder, state.toRawUTF8(), state.getNumBytesAsUTF8(), refusalTime());
        ASSERT_TRUE (one.wasKept()) << one.failure;
        kept.add (one.file);
    }
    for (int k = 0; k < instances; ++k)
    {
        ASSERT_TRUE (kept[k].existsAsFile()) << k;
        EXPECT_EQ (kept[k].loadFileAsString(), juce::String (k) + text) << k;
    }
    EXPECT_EQ (kept.getLast().getFileName(), "state 2026-12-16 22-14-14 (64).bin");

    ASSERT_TRUE (folder.getChildFile ("state 2026-12-16 22-14-14 (1000).bin").replaceWithText ("last"));
    const auto past = keep ("past");
    EXPECT_FALSE (past.wasKept());
    EXPECT_EQ (past.failure, "no free name is left in it");
}

TEST_F (RefusedStateFilesTest, AStateOverTheBoundIsCutToIt)
{
    juce::MemoryBlock big (RefusedStateFiles::maxKeptBytes + 1000);
    big[RefusedStateFiles::maxKeptBytes - 1] = 'x';

    const auto kept = RefusedStateFiles::keep (folder, big.getData(), big.getSize(), refusalTime());
    ASSERT_TRUE (kept.wasKept()) << kept.failure;
    EXPECT_TRUE (kept.cut);
    EXPECT_EQ (kept.file.getSize(), (juce::int64) RefusedStateFiles::maxKeptBytes);
    EXPECT_TRUE (RefusedStateFiles::noticeText ("why", kept, 1, Keeper::plugIn).contains ("Its first 21 MiB are kept in\n"));

    const auto atBound = RefusedStateFiles::keep (folder, big.getData(), RefusedStateFiles::maxKeptBytes, refusalTime (1));
    EXPECT_FALSE (atBound.cut);
    EXPECT_EQ (atBound.file.getSize(), (juce::int64) RefusedStateFiles::maxKeptBytes);
}

// The folder's path may be a link to a folder (the user's own dotfiles);
// anything else there is left alone and nothing is kept.
TEST_F (RefusedStateFilesTest, AFolderLinkIsFollowedAndAnythingElseKeepsNothing)
{
    const auto parent = folder.getParentDirectory();
    const auto path = folder.getFullPathName().toStdString();

    {
        const auto elsewhere = folders.root.getChildFile ("dotfiles/refused");
        ASSERT_TRUE (elsewhere.createDirectory());
        ASSERT_TRUE (parent.createDirectory());
        ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), path.c_str()), 0);

        const auto kept = keep ("linked");
        ASSERT_TRUE (kept.wasKept()) << kept.failure;
        EXPECT_EQ (keptContent (elsewhere.getChildFile ("state 2026-12-16 22-14-14.bin")), refusedBytes ("linked"));
        ASSERT_EQ (::unlink (path.c_str()), 0);
    }

    struct Case
    {
        const char* what;
        std::function<void()> make;
        const char* failure;
    };
    const auto target = folders.root.getChildFile ("a file");
    ASSERT_TRUE (target.replaceWithText ("not a folder"));
    const Case cases[] {
        { "a file", [&] { ASSERT_TRUE (folder.replaceWithText ("text")); }, "it is not a folder" },
        { "a pipe", [&] { ASSERT_EQ (::mkfifo (path.c_str(), 0600), 0); }, "it is not a folder" },
        { "a link to a file", [&] { ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), path.c_str()), 0); }, "it is not a folder" },
        { "a link that leads nowhere", [&] { ASSERT_EQ (::symlink ("gone", path.c_str()), 0); }, "it is a link that leads nowhere" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.make();
        const auto namesBefore = namesInFolder (parent);

        const auto kept = keep ("refused");
        EXPECT_FALSE (kept.wasKept());
        EXPECT_EQ (kept.failure, c.failure);
        EXPECT_EQ (namesInFolder (parent), namesBefore);
        EXPECT_FALSE (folders.root.getChildFile ("gone").exists());
        EXPECT_EQ (target.loadFileAsString(), "not a folder");
        EXPECT_EQ (RefusedStateFiles::noticeText ("its length is not a number", kept, 1, Keeper::plugIn),
                   juce::String ("Saved state could not be read\n(its length is not a number)") + keptLine
                       + "\nIts bytes could not be kept in\n" + shownPath (folder.getFullPathName()) + "\n(" + c.failure + ")");

        ASSERT_EQ (::unlink (path.c_str()), 0);
    }
}

//==============================================================================
// A host's state is answered with whether it was taken; a refused one is kept
// and waits to be told, an empty one neither.
TEST_F (RefusedStateFilesTest, HostStatesAreAnsweredAndTheRefusedOnesKeptAndTold)
{
    Qeltrivexv2AudioProcessor p;
    const auto taken = savedStateBlock (p);

    auto withMagic = [] (juce::uint32 magic, juce::int32 length, const std::string& rest)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt ((int) magic);
        out.writeInt (length);
        out.write (rest.data(), rest.size());
        out.flush();
        return block;
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
        const char* reason;
    };
    const Case cases[] {
        { "another plug-in's block", withMagic (0x12345678, 5, "<A/>"), "it is not this plug-in's state" },
        { "cut short", juce::MemoryBlock (taken.getData(), 6), "it is cut short" },
        { "a negative length", withMagic (StateXmlFormat::hostBlockMagic, -5, "<QELTRIVEXV2/>"), "its length field is damaged" },
        { "no text", frameHostBlock (""), "its text is empty" },
        { "a zero first", withMagic (StateXmlFormat::hostBlockMagic, 5, std::string (5, '\0')), "its text is empty" },
        { "text that does not read", frameHostBlock ("<QELTRIVEXV2 a=\"1\""), "its text is not a state the plug-in can read" },
        { "not UTF-8", frameHostBlock ("<QELTRIVEXV2 presetName=\"\xff\"/>"), "its text is not a state the plug-in can read" },
        { "another root element", frameHostBlock ("<PROPERTIES/>"), "it is not this plug-in's state" },
    };

    int refusals = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // The render tool's reading keeps and tells nothing.
        EXPECT_FALSE (p.restoreHostBlock (c.block.getData(), (int) c.block.getSize()));
        EXPECT_FALSE (folder.exists() && namesInFolder (folder).size() > refusals);
        EXPECT_TRUE (p.refusedStates.take (Keeper::plugIn).text.isEmpty());

        EXPECT_FALSE (p.setStateInformationAnswered (c.block.getData(), (int) c.block.getSize()));
        ++refusals;
        ASSERT_EQ (namesInFolder (folder).size(), refusals);

        const auto notice = p.refusedStates.take (Keeper::plugIn);
        const auto kept = fileNamedLastIn (notice.text, folder);
        EXPECT_EQ (notice.text, juce::String ("Saved state could not be read\n(") + c.reason + ")" + keptLine
                                    + "\nIts bytes are kept in\n" + shownPath (folder.getFullPathName() + "/\n" + kept.getFileName()));
        EXPECT_EQ (notice.folder, folder);
        EXPECT_EQ (keptContent (kept), c.block);
        EXPECT_TRUE (p.refusedStates.take (Keeper::plugIn).text.isEmpty());
    }

    // Taken, and empty: nothing kept or told.
    const auto namesBefore = namesInFolder (folder);
    EXPECT_TRUE (p.setStateInformationAnswered (taken.getData(), (int) taken.getSize()));
    EXPECT_TRUE (p.setStateInformationAnswered (taken.getData(), (int) taken.getSize(), "text", 4));
    EXPECT_FALSE (p.setStateInformationAnswered (taken.getData(), 0));
    EXPECT_FALSE (p.setStateInformationAnswered (nullptr, 100));
    EXPECT_FALSE (p.setStateInformationAnswered (nullptr, 0, "", 0));
    p.refuseStateInformation (taken.getData(), 0, "its length is 0");
    EXPECT_EQ (namesInFolder (folder), namesBefore);
    EXPECT_TRUE (p.refusedStates.take (Keeper::plugIn).text.isEmpty());
}

// A state a wrapper decoded from text is kept as the text came, whether the
// text gave no block or the block was refused, with the same words for the
// same fault in every format; several before the notice is taken are told
// as one, the last named.
TEST_F (RefusedStateFilesTest, StatesFromTextAreKeptAsTheTextCameAndSeveralToldAsOne)
{
    Qeltrivexv2AudioProcessor p;
    const std::string negative = "-5.AAAA", withZero = std::string ("12.QUJD\0REVG", 11);
    const auto wrongType = refusedBytes ("/some/path");
    juce::MemoryBlock decoded;
    ASSERT_TRUE (decoded.fromBase64Encoding ("12.QUJDREVG"));

    EXPECT_FALSE (p.setStateInformationAnswered (nullptr, 0, negative.data(), negative.size()));
    EXPECT_FALSE (p.setStateInformationAnswered (decoded.getData(), (int) decoded.getSize(), withZero.data(), withZero.size()));
    p.refuseStateInformation (wrongType.getData(), wrongType.getSize(), "it is not stored as text");

    const auto names = namesInFolder (folder);
    ASSERT_EQ (names.size(), 3);
    std::vector<juce::MemoryBlock> contents;
    for (const auto& name : names)
        contents.push_back (keptContent (folder.getChildFile (name)));
    for (const auto& expected : { refusedBytes (negative), refusedBytes (withZero), wrongType })
        EXPECT_NE (std::find (contents.begin(), contents.end(), expected), contents.end()) << expected.toString();

    const auto notice = p.refusedStates.take (Keeper::standalone);
    const auto last = fileNamedLastIn (notice.text, folder);
    EXPECT_EQ (notice.text, "3 saved states could not be read; the last:\n(it is not stored as text)"
                            "\nThe application keeps the state it had; quitting it now writes that over the saved state."
                            "\nIts bytes are kept in\n" + shownPath (folder.getFullPathName() + "/\n" + last.getFileName()));
    EXPECT_EQ (keptContent (last), wrongType);
    EXPECT_TRUE (p.refusedStates.take (Keeper::plugIn).text.isEmpty());

    // The first alone: why from its text.
    EXPECT_FALSE (p.setStateInformationAnswered (nullptr, 0, negative.data(), negative.size()));
    EXPECT_TRUE (p.refusedStates.take (Keeper::plugIn).text.startsWith ("Saved state could not be read\n(its length is negative)\n"));
}

// A notice is read when it is told: it names the file as kept while its
// bytes are at its name, whatever a backup or sync tool did to its times or
// inode; other bytes there are told as changed, and a file gone, or anything
// but a regular file at its name, as removed. The reading follows no link,
// waits on no pipe and reads no more than was kept.
TEST_F (RefusedStateFilesTest, ANoticeNamesItsFileAsKeptWhileItsBytesAreThere)
{
    const auto elsewhere = folders.root.getChildFile ("elsewhere.bin");
    const auto path = [] (const juce::File& f) { return f.getFullPathName().toStdString(); };
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> change;
        const char* told;   // the notice's last line; nothing when told as kept
    };
    const Case cases[] {
        { "left alone", [] (const juce::File&) {}, nullptr },
        { "touched", [] (const juce::File& f) { setWritten (f, 3600); }, nullptr },
        { "copied back", [&] (const juce::File& f)
          {
              ASSERT_TRUE (f.copyFileTo (elsewhere));
              ASSERT_TRUE (f.deleteFile());
              ASSERT_TRUE (elsewhere.copyFileTo (f));
              setWritten (f, -60);
          }, nullptr },
        { "a byte changed", [] (const juce::File& f)
          {
              juce::FileOutputStream out (f);
              ASSERT_TRUE (out.setPosition (3));
              out.writeByte ('X');
          }, "(that file has changed since)" },
        { "grown", [] (const juce::File& f) { ASSERT_TRUE (f.appendText ("more")); }, "(that file has changed since)" },
        { "replaced by another", [] (const juce::File& f) { ASSERT_TRUE (f.replaceWithText ("another")); }, "(that file has changed since)" },
        { "a huge file at its name", [&] (const juce::File& f)
          {
              ASSERT_TRUE (f.deleteFile());
              makeSparse (f, (juce::int64) 1 << 40, 0);
          }, "(that file has changed since)" },
        { "removed", [] (const juce::File& f) { ASSERT_TRUE (f.deleteFile()); }, "(that file has been removed since)" },
        { "a link to the same bytes", [&] (const juce::File& f)
          {
              ASSERT_TRUE (f.moveFileTo (elsewhere));
              ASSERT_EQ (::symlink (path (elsewhere).c_str(), path (f).c_str()), 0);
          }, "(that file has been removed since)" },
        { "a pipe", [&] (const juce::File& f)
          {
              ASSERT_TRUE (f.deleteFile());
              ASSERT_EQ (::mkfifo (path (f).c_str(), 0600), 0);
          }, "(that file has been removed since)" },
        { "a folder", [] (const juce::File& f) { ASSERT_TRUE (f.deleteFile()); ASSERT_TRUE (f.createDirectory()); }, "(that file has been removed since)" },
    };

    int second = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        elsewhere.deleteFile();
        const auto kept = keep ("a refused state's bytes", ++second);
        ASSERT_TRUE (kept.wasKept()) << kept.failure;
        c.change (kept.file);

        const auto where = shownPath (folder.getFullPathName() + "/\n" + kept.file.getFileName());
        const auto head = juce::String ("Saved state could not be read\n(it is not this plug-in's state)") + keptLine;
        EXPECT_EQ (RefusedStateFiles::noticeText ("it is not this plug-in's state", kept, 1, Keeper::plugIn),
                   c.told == nullptr ? head + "\nIts bytes are kept in\n" + where
                                     : head + "\nIts bytes were kept in\n" + where + "\n" + c.told);
    }
}

// Many instances refused at once (a session loading) each name their own
// file in their notice, and each is there with its own bytes.
TEST_F (RefusedStateFilesTest, EveryInstanceOfASessionNamesItsOwnKeptFile)
{
    constexpr int instances = 20;
    std::vector<std::unique_ptr<Qeltrivexv2AudioProcessor>> session;
    std::vector<juce::MemoryBlock> states;
    for (int k = 0; k < instances; ++k)
    {
        session.push_back (std::make_unique<Qeltrivexv2AudioProcessor>());
        states.push_back (frameHostBlock ("<OTHER instance=\"" + std::to_string (k) + "\"/>"));
        EXPECT_FALSE (session.back()->setStateInformationAnswered (states.back().getData(), (int) states.back().getSize()));
    }

    juce::StringArray named;
    for (int k = 0; k < instances; ++k)
    {
        const auto notice = session[(size_t) k]->refusedStates.take (Keeper::plugIn);
        ASSERT_TRUE (notice.text.contains ("Its bytes are kept in")) << notice.text;
        const auto kept = fileNamedLastIn (notice.text, folder);
        EXPECT_EQ (keptContent (kept), states[(size_t) k]) << k;
        named.addIfNotAlreadyThere (kept.getFileName());
    }
    EXPECT_EQ (named.size(), instances);
}
