#include "processor/RefusedStateFiles.h"
#include "processor/Utf8Text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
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

// A folder entry of the kept form, as it stood when the folder was listed.
struct ListedFile
{
    KeptName name;
    bool regular = false;
    timespec written {};
    std::int64_t bytes = 0;
};

std::vector<ListedFile> listKeptFiles (int folderFd)
{
    std::vector<ListedFile> listed;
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
        struct stat info {};
        if (! name || ::fstatat (folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        listed.push_back ({ std::move (*name), S_ISREG (info.st_mode), info.st_mtim, (std::int64_t) info.st_size });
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

// A time this far past the new file's was stamped by a clock that ran ahead
// and was set back since. Files other processes write at the same moment are
// stamped by the same file system's clock, at most the seconds or minutes of
// a slow write later than ours; a clock that ran ahead is mostly hours off (a
// wrong time zone, a machine's clock before NTP set it). Ten minutes lies
// between; a clock a little less ahead gives files that merely read newest
// for those few minutes.
constexpr time_t aheadMarginSeconds = 10 * 60;

// The oldest written go first until the folder is within its bounds, never
// the file just written. Read from a listing taken after the write: of
// several processes keeping at once, the last to list sees every write that
// finished, and a listing that missed a later one only removes less. "Now"
// is the new file's time as the file system stamped it (an NFS or SMB server
// stamps by its own clock, which the process's may be behind), so a load's
// own files never read as ahead. A time well ahead of it was written before
// the clock was set back: such files are the oldest of all, or a clock that
// once ran ahead would keep them for good. What is not a regular file is
// someone else's, and neither counts nor goes.
void pruneKeptFiles (int folderFd, const std::string& justWritten, std::int64_t justWrittenBytes, timespec now)
{
    auto listed = listKeptFiles (folderFd);
    listed.erase (std::remove_if (listed.begin(), listed.end(),
                                  [&] (const ListedFile& f) { return ! f.regular || f.name.name == justWritten; }),
                  listed.end());

    now.tv_sec += aheadMarginSeconds;
    std::sort (listed.begin(), listed.end(), [&] (const ListedFile& a, const ListedFile& b)
    {
        const bool aAhead = later (a.written, now), bAhead = later (b.written, now);
        if (aAhead != bAhead)
            return aAhead;
        if (later (a.written, b.written) || later (b.written, a.written))
            return later (b.written, a.written);
        return a.name < b.name;
    });

    auto count = listed.size() + 1;
    auto bytes = justWrittenBytes;
    for (const auto& f : listed)
        bytes += f.bytes;

    for (const auto& f : listed)
    {
        if (count <= (size_t) RefusedStateFiles::maxKeptFiles && bytes <= RefusedStateFiles::maxFolderBytes)
            break;
        // Gone already (another process pruned it) counts as removed.
        ::unlinkat (folderFd, f.name.name.c_str(), 0);
        --count;
        bytes -= f.bytes;
    }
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

    const auto stamp = when.formatted ("%Y-%m-%d %H-%M-%S").toStdString();
    std::string name;
    int fd = -1;

    // Numbered on from the highest name that second holds: a name pruning
    // freed is not taken again, so a notice naming the old file never finds
    // another there.
    const auto listed = listKeptFiles (folderFd);
    int first = 1;
    for (const auto& f : listed)
        if (f.name.stamp == stamp)
            first = std::max (first, f.name.number + 1);

    // O_EXCL makes the file new, and never follows a link at the name. When
    // the second's last name is taken, none is left.
    errno = EEXIST;
    for (int number = first; number <= maxNamesPerStamp && fd < 0; ++number)
    {
        name = keptFileName (stamp, number);
        fd = ::openat (folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }

    if (fd < 0)
    {
        kept.failure = errno == EEXIST ? juce::String ("no free name is left in it") : systemReason (errno);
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
    const bool closed = ::close (fd) == 0;

    if (! written || ! closed)
    {
        // Half a state is no use, and a full disk is better off without it.
        kept.failure = systemReason (written ? errno : writeError);
        kept.cut = false;
        ::unlinkat (folderFd, name.c_str(), 0);
        ::close (folderFd);
        return kept;
    }

    pruneKeptFiles (folderFd, name, (std::int64_t) keptBytes, info.st_mtim);
    ::close (folderFd);

    kept.file = folder.getChildFile (juce::String::fromUTF8 (name.c_str()));
    kept.keptBytes = keptBytes;
    kept.keptHash = hashBytes (hashStart, static_cast<const char*> (data), keptBytes);
    return kept;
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
