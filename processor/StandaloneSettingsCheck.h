#pragma once

#include <juce_core/juce_core.h>

// The standalone application's own settings file (the framework's properties
// XML: the plug-in's state, the audio and MIDI device setup, the window's
// place) is read and written by the framework, whose parser overflows its
// stack on deep nesting and loops for ever on some markup, whose property set
// takes time quadratic in the number of keys, and which inflates its
// compressed form without a limit. The application checks the file with the
// plug-in's guarded reading before the framework opens it; a file the check
// refuses is moved aside, and the application starts with its defaults.
namespace StandaloneSettingsCheck
{
// The largest state the plug-in reads (16 MiB of text) in the framework's
// base64, with room for the other keys. A real file is a few hundred KB.
constexpr juce::int64 maxBytes = 24 * 1024 * 1024;

// Markup ('<') in the whole file, which also bounds its keys. The framework
// writes a few dozen: one element per key and the device setup's.
constexpr int maxTags = 1024;

// PROPERTIES > VALUE > the device setup > its MIDI inputs.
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
// value when it saves) taken by the guarded parser too, and a plug-in state
// whose length prefix its base64 text can fill (the framework allocates what
// the prefix says). The framework's binary and compressed forms ("PROP",
// "CPRP") are refused without being inflated: it never writes them for the
// standalone.
Verdict check (const juce::MemoryBlock& bytes);

// The same for a file, read through the bounded reader: a path that is not a
// regular file, is too large or cannot be read is refused.
Verdict checkFile (const juce::File& file);

struct Preparation
{
    Verdict verdict = Verdict::missing;

    // Where a refused file went (it keeps everything it held).
    juce::File setAsideTo;

    // False only when a refused file could not be moved: the framework must
    // then not open the path at all.
    bool frameworkMayReadPath = true;
};

// Checks the file and moves a refused one to "<name>.bad" beside it (a free
// name when that is taken). Message thread, before the framework opens it.
Preparation prepare (const juce::File& file);
} // namespace StandaloneSettingsCheck
