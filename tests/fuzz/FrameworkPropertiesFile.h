#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Whether an element, or one inside it, holds text and then an element: the
// framework's one-line writer writes that element indented, with a null line
// break inside it, and dies there.
inline bool holdsTextBeforeAnElement (const juce::XmlElement& element)
{
    bool afterText = false;
    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (child->isTextElement())
        {
            afterText = true;
            continue;
        }
        if (afterText || holdsTextBeforeAnElement (*child))
            return true;
    }
    return false;
}

// The framework's properties file loading its XML form, as the standalone's
// holder has it read: a PROPERTIES root, one VALUE per key, an XML value as
// the element inside it on one line. Its keys keep their case (the standalone
// leaves the option that folds it off), so two that differ only in case stay
// two; a repeated key takes the later value in the earlier one's place.
// Nothing where the framework would die writing a value on one line.
inline std::optional<juce::StringPairArray> loadAsTheFrameworkDoes (const juce::MemoryBlock& bytes)
{
    juce::StringPairArray values (false);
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
        if (child != nullptr && holdsTextBeforeAnElement (*child))
            return std::nullopt;
        values.set (name, child != nullptr ? child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                           : element->getStringAttribute ("val"));
    }
    return values;
}
