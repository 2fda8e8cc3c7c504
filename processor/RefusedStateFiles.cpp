#include "processor/RefusedStateFiles.h"
#include "processor/Utf8Text.h"

#include <algorithm>
#include <cerrno>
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
// A second's names: past this many, something else holds them.
constexpr int maxNamesPerStamp = 100;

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
        if (number.size() < 4 || number.size() > 6 || number.substr (0, 2) != " (" || number.back() != ')'
            || number[2] == '0')
            return std::nullopt;

        kept.number = 0;
        for (const char c : number.substr (2, number.size() - 3))
        {
            if (c < '0' || c > '9')
                return std::nullopt;
            kept.number = kept.number * 10 + (c - '0');
        }
        if (kept.number < 2)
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

// All but the newest few regular files of the kept form go, never the one
// just written (a clock set back would make it look the oldest). What is
// not a regular file, or named otherwise, is someone else's.
void pruneKeptFiles (int folderFd, const std::string& justWritten)
{
    const int listFd = ::dup (folderFd);
    DIR* listing = listFd >= 0 ? ::fdopendir (listFd) : nullptr;
    if (listing == nullptr)
    {
        if (listFd >= 0)
            ::close (listFd);
        return;
    }

    std::vector<KeptName> others;
    while (const auto* entry = ::readdir (listing))
    {
        const auto kept = readKeptName (entry->d_name);
        struct stat info {};
        if (kept && kept->name != justWritten
            && ::fstatat (folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG (info.st_mode))
            others.push_back (*kept);
    }
    ::closedir (listing);

    std::sort (others.begin(), others.end());
    const auto stay = (size_t) RefusedStateFiles::maxKeptFiles - 1;
    for (size_t k = 0; k + stay < others.size(); ++k)
        ::unlinkat (folderFd, others[k].name.c_str(), 0);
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

    // Numbered on from the highest name that second holds: a lower one
    // pruning freed would make the newest file read as the oldest there.
    int first = 1;
    for (int number = maxNamesPerStamp; number > 1 && first == 1; --number)
    {
        struct stat info {};
        if (::fstatat (folderFd, keptFileName (stamp, number).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
            first = number + 1;
    }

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
    const bool written = writeAll (fd, static_cast<const char*> (data), std::min (size, maxKeptBytes));
    const int writeError = errno;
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

    pruneKeptFiles (folderFd, name);
    ::close (folderFd);

    kept.file = folder.getChildFile (juce::String::fromUTF8 (name.c_str()));
    return kept;
}

juce::String noticeText (const juce::String& reason, const Kept& kept, int refusals)
{
    // An alert breaks its lines at blanks, and balances their lengths: a
    // path's own blanks would split it anywhere. Its lines break where the
    // text does, between the folder and the file's name.
    const auto unbroken = [] (const juce::String& path)
    {
        return Utf8Text::repaired (path).replaceCharacter (' ', (juce::juce_wchar) 0xa0);
    };

    juce::String text (refusals > 1 ? juce::String (refusals) + " saved states could not be read; the last:"
                                    : juce::String ("Saved state could not be read"));
    if (reason.isNotEmpty())
        text << "\n(" << reason << ")";

    if (kept.wasKept())
        text << "\n" << (kept.cut ? "Its first 16 MiB are kept in" : "Its bytes are kept in") << "\n"
             << unbroken (kept.file.getParentDirectory().getFullPathName()) << "/\n" << unbroken (kept.file.getFileName());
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

juce::String RefusedStateNotices::take()
{
    const std::lock_guard<std::mutex> hold (lock);
    if (refusals == 0)
        return {};

    const auto text = RefusedStateFiles::noticeText (lastReason, lastKept, refusals);
    refusals = 0;
    return text;
}

void RefusedStateNotices::handleAsyncUpdate()
{
    sendSynchronousChangeMessage();
}
