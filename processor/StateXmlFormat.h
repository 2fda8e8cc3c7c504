#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <climits>
#include <memory>
#include <string_view>
#include <vector>

// Text and byte forms of the state XML: the number format, strict number
// reading, guarded parsing and the host-state block framing.
namespace StateXmlFormat
{
// The host block's magic number, little-endian ("VC2!").
constexpr juce::uint32 hostBlockMagic = 0x21324356;

// Fixed-point text with exactly twenty decimals ("%.20f" in the C locale,
// whatever the process locale is).
juce::String formatNumber (double value);

// The same text written into `buffer` (at least maxNumberLength bytes, not
// zero-terminated); returns its length.
constexpr size_t maxNumberLength = 400;
size_t formatNumber (double value, char* buffer);

// Reads a decimal number in any ordinary form ("0.5", ".5", "+5e-1", " 1 ").
// False for anything else, and for values that are not finite.
bool parseNumber (const juce::String& text, double& result);

// The same for text that is already trimmed: no blank is taken at either end.
bool parseTrimmedNumber (std::string_view text, double& result);

// A number held in a var: an int, double or bool, or text that parseNumber takes.
bool readNumber (const juce::var& value, double& result);

// Whole number the way C's atoi reads text (leading blanks, a sign, digits;
// no digits gives 0), clamped to the int range instead of overflowing.
int readWholeNumber (const juce::String& text);

// At an '&': a reference the framework's parser expands by itself, one of the
// five named entities (any letter case, as it takes them) or a character
// reference. Its length from the '&' through the ';' and the character it
// stands for; length 0 for anything else. A character reference to a number
// that is no character (a surrogate, or beyond U+10FFFF, as the framework's
// writer makes of a name whose bytes are not UTF-8) stands for U+FFFD and is
// marked `replaced`: the framework would turn it back into those bytes.
struct Reference
{
    size_t length = 0;
    juce::uint32 character = 0;
    bool replaced = false;
};
Reference readReference (std::string_view text, size_t ampersand) noexcept;

// Whether an attribute value (the text between its quotes) may reach the
// framework's parser: when it holds a reference, at most
// maxReferencedValueBytes long, and the same of the value as the framework's
// writer puts it down again, which escapes more than a hand-made text may
// have: whatever is read is written so that it reads again.
bool attributeValueFits (std::string_view value) noexcept;

// What a document may name: every distinct element and attribute name goes
// into the framework's global string pool, a sorted array kept until the
// process ends, so a document of a million names would take minutes to parse
// and its names the host's memory. A state names 794 (its element, 12
// attributes, 732 parameters, the snapshot tree and its 48 slots), the
// settings file and a step-LFO preset fewer; the rest leaves room for names a
// later version adds. The longest name any of them writes has 24 bytes.
constexpr size_t maxDistinctNames = 2048;
constexpr size_t maxNameBytes = 256;

// The framework's parser appends each reference in an attribute value to what
// it has read of the value, copying that and looking for its end every time:
// its time grows with the square of a value's length. A value holding a
// reference is therefore at most this long: a path of PATH_MAX bytes (a
// state's preset file, a settings file's folders), each escaped as "&quot;",
// the longest written escape.
constexpr size_t maxReferencedValueBytes = 6 * PATH_MAX;

// Parses a whole XML document, refusing what the framework's parser must not
// see: a start tag it would read otherwise than as written (anything but a
// name, then attributes of a name, '=' and a quoted value, blank-separated),
// an attribute value holding a reference longer than maxReferencedValueBytes,
// document type declarations (entity expansion), nesting deeper than
// maxDepth (its parser recurses), attribute names starting with "base64:"
// (the framework's property sets decode them into blocks of any size the text
// names), more than maxDistinctNames distinct element and attribute names or
// one longer than maxNameBytes, an element holding both text and elements
// (the framework's one-line writer fails on some). A reference to no
// character reads as U+FFFD; text reads as the framework's parser reads
// ordinary content (line breaks as line feeds, blank text dropped) wherever it
// came from, so what is written of it reads back the same.
// Null when refused or malformed.
std::unique_ptr<juce::XmlElement> parseDocument (const juce::String& text, int maxDepth = 32);

// The framework's append and removal walk an element's child list from its
// start, so a pass that adds or drops children one at a time is quadratic in
// their number. These take all children off and put a list back on, each in
// one pass: whatever the parent held before comes first. A failed allocation
// leaves the parent's children where they were.
std::vector<std::unique_ptr<juce::XmlElement>> takeChildren (juce::XmlElement& parent);
void appendChildren (juce::XmlElement& parent, std::vector<std::unique_ptr<juce::XmlElement>> children);

// The XML of a snapshot tree (or any tree): tag = type, one attribute per
// property in property order, children in order. Numbers in the state's
// number format (whole numbers as plain integers), text as it is.
std::unique_ptr<juce::XmlElement> treeToXml (const juce::ValueTree& tree);

// The element as UTF-8 text on one line without an XML declaration.
juce::String toSingleLineText (const juce::XmlElement& element);

// Frames the element as a host block: magic, text length, text, one zero byte.
void writeHostBlock (const juce::XmlElement& element, juce::MemoryBlock& destination);

// The text a host block frames (up to its first zero byte), or empty when the
// block fails the framing checks. Points into the block.
std::string_view hostBlockText (const void* data, int sizeInBytes);

// Parses a host block's text. Null when it is not valid UTF-8 or does not parse.
std::unique_ptr<juce::XmlElement> parseHostBlockText (std::string_view text);

// Why a host block written as the framework's text (its length in digits, a
// dot, then a character for each 6 bits: an LV2 state string, the
// standalone's saved state) gives no block, in a few words, the same in every
// format; empty when it gives one. The text ends at its first zero byte.
juce::String whyBlockTextGivesNoBlock (const void* text, size_t size);

// Reads a host block. Null when the block fails the framing checks, its text
// is not valid UTF-8 or does not parse.
std::unique_ptr<juce::XmlElement> readHostBlock (const void* data, int sizeInBytes);
} // namespace StateXmlFormat
