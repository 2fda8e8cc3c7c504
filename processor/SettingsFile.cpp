#include "processor/SettingsFile.h"
#include "processor/BoundedFileReader.h"
#include "processor/SettingsFileLock.h"
#include "processor/StateXmlFormat.h"
#include "processor/Utf8Text.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// PROPERTIES > VALUE, and the XML value the framework may nest inside one.
constexpr int maxSettingsDepth = 8;

// As many links as the system itself follows in one path.
constexpr int maxLinkHops = 40;

std::optional<std::string> readLink (const std::string& path)
{
    std::string target (PATH_MAX, '\0');
    const auto length = ::readlink (path.c_str(), target.data(), target.size());
    if (length <= 0 || (size_t) length >= target.size())
        return std::nullopt;
    target.resize ((size_t) length);
    return target;
}

std::optional<juce::File> fileFromSystemPath (const std::string& path)
{
    const auto text = Utf8Text::read (path);
    if (! text || ! juce::File::isAbsolutePath (*text))
        return std::nullopt;
    return juce::File (*text);
}

// Nothing, or a regular file: what a save may rename its file over.
bool isReplaceable (const juce::File& target)
{
    struct stat info {};
    if (::lstat (target.getFullPathName().toRawUTF8(), &info) != 0)
        return errno == ENOENT;
    return S_ISREG (info.st_mode);
}

// A key's VALUE element: an XML value's as it was read, else name and val.
std::unique_ptr<juce::XmlElement> entryElement (const juce::String& key, const juce::String& text, const juce::XmlElement* storedElement)
{
    if (storedElement != nullptr)
        return std::make_unique<juce::XmlElement> (*storedElement);

    auto value = std::make_unique<juce::XmlElement> ("VALUE");
    value->setAttribute ("name", key);
    value->setAttribute ("val", text);
    return value;
}

std::unique_ptr<juce::XmlElement> valueElement (const PropertiesDocument::Value& value)
{
    return entryElement (value.key, value.text, value.storedElement);
}
} // namespace

SettingsFile::SettingsFile (juce::File location)
    : file (std::move (location))
{
}

SettingsFile::~SettingsFile() = default;

SettingsFile::ReadOutcome SettingsFile::reload()
{
    return read (file);
}

SettingsFile::ReadOutcome SettingsFile::read (const juce::File& source)
{
    entries.clear();
    indexOfKey.clear();

    // A link that loops or leads nowhere reads as missing: the defaults.
    juce::MemoryBlock bytes;
    const auto result = BoundedFileReader::read (source, maxBytes, bytes);

    if (result == BoundedFileReader::Outcome::missing || (result == BoundedFileReader::Outcome::ok && bytes.isEmpty()))
        return outcome = ReadOutcome::missing;

    if (result != BoundedFileReader::Outcome::ok)
        return outcome = ReadOutcome::refused;

    return outcome = readFrom (bytes);
}

SettingsFile::ReadOutcome SettingsFile::readFrom (const juce::MemoryBlock& bytes)
{
    entries.clear();
    indexOfKey.clear();

    if (bytes.isEmpty())
        return ReadOutcome::missing;
    if (bytes.getSize() > (size_t) maxBytes)
        return ReadOutcome::refused;

    // Anything that is not UTF-8 text (the framework's "PROP" and "CPRP"
    // binary forms among them) fails here or in the parser, before anything
    // would be inflated.
    const auto root = PropertiesDocument::parse (bytes, maxSettingsDepth);
    if (root == nullptr)
        return ReadOutcome::refused;

    const auto values = PropertiesDocument::readValues (*root);

    // What a save writes stays within maxBytes; there is no bound on markup.
    const PropertiesDocument::Size bound { maxBytes, std::numeric_limits<juce::int64>::max() };
    if (! PropertiesDocument::leavesRoomToWriteBack (*values, reservedRoom, bound, valueElement))
        return ReadOutcome::refused;

    for (const auto& value : *values)
    {
        // An XML value's VALUE element is kept, to be written back as it was.
        auto& entry = entryFor (value.key);
        entry.text = value.text;
        if (value.storedElement != nullptr)
            entry.storedElement = std::make_unique<juce::XmlElement> (*value.storedElement);
    }

    return ReadOutcome::read;
}

void SettingsFile::reserveRoom (const juce::String& key, size_t maxValueBytes)
{
    reservedRoom[key] = { PropertiesDocument::longestEntryBytes ((juce::int64) key.getNumBytesAsUTF8(), (juce::int64) maxValueBytes), 0 };
}

SettingsFile::Entry& SettingsFile::entryFor (const juce::String& key)
{
    const auto [position, added] = indexOfKey.emplace (key, entries.size());
    if (added)
        entries.push_back ({ key, {}, nullptr });
    return entries[position->second];
}

juce::String SettingsFile::getValue (const juce::String& key) const
{
    const auto found = indexOfKey.find (key);
    return found != indexOfKey.end() ? entries[found->second].text : juce::String();
}

bool SettingsFile::containsKey (const juce::String& key) const
{
    return indexOfKey.count (key) != 0;
}

void SettingsFile::setValue (const juce::String& key, const juce::String& text)
{
    auto& entry = entryFor (key);
    if (entry.storedElement != nullptr && entry.text == text)
        return;

    entry.text = text;
    entry.storedElement.reset();
}

