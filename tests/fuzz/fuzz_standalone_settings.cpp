// The standalone application's settings check: whatever bytes lie at its
// settings path when it starts. Refused or accepted, it ends at once; what it
// accepts the framework then reads and writes back as its properties file
// does, and the check takes that text again.
#include "FrameworkPropertiesFile.h"
#include "FuzzEntryPoints.h"
#include "standalone/StandaloneSettingsCheck.h"
#include "processor/StateXmlFormat.h"

#include <juce_core/juce_core.h>

namespace
{
// The framework's properties file saving it: a value that parses as XML goes
// in as an element.
juce::MemoryBlock saveAsTheFrameworkDoes (const juce::StringPairArray& values)
{
    juce::XmlElement document ("PROPERTIES");
    for (int i = 0; i < values.size(); ++i)
    {
        auto* element = document.createNewChildElement ("VALUE");
        element->setAttribute ("name", values.getAllKeys()[i]);
        if (auto child = juce::parseXML (values.getAllValues()[i]))
            element->addChildElement (child.release());
        else
            element->setAttribute ("val", values.getAllValues()[i]);
    }

    juce::MemoryOutputStream text;
    document.writeTo (text);
    return text.getMemoryBlock();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using StandaloneSettingsCheck::Verdict;

    const juce::MemoryBlock bytes (data, size);
    if (StandaloneSettingsCheck::check (bytes) != Verdict::accepted)
        return 0;

    // The framework's own reader, which the check stands guard for, on what
    // the check let through: it must not die, and what it writes back must
    // pass the next start.
    const auto loaded = loadAsTheFrameworkDoes (bytes);
    if (! loaded)
        __builtin_trap();
    // The holder decodes the plug-in's state as this does; whatever its
    // length says, no more is allocated than its text holds, and a block
    // comes exactly when no reason against it is given.
    const auto state = (*loaded)["filterState"];
    juce::MemoryBlock decoded;
    const bool givesABlock = decoded.fromBase64Encoding (state) && decoded.getSize() > 0;
    if (givesABlock != StateXmlFormat::whyBlockTextGivesNoBlock (state.toRawUTF8(), state.getNumBytesAsUTF8()).isEmpty())
        __builtin_trap();
    const auto written = saveAsTheFrameworkDoes (*loaded);
    if (StandaloneSettingsCheck::check (written) != Verdict::accepted)
        __builtin_trap();

    return 0;
}
