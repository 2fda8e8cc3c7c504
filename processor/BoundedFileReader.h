#pragma once

#include <juce_core/juce_core.h>

// Reads a whole file the plug-in or its tools open: only a regular file (a
// pipe, device or socket could block the thread for ever or never end), its
// size checked before anything is read, and never more than the limit read
// even when the file grows meanwhile.
namespace BoundedFileReader
{
enum class Outcome
{
    ok,
    missing,      // nothing at that path
    notAFile,     // a folder, pipe, device or socket
    tooLarge,     // over the limit
    unreadable    // could not be opened or read
};

// True when the path names a regular file (after following links).
bool isRegularFile (const juce::File& file);

// Reads the file's bytes into `bytes` (emptied first). The file is opened
// without blocking and checked again once open, so a path swapped for a pipe
// between the two checks is still refused.
Outcome read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes);

// A few words for a message: "the file no longer exists", "it is not a file", ...
juce::String describe (Outcome outcome);

// The same for a command-line tool, which names the file itself: "no such
// file", "is a directory", ... with `tooLargeText` for a file over the limit.
juce::String describeForTool (Outcome outcome, const juce::File& file, const juce::String& tooLargeText);
} // namespace BoundedFileReader