std::optional<juce::File> SettingsFile::endOfLinks (const juce::File& location)
{
    std::string current = location.getFullPathName().toStdString();

    for (int hop = 0; hop <= maxLinkHops; ++hop)
    {
        struct stat info {};
        if (::lstat (current.c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
        {
            if (hop == 0)
                return location;

            // The end of the chain. Its folder as the system finds it, so the
            // ".." and links inside the link texts mean what they meant.
            const auto slash = current.rfind ('/');
            const auto name = current.substr (slash + 1);
            if (name.empty() || name == "." || name == "..")
                return std::nullopt;

            char* folder = ::realpath (slash == 0 ? "/" : current.substr (0, slash).c_str(), nullptr);
            if (folder == nullptr)
                return std::nullopt;
            std::string resolved (folder);
            std::free (folder);

            return fileFromSystemPath ((resolved == "/" ? std::string() : resolved) + "/" + name);
        }

        const auto target = readLink (current);
        if (! target)
            return std::nullopt;

        current = target->front() == '/' ? *target : current.substr (0, current.rfind ('/') + 1) + *target;
    }

    return std::nullopt;
}

std::optional<juce::File> SettingsFile::setAside (const juce::File& location)
{
    const auto from = location.getFullPathName().toStdString();

    for (int number = 1; number < 1000; ++number)
    {
        const auto aside = location.getSiblingFile (location.getFileName() + (number > 1 ? juce::String (number) : juce::String()) + ".bad");
        const auto to = aside.getFullPathName().toStdString();

        // A name that anything holds is skipped (the framework's test for a
        // free name follows links, and its move deletes what stands there).
        struct stat info {};
        if (::lstat (to.c_str(), &info) == 0 || errno != ENOENT)
            continue;

        // Whatever came to hold the name since is not replaced either. A file
        // system without that kind of rename gets the plain one.
        if (::renameat2 (AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            return std::nullopt;
        if (std::rename (from.c_str(), to.c_str()) == 0)
            return aside;
        return std::nullopt;
    }

    return std::nullopt;
}

SettingsFile::SaveOutcome SettingsFile::update (const std::function<bool (SettingsFile&)>& merge)
{
    const auto target = writeTarget();
    if (! target)
        return SaveOutcome::failed;

    // The plug-in's own folder is made; the folder a link points into is the
    // user's, and missing (an unmounted drive, say) it is left alone.
    const bool linked = *target != file;
    const auto folder = target->getParentDirectory();
    if (! folder.isDirectory() && (linked || ! folder.createDirectory().wasOk()))
        return SaveOutcome::failed;

    // In our own folder, beside the link when there is one.
    const SettingsFileLock lock (file, lockWaitMs);

    // What a link points at is the user's: a folder, pipe or device there, or
    // a file that is not settings (a shell's start-up file, say), is left as
    // it is. Only what stands at our own path is ours to move aside.
    read (*target);
    if (linked && outcome == ReadOutcome::refused)
        return SaveOutcome::failed;

    if (! merge (*this))
        return SaveOutcome::unchanged;

    return write (*target, ! linked && outcome == ReadOutcome::refused) ? SaveOutcome::written : SaveOutcome::failed;
}

std::optional<juce::MemoryBlock> SettingsFile::toBytes() const
{
    std::vector<std::unique_ptr<juce::XmlElement>> elements;
    elements.reserve (entries.size());
    for (const auto& entry : entries)
        elements.push_back (entryElement (entry.key, entry.text, entry.storedElement.get()));

    juce::XmlElement root ("PROPERTIES");
    StateXmlFormat::appendChildren (root, std::move (elements));

    juce::MemoryOutputStream text;
    root.writeTo (text);

    if ((juce::int64) text.getDataSize() > maxBytes)
        return std::nullopt;
    return text.getMemoryBlock();
}

bool SettingsFile::write (const juce::File& target, bool setAsideFirst)
{
    const auto bytes = toBytes();
    if (! bytes)
        return false;

    juce::TemporaryFile scratch (target);
    {
        juce::FileOutputStream out (scratch.getFile());
        if (! out.openedOk() || ! out.write (bytes->getData(), bytes->getSize()))
            return false;
        out.flush();   // syncs the data to the disk before the rename
        if (out.getStatus().failed())
            return false;
    }

    const auto targetPath = target.getFullPathName().toStdString();
    const auto scratchPath = scratch.getFile().getFullPathName().toStdString();

    struct stat info {};
    if (setAsideFirst && ::lstat (targetPath.c_str(), &info) == 0)
    {
        // What the user had stays beside the new file, and goes back should
        // the new file fail to take its place: there is always a file.
        const auto aside = setAside (target);
        if (! aside)
            return false;
        const auto asidePath = aside->getFullPathName().toStdString();

        if (std::rename (scratchPath.c_str(), targetPath.c_str()) != 0)
        {
            std::rename (asidePath.c_str(), targetPath.c_str());
            return false;
        }

        outcome = ReadOutcome::read;
        return true;
    }

    // Whatever came to stand there since it was read (a folder, a pipe) stays.
    if (! isReplaceable (target))
        return false;

    // rename(2) replaces the file in one step: a reader sees the old file or
    // the new one, never none (the framework's move deletes the old first).
    return std::rename (scratchPath.c_str(), targetPath.c_str()) == 0;
}
