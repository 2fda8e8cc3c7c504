// The settings file reader: whatever bytes lie at the settings path when the
// processor is built. Refused or read, it ends at once; what it reads holds
// no empty key, and the keys it read save and read back the same.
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

    // What the reader took must read back to the same value through the
    // text the save writes.
    if (settings.containsKey ("skintheme"))
    {
        juce::XmlElement root ("PROPERTIES");
        auto* value = root.createNewChildElement ("VALUE");
        value->setAttribute ("name", "skintheme");
        value->setAttribute ("val", settings.getValue ("skintheme"));
        const auto text = root.toString();

        SettingsFile again (juce::File ("/nonexistent/QEL-Trivexv2.ini"));
        if (again.readFrom (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8())) != SettingsFile::ReadOutcome::read
            || again.getValue ("skintheme") != settings.getValue ("skintheme"))
            __builtin_trap();
    }
    return 0;
}
