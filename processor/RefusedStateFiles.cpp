#include "processor/RefusedStateFiles.h"
#include "processor/Utf8Text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace
{
constexpr std::string_view keptNamePrefix = "state ", keptNameSuffix = ".bin";
constexpr std::string_view keptStampForm = "dddd-dd-dd dd-dd-dd";
// A second's names: past this many, something else holds them. A session of
// many instances refused at once may use a few hundred.
constexpr int maxNamesPerStamp = 1000;

// The system's words for an error, as the notice's other reasons read.
juce::String systemReason (int error)
{
    const juce::String text (std::generic_category().message (error));
    return text.substring (0, 1).toLowerCase() + text.substring (1);
}

// A kept file's name taken apart: its time stamp and its number within that
// second (1 for the name without one).
struct KeptName
{
    std::string name, stamp;
    int number = 1;

    bool operator< (const KeptName& other) const
    {
        return stamp != other.stamp ? stamp < other.stamp : number < other.number;
    }
};

std::string keptFileName (const std::string& stamp, int number)
{
    return std::string (keptNamePrefix) + stamp + (number > 1 ? " (" + std::to_string (number) + ")" : std::string())
           + std::string (keptNameSuffix);
}

std::optional<KeptName> readKeptName (std::string_view name)
{
    const auto fixed = keptNamePrefix.size() + keptStampForm.size() + keptNameSuffix.size();
    if (name.size() < fixed || name.substr (0, keptNamePrefix.size()) != keptNamePrefix
        || name.substr (name.size() - keptNameSuffix.size()) != keptNameSuffix)
        return std::nullopt;

    const auto stamp = name.substr (keptNamePrefix.size(), keptStampForm.size());
    for (size_t i = 0; i < keptStampForm.size(); ++i)
        if (keptStampForm[i] == 'd' ? (stamp[i] < '0' || stamp[i] > '9') : stamp[i] != keptStampForm[i])
            return std::nullopt;

    KeptName kept { std::string (name), std::string (stamp), 1 };

    // " (N)" with N from 2, as keep names them.
    const auto number = name.substr (keptNamePrefix.size() + keptStampForm.size(),
                                     name.size() - fixed);
    if (! number.empty())
    {
        if (number.size() < 4 || number.size() > 7 || number.substr (0, 2) != " (" || number.back() != ')'
            || number[2] == '0')
            return std::nullopt;

        kept.number = 0;
        for (const char c : number.substr (2, number.size() - 3))
        {
            if (c < '0' || c > '9')
                return std::nullopt;
            kept.number = kept.number * 10 + (c - '0');
        }
        if (kept.number < 2 || kept.number > maxNamesPerStamp)
            return std::nullopt;
    }

    return kept;
}

// The folder opened, made first when nothing stands at its path. A link to a
// folder is followed (the user's own arrangement); anything else keeps
// nothing (O_DIRECTORY refuses a pipe or device before it is opened).
int openKeptFolder (const juce::File& folder, juce::String& failure)
{
    const auto path = folder.getFullPathName().toStdString();
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

    int fd = ::open (path.c_str(), flags);
    if (fd < 0 && errno == ENOENT)
    {
        struct stat info {};
        if (::lstat (path.c_str(), &info) == 0)
        {
            failure = "it is a link that leads nowhere";
            return -1;
        }

        folder.getParentDirectory().createDirectory();
        if (::mkdir (path.c_str(), 0755) != 0 && errno != EEXIST)
        {
            failure = systemReason (errno);
            return -1;
        }
        fd = ::open (path.c_str(), flags);
    }

    if (fd < 0)
        failure = errno == ENOTDIR ? juce::String ("it is not a folder") : systemReason (errno);
    return fd;
}

bool writeAll (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (fd, data, std::min (size, (size_t) 1 << 20));
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= (size_t) written;
    }
    return true;
}

// A name of the form the bytes are written under before they are kept:
// hidden, and never of the kept form.
constexpr std::string_view partialNamePrefix = ".state ", partialNameSuffix = ".partial";

bool isPartialName (std::string_view name)
{
    return name.size() > partialNamePrefix.size() + partialNameSuffix.size()
           && name.substr (0, partialNamePrefix.size()) == partialNamePrefix
           && name.substr (name.size() - partialNameSuffix.size()) == partialNameSuffix;
}

