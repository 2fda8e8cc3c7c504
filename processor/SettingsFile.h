#pragma once

#include "processor/PropertiesDocument.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// The settings file in the framework's properties XML (a PROPERTIES element
// with one VALUE element per key, name="..." val="..."), read through the
// state's guarded reader: only a regular file under maxBytes, valid UTF-8, no
// document type, bounded nesting, no processing instruction inside the root.
// The framework's binary forms are never read (nothing is inflated).
//
// A file that is there but refused gives no keys; it stays as it is until a
// save, which moves it aside (".bad" beside it) so what the user had is never
// silently replaced.
//
// What the reader takes, a save can write back, and what a save writes the
// reader takes: a file is read only when its text as a save writes it, with
// room for every key the caller may write (reserveRoom) at its longest, stays
// within maxBytes.
//
// Several processes share the file. A save takes a lock between them, reads
// the file again, lets the caller put its changes onto what it now holds and
// replaces it - all under the lock - so one process never writes back an
// older copy over another's change.
//
// A settings file that is a symbolic link stays one: a save writes the file at
// the end of the link (the link's folder is the user's own arrangement). What
// the link points at is the user's, not ours: it is replaced only when it is a
// regular file that read as settings (or an empty one), or made when nothing is
// there; anything else (a folder, a pipe, a device, a file that is not
// settings) gives the defaults and is never moved, written or locked beside.
class SettingsFile
{
public:
    explicit SettingsFile (juce::File location);
    ~SettingsFile();

    // The most a file may hold, and the most its text as a save writes it may
    // take. A real file is about 10 KB.
    static constexpr juce::int64 maxBytes = 1024 * 1024;

    // The caller writes `key` with values of at most `maxValueBytes` bytes of
    // UTF-8: a file is read only when it leaves that key that much room.
    void reserveRoom (const juce::String& key, size_t maxValueBytes);

    // How long a save waits for another process's save to end. A save takes
    // milliseconds, and a process that dies loses the lock at once, so a lock
    // still held after this belongs to a process that hangs: the save then goes
    // ahead without it (the file is still replaced whole by a rename; only a
    // change the hung process might still write is at risk), rather than
    // losing this process's change for certain.
    static constexpr int defaultLockWaitMs = 2000;
    void setLockWait (int milliseconds) noexcept { lockWaitMs = milliseconds; }

    enum class ReadOutcome { missing, read, refused };

    // Reads the file again; the keys are replaced by what it holds.
    ReadOutcome reload();
    ReadOutcome lastReadOutcome() const { return outcome; }

    // Takes the keys from the bytes of a settings file (refused: no keys).
    ReadOutcome readFrom (const juce::MemoryBlock& bytes);

    // A value the framework stored as XML (an element inside VALUE) reads as
    // that element's text on one line, as the framework gives it.
    juce::String getValue (const juce::String& key) const;
    bool containsKey (const juce::String& key) const;
    // Setting a key to the text it already has changes nothing, so an XML
    // value stays the element it was.
    void setValue (const juce::String& key, const juce::String& text);

    enum class SaveOutcome
    {
        written,
        unchanged,   // the merge chose not to write
        failed       // nothing was written; the file is as it was
    };

    // Under the lock (beside the location, never beside a link's target):
    // reloads the file, calls `merge` to put the caller's changes onto what was
    // read (it returns false to leave the file alone), then writes every key
    // into a temporary file beside the target and renames it over the target.
    // A file at the location itself that the reload refused is moved aside in
    // the same step (and back should the rename fail). Fails, touching nothing,
    // for a link that loops, whose target's folder is missing, or whose target
    // is not ours to replace (see above).
    SaveOutcome update (const std::function<bool (SettingsFile&)>& merge);

    // The file's text as a save writes it: what the reader takes back, or
    // nothing over maxBytes.
    std::optional<juce::MemoryBlock> toBytes() const;

    // The file a save replaces: the location itself, or for a symbolic link
    // the file at the end of its chain (which need not exist yet). Nothing
    // when the chain loops, is too long or cannot be followed.
    std::optional<juce::File> writeTarget() const { return endOfLinks (file); }

    // The same for any path.
    static std::optional<juce::File> endOfLinks (const juce::File& location);

    // Moves what stands at `location` (not through a link) to "<name>.bad"
    // beside it, or "<name>2.bad" and on where a name is taken - by anything,
    // a link that leads nowhere included, which stays as it is. The new name,
    // or nothing when it could not be moved.
    static std::optional<juce::File> setAside (const juce::File& location);

    const juce::File& getFile() const { return file; }

private:
    struct Entry
    {
        juce::String key, text;
        // The VALUE element as read, when the framework stored an XML value
        // in it: written back as it was while the key keeps its text.
        std::unique_ptr<juce::XmlElement> storedElement;
    };

    ReadOutcome read (const juce::File& source);
    bool write (const juce::File& target, bool setAsideFirst);
    Entry& entryFor (const juce::String& key);

    juce::File file;
    int lockWaitMs = defaultLockWaitMs;
    ReadOutcome outcome = ReadOutcome::missing;
    std::vector<Entry> entries;   // in file order
    std::map<juce::String, size_t> indexOfKey;
    std::map<juce::String, PropertiesDocument::Size> reservedRoom;
};
