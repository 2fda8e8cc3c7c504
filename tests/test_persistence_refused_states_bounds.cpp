// The refused-state folder's bounds and what pruning removes first, in one
// process and in several keeping at once.
#include "support/RefusedStatesSupport.h"

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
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

// What the folder's files take, all of them.
juce::int64 bytesIn (const juce::File& folder)
{
    juce::int64 bytes = 0;
    for (const auto& name : namesInFolder (folder))
        bytes += folder.getChildFile (name).getSize();
    return bytes;
}
} // namespace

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
