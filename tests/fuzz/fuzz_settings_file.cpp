// The settings file reader: whatever bytes lie at the settings path when the
// processor is built. Refused or read, it ends at once; what it reads holds
// no empty key, and the text a save writes from it reads back and writes
// again unchanged.
#include "FuzzEntryPoints.h"
#include "processor/SettingsFile.h"

#include <juce_events/juce_events.h>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    SettingsFile settings (juce::File ("/nonexistent/QEL-Trivexv2.ini"));
    const juce::MemoryBlock bytes (data, size);

    if (settings.readFrom (bytes) != SettingsFile::ReadOutcome::read)
        return 0;

    if (settings.containsKey ({}))
        __builtin_trap();

    // What a save writes from it the reader takes back, and writes again to
    // the same text.
    const auto written = settings.toBytes();
    if (! written)
        return 0; // over the size limit: a save refuses it

    SettingsFile again (juce::File ("/nonexistent/QEL-Trivexv2.ini"));
    if (again.readFrom (*written) != SettingsFile::ReadOutcome::read)
        __builtin_trap();
    const auto rewritten = again.toBytes();
    if (! rewritten || *rewritten != *written)
        __builtin_trap();

    return 0;
}
