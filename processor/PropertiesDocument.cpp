/*
 * Turns the bytes of a properties document into an ordered list of keys and values, and works out
 * whether such a list still fits a size limit once written back. The element from parse goes to
 * readValues, whose entries may point into it, so it must outlive them. leavesRoomToWriteBack then
 * measures real output through writtenSize instead of estimating it.
 */
#include "processor/PropertiesDocument.h"
#include "processor/StateXmlFormat.h"
#include "processor/Utf8Text.h"

#include <algorithm>
#include <set>

namespace PropertiesDocument
{
std::unique_ptr<juce::XmlElement> parse (const juce::MemoryBlock& bytes, int maxDepth)
{
    const auto text = Utf8Text::read (bytes.getData(), bytes.getSize(), Utf8Text::ByteOrderMark::drop);
    if (! text)
        return nullptr;

    auto root = StateXmlFormat::parseDocument (*text, maxDepth);
    if (root == nullptr || ! root->hasTagName ("PROPERTIES"))
        return nullptr;
    return root;
}

std::optional<std::vector<Value>> readValues (const juce::XmlElement& root,
                                              const std::function<bool (const juce::String&)>& acceptText)
{
    // One pass and a map: linear in the number of keys (the framework's own
    // property set is quadratic).
    std::vector<Value> values;
    // Maps each key to its position in `values`, so a duplicate is found without a scan.
    std::map<juce::String, size_t> indexOfKey;

    for (auto* element : root.getChildWithTagNameIterator ("VALUE"))
    {
        Value value { element->getStringAttribute ("name"), {}, nullptr };
        if (value.key.isEmpty())
            continue;

        // The framework gives an XML value's first element on one line.
        if (const auto* inner = element->getFirstChildElement())
        {
            // An element inside VALUE wins over a "val" attribute, which is then not looked at.
            value.text = StateXmlFormat::toSingleLineText (*inner);
            value.storedElement = element;
        }
        else
        {
            value.text = element->getStringAttribute ("val");
        }

        if (acceptText && ! acceptText (value.text))
            return std::nullopt;

        // The size passed in is the slot a new key is about to get. For keys a, b, a the third
        // emplace adds nothing and returns slot 0, so the list ends as the newer a, then b.
        const auto [position, added] = indexOfKey.emplace (value.key, values.size());
        if (added)
            values.push_back (std::move (value));
        else
            values[position->second] = std::move (value);
    }

    return values;
}

Size writtenSize (const juce::XmlElement& root)
{
    juce::MemoryOutputStream text;
    root.writeTo (text);
    const auto* begin = static_cast<const char*> (text.getData());
    const auto bytes = text.getDataSize();
    // The writer escapes '<' inside texts and attributes, so each one counted opens a piece of
    // markup. An empty PROPERTIES element counts 2: the XML header and the element.
    return { (juce::int64) bytes, (juce::int64) std::count (begin, begin + bytes, '<') };
}

bool leavesRoomToWriteBack (const std::vector<Value>& values,
                            const std::map<juce::String, Size>& room,
                            Size bound,
                            const std::function<std::unique_ptr<juce::XmlElement> (const Value&)>& entry)
{
    // Subtracted below from each entry measured alone, so that the header is not counted again for
    // every key.
    const auto empty = writtenSize (juce::XmlElement ("PROPERTIES"));

    std::vector<std::unique_ptr<juce::XmlElement>> otherEntries;
    Size reserved;
    std::set<juce::String> present;

    for (const auto& value : values)
    {
        const auto own = room.find (value.key);
        if (own == room.end())
        {
            otherEntries.push_back (entry (value));
            continue;
        }

        juce::XmlElement alone ("PROPERTIES");
        alone.addChildElement (entry (value).release());
        const auto written = writtenSize (alone);
        // With room for 1000 bytes, an entry of 300 counts as 1000 and one of 1400 as 1400.
        // Measured alone, an entry also carries the closing PROPERTIES tag, so the sum errs on the
        // high side.
        reserved.bytes += juce::jmax (own->second.bytes, written.bytes - empty.bytes);
        reserved.tags += juce::jmax (own->second.tags, written.tags - empty.tags);
        present.insert (value.key);
    }

    // Keys not in the document yet reserve their room as well, because a later save may add them.
    for (const auto& [key, size] : room)
        if (present.count (key) == 0)
        {
            reserved.bytes += size.bytes;
            reserved.tags += size.tags;
        }

    juce::XmlElement others ("PROPERTIES");
    StateXmlFormat::appendChildren (others, std::move (otherEntries));
    // The remaining entries are measured in one document, and its header and root stay in the
    // total.
    const auto rest = writtenSize (others);
    return rest.bytes + reserved.bytes <= bound.bytes && rest.tags + reserved.tags <= bound.tags;
}
} // namespace PropertiesDocument
