#pragma once

#include <juce_core/juce_core.h>

// The standalone application's own settings file (the framework's properties
// XML: the plug-in's state, the audio and MIDI device setup, the window's
// place) is read and written by the framework, whose parser overflows its
// stack on deep nesting and loops for ever on some markup, whose property set
// takes time quadratic in the number of keys, and which inflates its
// compressed form without a limit. The application checks the file with the
// plug-in's guarded reading before the framework opens it; a file the check
// refuses is moved aside, and the application starts with its defaults. A
// plug-in state that gives no block, or one the plug-in refuses, costs only
// itself: the plug-in keeps its text and tells the user, and the rest of the
// file is read.
//
// The framework writes back every key it read, and its own (the plug-in's
// state, the device setup, the window's place, the input muting, the last
// state file) as the session left them. A file is accepted only when that
// text, with the framework's keys at their longest, is accepted too: so what
// one run takes and writes back, the next run takes.
//
// A settings file that is a symbolic link (into a dotfiles folder, say) stays
// one: the framework reads and writes the file at its end. What the link points
// at is the user's: when it is not a settings file the check accepts (a folder,
// a pipe, a device, another program's file) or the link cannot be followed,
// nothing is moved, and the session starts with its defaults and saves none.
namespace StandaloneSettingsCheck
{
// The largest state the plug-in reads (16 MiB of text) in the framework's
// base64, with room for the other keys. A real file is a few hundred KB.
constexpr juce::int64 maxBytes = 24 * 1024 * 1024;

// Markup ('<') in the whole file, which also bounds its keys. The framework
// writes a few dozen: one element per key and the device setup's.
constexpr int maxTags = 1024;

// What the framework's own keys may take when it writes them: the largest
// state block the plug-in writes (its 16 MiB of text and framing) in base64,
// and the device setup with up to 128 MIDI inputs. The rest of the file must
// leave them this room below the bounds above.
constexpr juce::int64 largestStateBlockBytes = 16 * 1024 * 1024 + 9;
constexpr juce::int64 deviceSetupRoomBytes = 256 * 1024;
constexpr int deviceSetupRoomTags = 136;

// The framework's property set compares a new key with every earlier one
// character by character, and its device setup reads a channel mask by
// shifting the whole number once per digit: a file of long keys sharing a
// prefix, or a mask of millions of digits, would take seconds to minutes at
// each start. It writes keys of a few letters, and a mask as long as the
// device has channels.
constexpr int maxKeyBytes = 256;
constexpr int maxChannelMaskDigits = 4096;

// PROPERTIES > VALUE > the device setup > its MIDI inputs. A value the
// framework writes as XML goes two levels down, inside PROPERTIES > VALUE.
constexpr int maxDepth = 16;

enum class Verdict
{
    missing,    // no file, or an empty one: the framework starts afresh
    accepted,   // the framework may read it
    refused
};

// Decides from the file's bytes. Accepted means: UTF-8 text within the
// bounds above, markup the guarded parser takes, a PROPERTIES root, every
// value the framework would parse again as XML (the device setup, and every
// value when it saves) taken by the guarded parser too, no CDATA section (it
// writes none, and reads a blank one otherwise than the guarded parse), keys
// and channel masks within the bounds above, a last state file no longer than
// a path can be, and room for the framework to write it back (see above).
// The framework's binary and compressed forms ("PROP", "CPRP") are refused
// without being inflated: it never writes them for the standalone.
Verdict check (const juce::MemoryBlock& bytes);

// The same for a file, read through the bounded reader: a path that is not a
// regular file, is too large or cannot be read is refused.
Verdict checkFile (const juce::File& file);

struct Preparation
{
    Verdict verdict = Verdict::missing;

    // Where a refused file went (it keeps everything it held).
    juce::File setAsideTo;

    // False when a refused file could not be moved, or is what a link points
    // at: the framework must then not open the path at all.
    bool frameworkMayReadPath = true;

    // The path is a link whose target is refused (or that cannot be followed,
    // or leads into a missing folder): it and its target are left as they are.
    bool linkLeftAlone = false;

    // The file the framework reads and writes: the path itself, or for a link
    // the file at its end, so the link stays.
    juce::File frameworkFile;
};

// Checks the file and moves a refused one to "<name>.bad" beside it (a free
// name when that is taken); a link's refused target is never moved. Message
// thread, before the framework opens it.
Preparation prepare (const juce::File& file);

// True when the framework may write its file at this path now: a regular file
// is there, or nothing is and its folder exists (or may be made: the
// application's own folder on a first run, not the folder a link named). What
// took the path's place during the session (a pipe, a folder, a link to
// another program's file, a folder removed with it) is left alone.
bool mayWrite (const juce::File& file, bool folderMayBeMade);
} // namespace StandaloneSettingsCheck
