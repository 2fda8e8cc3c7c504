#pragma once

#include <juce_events/juce_events.h>

#include <cstdint>
#include <mutex>

// A saved state the plug-in could not read is kept as a file, so the project's
// pattern is not lost with the host's next save: the musician can send it on
// or have it mended. The folder is bounded by its total size and a count,
// generous enough that a session whose every instance is refused keeps them
// all; each file is cut to the largest state the plug-in writes, so damaged
// or random states cannot fill a disk.
namespace RefusedStateFiles
{
// The largest block the plug-in writes: 16 MiB of text and its framing.
constexpr size_t largestBlockBytes = 16 * 1024 * 1024 + 9;
// The same as the framework writes it as text (an LV2 state string, the
// standalone's saved state): its length's 8 digits, a dot, a character for
// each 6 bits, and the terminating zero a host may hand over too.
constexpr size_t maxKeptBytes = 8 + 1 + (largestBlockBytes * 8 + 5) / 6 + 1;
// What the folder's kept files may take together, and how many there may be.
// A real state is about 2 MB as text: a session of over a hundred refused
// instances keeps them all.
constexpr std::int64_t maxFolderBytes = 256 * 1024 * 1024;
constexpr int maxKeptFiles = 256;

struct Kept
{
    juce::File folder;
    juce::File file;        // the kept bytes; none when they could not be kept
    bool cut = false;       // only the first maxKeptBytes are in it
    juce::String failure;   // why nothing was kept, in a few words
    // The bytes written, so that the file is told as kept while its bytes
    // are at its name, whatever a backup or sync tool did to its times or
    // inode, and a file with other bytes there is told apart.
    std::uint64_t keptBytes = 0, keptHash = 0;

    enum class Now { kept, changed, removed };

    bool wasKept() const { return file != juce::File(); }
    // What stands at the file's name now: a regular file with the bytes
    // written, one with other bytes, or nothing of the kind (gone, a link,
    // a pipe). Reads at most keptBytes, follows no link and never waits on
    // a pipe or device.
    Now standsNow() const;
};

// Writes the bytes to a new file "state <date> <time>.bin" in `folder` (local
// time; when that name is taken, "... (2).bin" and on up to "(1000)", past
// the highest that second holds), then removes files of that form until the
// folder's are within maxKeptFiles and maxFolderBytes, the new one never.
//
// The bytes are written under a hidden temporary name (".state <...>.partial",
// never read as kept) and then given the kept name, which is made new: a kept
// file is whole, or not there. A file system that can neither rename without
// replacing nor link (some FUSE mounts, VirtualBox or VMware shared folders)
// has an empty placeholder made new at the kept name and the temporary
// renamed over it, while it is still the one made: a host killed meanwhile
// leaves the name empty, never part of the bytes. Where such a file system
// cannot rename over a file either, nothing can be kept: the first refusal
// is told, and nothing is left. A temporary or a
// placeholder a killed host left is removed by a later keep once it is ten
// minutes old; one being written, or renamed over, is left alone.
//
// What goes first, from a listing taken after the write (so that several
// processes keeping at once leave the folder within bounds):
//   1. the files that were there when this process's load began (the keeps
//      of one load follow each other within ten minutes): a time ahead of
//      the file system's clock then first (written before a clock was set
//      back, or by another machine's), then the oldest written;
//   2. files that came since, from other processes: the same way;
//   3. the files of this process's own load, in the order it kept them.
// So a load's refusals never go before files this process did not write,
// whatever their times say, and processes keeping at once each keep all of
// theirs while the bounds have room for them together. "Ahead" is read by
// the file system's own clock (the new file's time as it was stamped, an NFS
// or SMB server's), never the process's. The folder is made when missing,
// and a link to a folder is followed; a path that is anything else (a file, a
// pipe, a link that leads nowhere) keeps nothing. Nothing that stands at a
// name is written through or over. Pruning removes only regular files whose
// names are of these forms, each only while it is still the file listed
// (never another keep's bytes renamed over its placeholder since), and
// never a placeholder a keep holds locked; one it cannot remove (not
// permitted, a read-only file system, a placeholder held) stays and counts,
// and the next in the order goes in its place. Any thread but the audio
// thread.
Kept keep (const juce::File& folder, const void* data, size_t size, juce::Time when);

// Forgets which files this process kept, as a process started anew would
// have: its files read as an earlier load's. For tests.
void forgetWhatThisProcessKept();

// A path as an alert shows it: its blanks made no-break spaces. An alert
// breaks its lines at blanks and balances their lengths, and a path's own
// blanks would split it anywhere.
juce::String unbrokenPath (const juce::String& path);

// Who wrote the refused state over, and when: the plug-in in a host's
// project, or the standalone application at its quit.
enum class Keeper { plugIn, standalone };

// What the musician is told of `refusals` refused states, the last refused
// for `reason` and kept (or not) as `kept` says, read when it is told: the
// kept file's folder ending in a slash, and its name on the next line, each
// with no-break spaces for its blanks; or that the file has been removed, or
// has changed, since. It says that the state the plug-in had stays, and what
// writes it over the saved one.
juce::String noticeText (const juce::String& reason, const Kept& kept, int refusals, Keeper keeper);
} // namespace RefusedStateFiles

// Refused states waiting to be told. Any thread adds one; a change message
// follows on the message thread, where the editor takes the notice.
class RefusedStateNotices : public juce::ChangeBroadcaster,
                            private juce::AsyncUpdater
{
public:
    // Any thread but the audio thread.
    void add (const juce::String& reason, const RefusedStateFiles::Kept& kept);

    struct Notice
    {
        juce::String text;
        juce::File folder;   // where the bytes are kept, when it is a folder now
    };

    // The notice of what was refused since the last take, once, as things
    // stand now; an empty text when nothing was. Any thread.
    Notice take (RefusedStateFiles::Keeper keeper);

private:
    void handleAsyncUpdate() override;

    std::mutex lock;
    juce::String lastReason;
    RefusedStateFiles::Kept lastKept;
    int refusals = 0;
};
