// The standalone application's settings check: whatever bytes lie at its
// settings path when it starts. Refused or accepted, it ends at once; what it
// accepts the framework then reads and writes back as its properties file
// does, and the check takes that text again.
#include "FuzzEntryPoints.h"
#include "standalone/StandaloneSettingsCheck.h"

#include <juce_core/juce_core.h>

namespace
{
// The framework's properties file, loading its XML form: a PROPERTIES root,
// one VALUE per key, an XML value as the element inside it. Its keys keep
// their case (the standalone leaves the option that folds it off), so two
// that differ only in case stay two; a repeated key takes the later value
// in the earlier one's place.
juce::StringPairArray loadAsTheFrameworkDoes (const juce::MemoryBlock& bytes)
{
    juce::StringPairArray values (false);
    // As it reads a file's text (a byte order mark decides the encoding).
    juce::MemoryInputStream stream (bytes, false);
    const auto document = juce::parseXMLIfTagMatches (stream.readEntireStreamAsString(), "PROPERTIES");
    if (document == nullptr)
        return values;

    for (auto* element : document->getChildWithTagNameIterator ("VALUE"))
    {
        const auto name = element->getStringAttribute ("name");
        if (name.isEmpty())
            continue;
        const auto* child = element->getFirstChildElement();
        values.set (name, child != nullptr ? child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                           : element->getStringAttribute ("val"));
    }
    return values;
}

// ...and saving it: a value that parses as XML goes in as an element.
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
    // the check let through; what it writes back must pass the next start.
    const auto written = saveAsTheFrameworkDoes (loadAsTheFrameworkDoes (bytes));
    if (StandaloneSettingsCheck::check (written) != Verdict::accepted)
        __builtin_trap();

    return 0;
}
