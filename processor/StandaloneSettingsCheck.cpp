#include "processor/StandaloneSettingsCheck.h"
#include "processor/BoundedFileReader.h"
#include "processor/StateXmlFormat.h"
#include "processor/Utf8Text.h"

#include <algorithm>
#include <cstring>

namespace StandaloneSettingsCheck
{
namespace
{
bool startsWith (const juce::MemoryBlock& bytes, const char* magic)
{
    return bytes.getSize() >= 4 && std::memcmp (bytes.getData(), magic, 4) == 0;
}

// A value the framework parses as XML (it tries every value when it saves,
// and the device setup when it starts) must be one the guarded parser takes.
// Text that does not start with markup its parser gives up on at once.
bool frameworkMayParse (const juce::String& value)
{
    if (! value.trimStart().startsWithChar ('<'))
        return true;
    return StateXmlFormat::parseDocument (value, maxDepth) != nullptr;
}

// The framework allocates as many bytes as the number before the dot says
// (a negative one ends the program, a large one takes that much memory) and
// fills them from the base64 text after it; what it wrote itself names no
// more than that text holds.
bool lengthPrefixFits (const juce::String& value)
{
    const auto dot = value.indexOfChar ('.');
    if (dot < 0)
        return true; // the framework restores nothing

    const auto declared = (juce::int64) value.substring (0, dot).getIntValue();
    const auto base64Chars = (juce::int64) (value.length() - dot - 1);
    return declared >= 0 && declared * 8 <= base64Chars * 6;
}
} // namespace

Verdict check (const juce::MemoryBlock& bytes)
{
    if (bytes.isEmpty())
        return Verdict::missing;
    if ((juce::int64) bytes.getSize() > maxBytes)
        return Verdict::refused;

    // The framework reads these before trying XML, and inflates the
    // compressed one without a limit.
    if (startsWith (bytes, "PROP") || startsWith (bytes, "CPRP"))
        return Verdict::refused;

    const auto* begin = static_cast<const char*> (bytes.getData());
    if (std::count (begin, begin + bytes.getSize(), '<') > maxTags)
        return Verdict::refused;

    const auto text = Utf8Text::read (bytes.getData(), bytes.getSize(), Utf8Text::ByteOrderMark::drop);
    if (! text)
        return Verdict::refused;

    const auto root = StateXmlFormat::parseDocument (*text, maxDepth);
    if (root == nullptr || ! root->hasTagName ("PROPERTIES"))
        return Verdict::refused;

    // Each value as the framework takes it from the file; a later duplicate
    // key replaces an earlier one there too.
    juce::String pluginState;
    for (auto* element : root->getChildWithTagNameIterator ("VALUE"))
    {
        const auto name = element->getStringAttribute ("name");
        if (name.isEmpty())
            continue;

        const auto* child = element->getFirstChildElement();
        const auto value = child != nullptr
                               ? child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                               : element->getStringAttribute ("val");

        if (! frameworkMayParse (value))
            return Verdict::refused;
        if (name == "filterState")
            pluginState = value;
    }

    return lengthPrefixFits (pluginState) ? Verdict::accepted : Verdict::refused;
}

Verdict checkFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    const auto read = BoundedFileReader::read (file, maxBytes, bytes);

    if (read == BoundedFileReader::Outcome::missing)
        return Verdict::missing;
    if (read != BoundedFileReader::Outcome::ok)
        return Verdict::refused;
    return check (bytes);
}

Preparation prepare (const juce::File& file)
{
    Preparation preparation;
    preparation.verdict = checkFile (file);

    if (preparation.verdict != Verdict::refused)
        return preparation;

    // As the plug-in's own settings file: what the user had stays beside it.
    const auto aside = file.getSiblingFile (file.getFileName() + ".bad").getNonexistentSibling (false);
    if (file.moveFileTo (aside))
        preparation.setAsideTo = aside;
    else
        preparation.frameworkMayReadPath = false;

    return preparation;
}
} // namespace StandaloneSettingsCheck
