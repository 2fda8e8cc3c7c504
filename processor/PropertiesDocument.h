#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// The framework's properties XML, which both the plug-in's settings file and
// the standalone application's hold: a PROPERTIES element with one VALUE
// element per key, name="..." and val="...", or for a value the framework
// stored as XML that element inside VALUE. Reading it the way the framework
// does, and telling what a document takes as the framework writes it back.
namespace PropertiesDocument
{
// The PROPERTIES element the bytes hold (UTF-8, a byte order mark dropped),
// through the guarded parser down to maxDepth; null for anything else.
std::unique_ptr<juce::XmlElement> parse (const juce::MemoryBlock& bytes, int maxDepth);

// A key and its value as the framework takes them.
struct Value
{
    juce::String key, text;
    // The VALUE element when the value is an element inside it (its text is
    // that element on one line), else null (its text is the "val" attribute).
    const juce::XmlElement* storedElement = nullptr;
};

// The keys of a PROPERTIES element in its order, as the framework reads them:
// a VALUE without a name is skipped, and a later duplicate replaces an earlier
// one in the earlier one's place. `acceptText`, when given, sees the text of
// every named VALUE, a replaced one included; the first it refuses gives
// nothing. Points into `root`.
std::optional<std::vector<Value>> readValues (const juce::XmlElement& root,
                                              const std::function<bool (const juce::String&)>& acceptText = {});

// What a document takes as the framework writes it (header, line breaks and
// indentation): its bytes and its markup ('<').
struct Size
{
    juce::int64 bytes = 0;
    juce::int64 tags = 0;
};
Size writtenSize (const juce::XmlElement& root);

// A key's VALUE element at its longest: the framework's line break and
// indentation, and every byte of the key and value escaped (at most six bytes
// each, "&quot;"). Never less than what the element adds to a document.
constexpr juce::int64 longestEntryBytes (juce::int64 keyBytes, juce::int64 valueBytes)
{
    return 64 + 6 * (keyBytes + valueBytes);
}

// True when the values, written back, stay within `bound`: the keys that have
// `room` (those the writer may change) count at that room, or as they are when
// they take more (a save may keep them), present or not; the others as
// `entry` writes each into a PROPERTIES element. What is then written stays
// within the bound, and holds the same other keys, so it is read again.
bool leavesRoomToWriteBack (const std::vector<Value>& values,
                            const std::map<juce::String, Size>& room,
                            Size bound,
                            const std::function<std::unique_ptr<juce::XmlElement> (const Value&)>& entry);
} // namespace PropertiesDocument
