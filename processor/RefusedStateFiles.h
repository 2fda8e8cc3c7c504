#pragma once

#include <juce_events/juce_events.h>

#include <mutex>

// A saved state the plug-in could not read is kept as a file, so the project's
// pattern is not lost with the host's next save: the musician can send it on
// or have it mended. Only the newest few are kept, each cut to the largest
// block the plug-in writes, so damaged or random states cannot fill a disk.
namespace RefusedStateFiles
{
// The largest block the plug-in writes: 16 MiB of text and its framing.
constexpr size_t maxKeptBytes = 16 * 1024 * 1024 + 9;
// How many of the folder's kept files stay: the newest.
constexpr int maxKeptFiles = 5;

struct Kept
{
    juce::File folder;
    juce::File file;        // the kept bytes; none when they could not be kept
    bool cut = false;       // only the first maxKeptBytes are in it
    juce::String failure;   // why nothing was kept, in a few words

    bool wasKept() const { return file != juce::File(); }
};

// Writes the bytes to a new file "state <date> <time>.bin" in `folder` (local
// time; when that name is taken, "... (2).bin" and on up to "(100)", past the
// highest that second holds), then removes all but the newest maxKeptFiles of
// the folder's files of that form. The folder is made when missing, and a
// link to a folder is followed; a path that is anything else (a file, a pipe,
// a link that leads nowhere) keeps nothing. The file is made new: nothing
// that stands at a name is written through or over. Pruning removes only
// regular files whose names are of that form. Any thread but the audio thread.
Kept keep (const juce::File& folder, const void* data, size_t size, juce::Time when);

// What the musician is told of `refusals` refused states, the last refused
// for `reason` and kept (or not) as `kept` says: the kept file's folder
// ending in a slash, and its name on the next line, each with no-break
// spaces for its blanks.
juce::String noticeText (const juce::String& reason, const Kept& kept, int refusals);
} // namespace RefusedStateFiles

// Refused states waiting to be told. Any thread adds one; a change message
// follows on the message thread, where the editor takes the notice.
class RefusedStateNotices : public juce::ChangeBroadcaster,
                            private juce::AsyncUpdater
{
public:
    // Any thread but the audio thread.
    void add (const juce::String& reason, const RefusedStateFiles::Kept& kept);

    // The notice of what was refused since the last take, once; empty when
    // nothing was. Any thread.
    juce::String take();

private:
    void handleAsyncUpdate() override;

    std::mutex lock;
    juce::String lastReason;
    RefusedStateFiles::Kept lastKept;
    int refusals = 0;
};
