/*
 * Turns a path into either the complete contents of a regular file or an Outcome saying why not,
 * which the two describing functions put into words. Reading looks at the path, opens it, looks
 * again at the open descriptor, then gathers the bytes in a stream. The caller's block is filled
 * only at the very end, so it stays empty after a refusal.
 */
#include "processor/BoundedFileReader.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BoundedFileReader
{
bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

Outcome read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes)
{
    bytes.reset();
    const auto path = file.getFullPathName();

    // An empty path names nothing; no call is made whose errno could decide.
    if (path.isEmpty())
        return Outcome::missing;

    struct stat info {};
    // EACCES means a folder on the way may not be searched, so whether the file exists is unknown;
    // other failures count as missing.
    if (::stat (path.toRawUTF8(), &info) != 0)
        return errno == EACCES ? Outcome::unreadable : Outcome::missing;
    if (! S_ISREG (info.st_mode))
        return Outcome::notAFile;
    if ((juce::int64) info.st_size > maxBytes)
        return Outcome::tooLarge;

    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return Outcome::unreadable;

    struct Closer { int fd; ~Closer() { ::close (fd); } } closer { fd };

    // This asks about the descriptor, not the path, so the answer belongs to the very file the
    // loop reads.
    if (::fstat (fd, &info) != 0)
        return Outcome::unreadable;
    if (! S_ISREG (info.st_mode))
        return Outcome::notAFile;
    if ((juce::int64) info.st_size > maxBytes)
        return Outcome::tooLarge;

    juce::MemoryOutputStream out;
    char buffer[65536];

    for (;;)
    {
        const auto got = ::read (fd, buffer, sizeof (buffer));

        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return Outcome::unreadable;
        }

        if (got == 0)
            break;

        // Tested before the write, so the stream never exceeds the limit: with maxBytes 100000, a
        // first 65536 bytes pass, but 40000 more make 105536 and are refused. Exactly maxBytes is
        // accepted.
        if ((juce::int64) out.getDataSize() + got > maxBytes)
            return Outcome::tooLarge;

        out.write (buffer, (size_t) got);
    }

    bytes.replaceAll (out.getData(), out.getDataSize());
    return Outcome::ok;
}

juce::String describe (Outcome outcome)
{
    switch (outcome)
    {
        case Outcome::ok:          return {};
        case Outcome::missing:     return "the file no longer exists";
        case Outcome::notAFile:    return "it is not a file";
        case Outcome::tooLarge:    return "it is too large";
        case Outcome::unreadable:  return "the file could not be read";
    }

    return {};
}

juce::String describeForTool (Outcome outcome, const juce::File& file, const juce::String& tooLargeText)
{
    switch (outcome)
    {
        case Outcome::ok:          return {};
        case Outcome::missing:     return "no such file";
        case Outcome::notAFile:    return file.isDirectory() ? "is a directory" : "not a regular file";
        case Outcome::tooLarge:    return tooLargeText;
        case Outcome::unreadable:  return "cannot be read";
    }

    return {};
}
} // namespace BoundedFileReader