// A folder entry of the kept form, or a regular file of the partial form, as
// it stood when the folder was listed.
struct ListedFile
{
    KeptName name;
    bool regular = false;
    timespec written {};
    std::int64_t bytes = 0;
    dev_t device = 0;
    ino_t inode = 0;
};

struct Listing
{
    std::vector<ListedFile> kept;
    std::vector<ListedFile> partial;   // regular files only
};

Listing listFolder (int folderFd)
{
    Listing listed;
    const int listFd = ::dup (folderFd);
    DIR* listing = listFd >= 0 ? ::fdopendir (listFd) : nullptr;
    if (listing == nullptr)
    {
        if (listFd >= 0)
            ::close (listFd);
        return listed;
    }

    // The copy shares the folder's read position, where a listing before ended.
    ::rewinddir (listing);
    while (const auto* entry = ::readdir (listing))
    {
        auto name = readKeptName (entry->d_name);
        const bool partial = ! name && isPartialName (entry->d_name);
        struct stat info {};
        if ((! name && ! partial) || ::fstatat (folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (partial)
        {
            if (S_ISREG (info.st_mode))
                listed.partial.push_back ({ { entry->d_name, {}, 0 }, true, info.st_mtim, (std::int64_t) info.st_size,
                                            info.st_dev, info.st_ino });
            continue;
        }
        listed.kept.push_back ({ std::move (*name), S_ISREG (info.st_mode), info.st_mtim, (std::int64_t) info.st_size,
                                 info.st_dev, info.st_ino });
    }
    ::closedir (listing);
    return listed;
}

// A hash of the kept bytes, so that the notice tells a file with other bytes
// from the one written; not against someone forging one. Each step is
// one-to-one in the word and in the hash so far, so a change in any one
// word always shows. Fed in pieces, every piece but the last is a multiple
// of 8 bytes long.
constexpr std::uint64_t hashStart = 0xcbf29ce484222325ull;

std::uint64_t hashBytes (std::uint64_t hash, const char* data, size_t size)
{
    const auto step = [&hash] (std::uint64_t word)
    {
        hash = (hash ^ word) * 0x100000001b3ull;
        hash ^= hash >> 29;
    };
    for (; size >= 8; data += 8, size -= 8)
    {
        std::uint64_t word;
        std::memcpy (&word, data, 8);
        step (word);
    }
    if (size > 0)
    {
        std::uint64_t word = 0;
        std::memcpy (&word, data, size);
        step (word ^ ((std::uint64_t) size << 56));
    }
    return hash;
}

bool later (const timespec& a, const timespec& b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

timespec timePlus (timespec t, const timespec& d)
{
    t.tv_sec += d.tv_sec;
    t.tv_nsec += d.tv_nsec;
    if (t.tv_nsec >= 1000000000)
    {
        t.tv_nsec -= 1000000000;
        ++t.tv_sec;
    }
    return t;
}

timespec timeMinus (timespec t, const timespec& d)
{
    t.tv_sec -= d.tv_sec;
    t.tv_nsec -= d.tv_nsec;
    if (t.tv_nsec < 0)
    {
        t.tv_nsec += 1000000000;
        --t.tv_sec;
    }
    return t;
}

// Time that goes on while a machine sleeps and that nobody sets: how long
// ago this process kept into a folder, and how long a keep took.
timespec bootTime()
{
    timespec t {};
    ::clock_gettime (CLOCK_BOOTTIME, &t);
    return t;
}

// A file system stamps in steps (two seconds on FAT): a time up to this much
// past "now" is not ahead.
constexpr timespec stampStep { 2, 0 };
// The keeps of one load (a session opened, a host started) follow each other
// within this: a keep later than it after the one before begins a new load.
constexpr timespec loadGap { 10 * 60, 0 };
// A partial file this far from "now", before or after, is no write going on:
// a host was killed while it wrote (a write stamps the file as it goes).
constexpr timespec partialLeftOver { 10 * 60, 0 };

bool leftOver (const timespec& written, const timespec& now)
{
    return later (timeMinus (now, partialLeftOver), written) || later (written, timePlus (now, partialLeftOver));
}

// What this process keeps in mind of a folder it kept in: the files of its
// current load, in the order it kept them, and the files that were there
// when that load began, with whether each read as ahead of the file system's
// clock then. A file is known by its name and inode, so that one put at the
// same name since is not taken for it.
struct RememberedFile
{
    std::string name;
    ino_t inode = 0;
    bool ahead = false;

    bool is (const ListedFile& f) const { return f.name.name == name && f.inode == inode; }
};

struct FolderMemory
{
    dev_t device = 0;
    ino_t inode = 0;
    timespec lastKept {};
    std::vector<RememberedFile> thisLoad, beforeLoad;
};

// Guards the memory, and the naming and pruning of a keep, so that the
// threads of one process keeping at once see each other's files as their
// load's.
std::mutex keptMemoryLock;
std::vector<FolderMemory> keptMemories;   // the most recently kept in last; a few
pid_t keptMemoriesProcess = 0;            // a forked child's memory is its parent's: forgotten
constexpr size_t keptMemoryFolders = 8;

FolderMemory& memoryOf (const struct stat& folder)
{
    if (keptMemoriesProcess != ::getpid())
    {
        keptMemories.clear();
        keptMemoriesProcess = ::getpid();
    }

    const auto found = std::find_if (keptMemories.begin(), keptMemories.end(), [&] (const FolderMemory& m)
                                     { return m.device == folder.st_dev && m.inode == folder.st_ino; });
    FolderMemory memory;
    if (found != keptMemories.end())
    {
        memory = std::move (*found);
        keptMemories.erase (found);
    }
    else
    {
        memory.device = folder.st_dev;
        memory.inode = folder.st_ino;
        if (keptMemories.size() >= keptMemoryFolders)
            keptMemories.erase (keptMemories.begin());
    }
    keptMemories.push_back (std::move (memory));
    return keptMemories.back();
}

// The remembered files in order of their names, for findByName.
std::vector<const RememberedFile*> sortedByName (const std::vector<RememberedFile>& files)
{
    std::vector<const RememberedFile*> view;
    view.reserve (files.size());
    for (const auto& r : files)
        view.push_back (&r);
    std::sort (view.begin(), view.end(), [] (const RememberedFile* a, const RememberedFile* b) { return a->name < b->name; });
    return view;
}

// The remembered file that is the listed one, in a view sortedByName made; or none.
const RememberedFile* findByName (const std::vector<const RememberedFile*>& view, const ListedFile& f)
{
    auto it = std::lower_bound (view.begin(), view.end(), f.name.name,
                                [] (const RememberedFile* r, const std::string& name) { return r->name < name; });
    for (; it != view.end() && (*it)->name == f.name.name; ++it)
        if ((*it)->is (f))
            return *it;
    return nullptr;
}

// The file system's "now", read for a keep: the new file's time as the file
// system stamped it (an NFS or SMB server stamps by its own clock, which the
// process's may be behind), moved on by the time since.
struct PruningClock
{
    timespec kept;      // boot time, for the gaps between a load's keeps
    timespec now;
    timespec aheadOf;   // a file written later than this is dated ahead
};

PruningClock readPruningClock (const timespec& stamped, const timespec& stampedAt)
{
    const auto kept = bootTime();
    const auto now = timePlus (stamped, timeMinus (kept, stampedAt));
    return { kept, now, timePlus (now, stampStep) };
}

// Notes the new file as this load's; a keep long after the one before
// begins a new load, whose earlier files are the folder's others as they
// stand now, each marked as dated ahead or not.
void rememberThisKeep (FolderMemory& memory, const Listing& listed, const ListedFile& justWritten,
                       const PruningClock& clock)
{
    const bool firstKeep = memory.lastKept.tv_sec == 0 && memory.lastKept.tv_nsec == 0;
    if (firstKeep || later (clock.kept, timePlus (memory.lastKept, loadGap)))
    {
        memory.thisLoad.clear();
        memory.beforeLoad.clear();
        for (const auto& f : listed.kept)
            if (f.regular && f.name.name != justWritten.name.name)
                memory.beforeLoad.push_back ({ f.name.name, f.inode, later (f.written, clock.aheadOf) });
    }
    memory.lastKept = clock.kept;
    memory.thisLoad.push_back ({ justWritten.name.name, justWritten.inode, false });
}

struct Candidate
{
    const ListedFile* file;
    int rank;        // 0 there before the load, 1 come since, 2 this load's
    bool ahead;
    size_t order;    // within this load
};

// The folder's regular files of the kept form but the new one, each ranked
// by whose it is: there before this load, come since, or this load's.
std::vector<Candidate> rankedCandidates (const Listing& listed, const FolderMemory& memory,
                                         const ListedFile& justWritten, const PruningClock& clock)
{
    // Files are looked up by name in sorted views: a folder may hold any
    // number of files of the kept form, and a walk of the memory for each
    // would be quadratic in them.
    const auto ownView = sortedByName (memory.thisLoad), beforeView = sortedByName (memory.beforeLoad);
    std::vector<Candidate> candidates;
    for (const auto& f : listed.kept)
    {
        if (! f.regular || f.name.name == justWritten.name.name)
            continue;

        if (const auto* own = findByName (ownView, f))
            candidates.push_back ({ &f, 2, false, (size_t) (own - memory.thisLoad.data()) });
        else if (const auto* before = findByName (beforeView, f))
            candidates.push_back ({ &f, 0, before->ahead, 0 });
        else
            candidates.push_back ({ &f, 1, later (f.written, clock.aheadOf), 0 });
    }
    return candidates;
}

// By rank; this load's in the order it kept them, the others dated ahead
// first, then the oldest written, then by name.
void sortIntoPruningOrder (std::vector<Candidate>& candidates)
{
    std::sort (candidates.begin(), candidates.end(), [] (const Candidate& a, const Candidate& b)
    {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.rank == 2)
            return a.order < b.order;
        if (a.ahead != b.ahead)
            return a.ahead;
        const auto& x = *a.file;
        const auto& y = *b.file;
        if (later (x.written, y.written) || later (y.written, x.written))
            return later (y.written, x.written);
        return x.name < y.name;
    });
}

// Removes a listed file while it is still the one listed; whether it is
// gone from its name. Another keep may have renamed its bytes over an empty
// placeholder listed here (see placeUnderName): the kept file stands at the
// name under another inode since, and stays. A placeholder its keep holds
// locked is about to be renamed over, and stays too, and counts. An empty
// file is locked here (shared: pruners at once do not keep each other off,
// and NFS's emulation grants it on a descriptor open for reading) while it
// is looked at again and removed, and a keep renames over its placeholder
// only while it holds it locked alone, so the two never cross where the
// file system's locks reach both processes. Nothing of ours renames over a
// file with bytes: for those the look just before the removal is enough. A
// file we may not open is looked at by name alone, and stays when empty.
bool removeWhileStillListed (int folderFd, const ListedFile& f)
{
    const char* name = f.name.name.c_str();
    const auto same = [] (const struct stat& a, dev_t device, ino_t inode)
    { return a.st_dev == device && a.st_ino == inode; };
    const auto removed = [&] { return ::unlinkat (folderFd, name, 0) == 0 || errno == ENOENT; };

    struct stat opened {}, there {};
    const int fd = ::openat (folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
    {
        if (::fstatat (folderFd, name, &there, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT;
        return ! same (there, f.device, f.inode) || (S_ISREG (there.st_mode) && there.st_size != 0 && removed());
    }

    bool gone = false;
    if (::fstat (fd, &opened) == 0)
    {
        if (! same (opened, f.device, f.inode))
            gone = true;
        else if (! S_ISREG (opened.st_mode)
                 || (opened.st_size == 0 && ::flock (fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK))
            gone = false;
        else if (::fstatat (folderFd, name, &there, AT_SYMLINK_NOFOLLOW) != 0)
            gone = errno == ENOENT;
        else
            gone = ! same (there, opened.st_dev, opened.st_ino) || removed();
    }
    ::close (fd);
    return gone;
}

// Removes candidates in their order until the folder, the new file with
// them, is within its count and bytes; which of the listing's kept files
// went. One that cannot be removed (not permitted, a read-only file system,
// a placeholder a keep holds) still counts and takes room: the next goes in
// its place.
std::vector<bool> removeUntilWithinBounds (int folderFd, const Listing& listed, const std::vector<Candidate>& candidates,
                                           const ListedFile& justWritten)
{
    auto count = candidates.size() + 1;
    auto bytes = justWritten.bytes;
    for (const auto& c : candidates)
        bytes += c.file->bytes;

    std::vector<bool> removed (listed.kept.size(), false);
    for (const auto& c : candidates)
    {
        if (count <= (size_t) RefusedStateFiles::maxKeptFiles && bytes <= RefusedStateFiles::maxFolderBytes)
            break;
        // Gone already (another process pruned it) counts as removed.
        if (! removeWhileStillListed (folderFd, *c.file))
            continue;
        removed[(size_t) (c.file - listed.kept.data())] = true;
        --count;
        bytes -= c.file->bytes;
    }
    return removed;
}

// What is remembered stays as small as the folder: files gone are forgotten.
void forgetGoneFiles (FolderMemory& memory, const Listing& listed, const std::vector<bool>& removed,
                      const ListedFile& justWritten)
{
    std::vector<const ListedFile*> remaining;
    for (size_t i = 0; i < listed.kept.size(); ++i)
        if (listed.kept[i].regular && ! removed[i])
            remaining.push_back (&listed.kept[i]);
    std::sort (remaining.begin(), remaining.end(), [] (const ListedFile* a, const ListedFile* b) { return a->name.name < b->name.name; });

    const auto forgetGone = [&] (std::vector<RememberedFile>& files)
    {
        files.erase (std::remove_if (files.begin(), files.end(), [&] (const RememberedFile& r)
        {
            if (r.name == justWritten.name.name)
                return false;
            auto there = std::lower_bound (remaining.begin(), remaining.end(), r.name,
                                           [] (const ListedFile* f, const std::string& name) { return f->name.name < name; });
            for (; there != remaining.end() && (*there)->name.name == r.name; ++there)
                if (r.is (**there))
                    return false;
            return true;
        }), files.end());
    };
    forgetGone (memory.thisLoad);
    forgetGone (memory.beforeLoad);
}

// Partial files that no write is going on in: a killed host's.
void removeLeftOverPartials (int folderFd, const Listing& listed, const PruningClock& clock)
{
    for (const auto& p : listed.partial)
        if (leftOver (p.written, clock.now))
            ::unlinkat (folderFd, p.name.name.c_str(), 0);
}

// Empty files at kept names that no keep holds: the placeholder of a host
// killed on a file system without links (see placeUnderName), as old as a
// partial file left over. A keep locks its placeholder until its bytes are
// moved over it, and the lock goes with a killed host; where the file system
// has no locks, the age alone tells. An empty file holds none of anyone's
// bytes; what stands at the name is looked at again through the file opened,
// which is removed only while it is what stands there.
void removeLeftOverPlaceholders (int folderFd, const Listing& listed, const std::vector<bool>& removed,
                                 const ListedFile& justWritten, const PruningClock& clock)
{
    for (size_t i = 0; i < listed.kept.size(); ++i)
    {
        const auto& f = listed.kept[i];
        if (! f.regular || f.bytes != 0 || removed[i] || f.name.name == justWritten.name.name || ! leftOver (f.written, clock.now))
            continue;
        const int fd = ::openat (folderFd, f.name.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened {}, there {};
        const bool unlocked = ::flock (fd, LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK;
        if (unlocked && ::fstat (fd, &opened) == 0 && S_ISREG (opened.st_mode)
            && opened.st_size == 0 && leftOver (opened.st_mtim, clock.now)
            && ::fstatat (folderFd, f.name.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0
            && there.st_dev == opened.st_dev && there.st_ino == opened.st_ino)
            ::unlinkat (folderFd, f.name.name.c_str(), 0);
        ::close (fd);
    }
}

// Removes files until the folder is within its bounds, never the file just
// written, in the order keep's comment gives. Read from a listing taken after
// the write: of several processes keeping at once, the last to list sees
// every write that finished, and a listing that missed a later one only
// removes less. A file another process wrote before this listing was stamped
// by the pruning clock's now, and a later time is a clock's that ran ahead.
// What is not a regular file is someone else's, and neither counts nor goes.
// Called with keptMemoryLock held.
void pruneKeptFiles (int folderFd, const struct stat& folder, const ListedFile& justWritten,
                     const timespec& stamped, const timespec& stampedAt)
{
    const auto listed = listFolder (folderFd);
    const auto clock = readPruningClock (stamped, stampedAt);

    auto& memory = memoryOf (folder);
    rememberThisKeep (memory, listed, justWritten, clock);

    auto candidates = rankedCandidates (listed, memory, justWritten, clock);
    sortIntoPruningOrder (candidates);
    const auto removed = removeUntilWithinBounds (folderFd, listed, candidates, justWritten);

    forgetGoneFiles (memory, listed, removed, justWritten);
    removeLeftOverPartials (folderFd, listed, clock);
    removeLeftOverPlaceholders (folderFd, listed, removed, justWritten, clock);
}

// Makes a new partial file in the folder, open for writing, and names it.
int createPartial (int folderFd, std::string& name)
{
    static std::atomic<std::uint32_t> serial { 0 };
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto ticks = bootTime();
        name = std::string (partialNamePrefix) + std::to_string (::getpid()) + "-" + std::to_string (serial++) + "-"
               + std::to_string (ticks.tv_nsec) + std::string (partialNameSuffix);
        const int fd = ::openat (folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// How a partial file is given its kept name: the best way the folder's file
// system allows.
enum class Placing { rename, link, overPlaceholder };

// What came of giving the partial file a name: 0 when it is kept under it;
// otherwise why not, and whether the name was taken (by anything at all),
// so that the next may be tried.
struct Placed
{
    int error = 0;
    bool nameTaken = false;
};

constexpr Placed nameTaken { EEXIST, true };

// Gives the partial file the kept name, which must be new. `placing` starts
// at rename and moves on as the file system refuses a way, for the next
// name. The kept file is the partial file's inode every way.
Placed placeUnderName (int folderFd, const std::string& partial, const std::string& name, Placing& placing)
{
    const auto refused = [] (int error) { return error == EEXIST ? nameTaken : Placed { error, false }; };

    if (placing == Placing::rename)
    {
        if (::renameat2 (folderFd, partial.c_str(), folderFd, name.c_str(), RENAME_NOREPLACE) == 0)
            return {};
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return refused (errno);
        placing = Placing::link;
    }

    // A file system that renames only over what is there (NFS, some FUSE
    // ones): a second link is made new or not at all, then the partial name
    // goes.
    if (placing == Placing::link)
    {
        if (::linkat (folderFd, partial.c_str(), folderFd, name.c_str(), 0) == 0)
        {
            ::unlinkat (folderFd, partial.c_str(), 0);
            return {};
        }
        if (errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP)
            return refused (errno);
        placing = Placing::overPlaceholder;
    }

    // Neither (FUSE mounts such as rclone's or s3fs, VirtualBox or VMware
    // shared folders): an empty placeholder is made new at the name, which
    // nothing that stands there can be, and the whole partial file is renamed
    // over it. A host killed meanwhile leaves the placeholder, empty, never
    // part of the bytes. The rename replaces what is there, so it is made
    // only while the placeholder is: should another process have removed it
    // (a host stopped for long), what stands there now may be someone else's,
    // and the next name is taken. The placeholder is locked until then, and
    // pruning leaves a locked one alone (removeWhileStillListed,
    // removeLeftOverPlaceholders); one that pruning holds locked is on its
    // way out, and is not renamed over. A lock the file system refuses
    // leaves only the look at what stands there, and its age, to go by.
    const int placeholder = ::openat (folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (placeholder < 0)
        return refused (errno);
    const bool heldByPruning = ::flock (placeholder, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    struct stat made {};
    const bool madeRead = ::fstat (placeholder, &made) == 0;
    const int madeError = errno;
    const auto standsThere = [&]
    {
        struct stat there {};
        return madeRead && ::fstatat (folderFd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0
               && there.st_dev == made.st_dev && there.st_ino == made.st_ino;
    };

    Placed placed;
    if (! madeRead)
        placed = { madeError, false };
    else if (! standsThere())
        placed = nameTaken;
    else if (heldByPruning)
    {
        ::unlinkat (folderFd, name.c_str(), 0);
        placed = nameTaken;
    }
    else if (::renameat (folderFd, partial.c_str(), folderFd, name.c_str()) != 0)
    {
        // Refused over our own placeholder, the file system cannot rename
        // over a file (some answer EEXIST): every name would be refused
        // alike, so the keep ends here and tells why. Where the placeholder
        // is gone, someone else has the name, and the next is tried.
        const int error = errno;
        placed = standsThere() ? Placed { error, false } : nameTaken;
        if (! placed.nameTaken)
            ::unlinkat (folderFd, name.c_str(), 0);
    }
    ::close (placeholder);
    return placed;
}
} // namespace

namespace RefusedStateFiles
{
Kept keep (const juce::File& folder, const void* data, size_t size, juce::Time when)
{
    Kept kept;
    kept.folder = folder;

    const int folderFd = openKeptFolder (folder, kept.failure);
    if (folderFd < 0)
        return kept;

    struct stat folderInfo {};
    std::string partial;
    const int fd = ::fstat (folderFd, &folderInfo) == 0 ? createPartial (folderFd, partial) : -1;
    if (fd < 0)
    {
        kept.failure = systemReason (errno);
        ::close (folderFd);
        return kept;
    }

    kept.cut = size > maxKeptBytes;
    const auto keptBytes = std::min (size, maxKeptBytes);
    const bool written = writeAll (fd, static_cast<const char*> (data), keptBytes);
    const int writeError = errno;
    // The file system's time for the new file: an NFS client sends what it
    // holds first, so it is the server's stamp.
    struct stat info {};
    if (! written || ::fstat (fd, &info) != 0)
        ::clock_gettime (CLOCK_REALTIME, &info.st_mtim);
    const auto stampedAt = bootTime();
    const bool closed = ::close (fd) == 0;
    const int closeError = errno;

    if (! written || ! closed)
    {
        // Half a state is no use, and a full disk is better off without it.
        kept.failure = systemReason (written ? closeError : writeError);
        kept.cut = false;
        ::unlinkat (folderFd, partial.c_str(), 0);
        ::close (folderFd);
        return kept;
    }

    const auto stamp = when.formatted ("%Y-%m-%d %H-%M-%S").toStdString();
    std::string name;
    {
        const std::lock_guard<std::mutex> hold (keptMemoryLock);

        // Numbered on from the highest name that second holds: a name pruning
        // freed is not taken again, so a notice naming the old file never
        // finds another there. When the second's last name is taken, none is
        // left.
        int first = 1;
        for (const auto& f : listFolder (folderFd).kept)
            if (f.name.stamp == stamp)
                first = std::max (first, f.name.number + 1);

        Placed placed = nameTaken;
        auto placing = Placing::rename;
        for (int number = first; number <= maxNamesPerStamp; ++number)
        {
            name = keptFileName (stamp, number);
            placed = placeUnderName (folderFd, partial, name, placing);
            if (! placed.nameTaken)
                break;
        }

        if (placed.error != 0)
        {
            kept.failure = placed.nameTaken ? juce::String ("no free name is left in it") : systemReason (placed.error);
            kept.cut = false;
            ::unlinkat (folderFd, partial.c_str(), 0);
            ::close (folderFd);
            return kept;
        }

        ListedFile justWritten;
        justWritten.name.name = name;
        justWritten.inode = info.st_ino;
        justWritten.bytes = (std::int64_t) keptBytes;
        pruneKeptFiles (folderFd, folderInfo, justWritten, info.st_mtim, stampedAt);
    }
    ::close (folderFd);

    kept.file = folder.getChildFile (juce::String::fromUTF8 (name.c_str()));
    kept.keptBytes = keptBytes;
    kept.keptHash = hashBytes (hashStart, static_cast<const char*> (data), keptBytes);
    return kept;
}

void forgetWhatThisProcessKept()
{
    const std::lock_guard<std::mutex> hold (keptMemoryLock);
    keptMemories.clear();
}
juce::String unbrokenPath (const juce::String& path)
{
    return Utf8Text::repaired (path).replaceCharacter (' ', (juce::juce_wchar) 0xa0);
}

Kept::Now Kept::standsNow() const
{
    if (! wasKept())
        return Now::removed;

    // Looked at before it is opened: a pipe or device at the name is not
    // ours, and opening one may do more than read.
    const auto path = file.getFullPathName().toStdString();
    struct stat info {};
    if (::lstat (path.c_str(), &info) != 0 || ! S_ISREG (info.st_mode))
        return Now::removed;

    const int fd = ::open (path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ELOOP ? Now::removed : Now::changed;

    // Another thing put at the name since it was looked at is not read.
    auto now = Now::changed;
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
        now = Now::removed;
    else if ((std::uint64_t) info.st_size == keptBytes)
    {
        std::vector<char> piece ((size_t) 1 << 16);
        auto hash = hashStart;
        std::uint64_t readBytes = 0;
        while (readBytes < keptBytes)
        {
            const auto wanted = (size_t) std::min<std::uint64_t> (piece.size(), keptBytes - readBytes);
            size_t got = 0;
            while (got < wanted)
            {
                const auto n = ::read (fd, piece.data() + got, wanted - got);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                got += (size_t) n;
            }
            if (got < wanted)
                break;
            hash = hashBytes (hash, piece.data(), got);
            readBytes += got;
        }
        if (readBytes == keptBytes && hash == keptHash)
            now = Now::kept;
    }
    ::close (fd);
    return now;
}

juce::String noticeText (const juce::String& reason, const Kept& kept, int refusals, Keeper keeper)
{
    // Its lines break where the text does, between the folder and the
    // file's name.
    const auto unbroken = unbrokenPath;

    juce::String text (refusals > 1 ? juce::String (refusals) + " saved states could not be read; the last:"
                                    : juce::String ("Saved state could not be read"));
    if (reason.isNotEmpty())
        text << "\n(" << reason << ")";

    text << (keeper == Keeper::standalone
                 ? "\nThe application keeps the state it had; quitting it now writes that over the saved state."
                 : "\nThe plug-in keeps the state it had; saving the project now writes that over the saved state.");

    const auto keptAt = [&]
    {
        return unbroken (kept.file.getParentDirectory().getFullPathName()) + "/\n" + unbroken (kept.file.getFileName());
    };

    const auto now = kept.standsNow();
    if (now == Kept::Now::kept)
        text << "\n" << (kept.cut ? "Its first " + juce::String ((int) (maxKeptBytes >> 20)) + " MiB are kept in"
                                  : juce::String ("Its bytes are kept in"))
             << "\n" << keptAt();
    else if (kept.wasKept())
        text << "\nIts bytes were kept in\n" << keptAt()
             << (now == Kept::Now::changed ? "\n(that file has changed since)" : "\n(that file has been removed since)");
    else
        text << "\nIts bytes could not be kept in\n" << unbroken (kept.folder.getFullPathName()) << "\n(" << kept.failure << ")";

    return text;
}
} // namespace RefusedStateFiles

//==============================================================================
void RefusedStateNotices::add (const juce::String& reason, const RefusedStateFiles::Kept& kept)
{
    {
        const std::lock_guard<std::mutex> hold (lock);
        lastReason = reason;
        lastKept = kept;
        ++refusals;
    }
    triggerAsyncUpdate();
}

RefusedStateNotices::Notice RefusedStateNotices::take (RefusedStateFiles::Keeper keeper)
{
    juce::String reason;
    RefusedStateFiles::Kept kept;
    int taken = 0;
    {
        const std::lock_guard<std::mutex> hold (lock);
        std::swap (taken, refusals);
        reason = lastReason;
        kept = lastKept;
    }
    if (taken == 0)
        return {};

    // Read outside the lock: a host thread refusing meanwhile does not wait
    // on the kept file's reading.
    Notice notice { RefusedStateFiles::noticeText (reason, kept, taken, keeper), {} };
    if (kept.folder.isDirectory())
        notice.folder = kept.folder;
    return notice;
}

void RefusedStateNotices::handleAsyncUpdate()
{
    sendSynchronousChangeMessage();
}
