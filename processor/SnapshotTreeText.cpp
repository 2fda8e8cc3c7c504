#include "processor/SnapshotTreeText.h"
#include "processor/StateXmlFormat.h"

#include <cstring>

namespace
{
// An attribute value as the framework's XML writer escapes it. Numbers, as
// nearly every value is, need nothing; anything else goes through the writer.
juce::String escapedAttributeText (const juce::String& text)
{
    if (text.containsOnly ("0123456789.-+eEinfaINFA"))
        return text;

    juce::XmlElement probe ("x");
    probe.setAttribute ("v", text);
    const auto line = StateXmlFormat::toSingleLineText (probe);   // <x v="..."/>
    return line.substring (6, line.length() - 3);
}

// A property value as StateXmlFormat::treeToXml writes it.
juce::String attributeText (const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isBool())
        return juce::String ((juce::int64) value);
    if (value.isDouble())
        return StateXmlFormat::formatNumber ((double) value);
    return escapedAttributeText (value.toString());
}

// A zero-terminated UTF-8 string of the binary form, read in one step (the
// stream's own readString goes byte by byte).
juce::String readStreamedString (juce::MemoryInputStream& in)
{
    const auto position = (size_t) in.getPosition();
    const auto* start = static_cast<const char*> (in.getData()) + position;
    const auto length = ::strnlen (start, in.getDataSize() - position);
    in.setPosition ((juce::int64) (position + length + 1));
    return juce::String::fromUTF8 (start, (int) length);
}

// A property in the framework's binary form whose name is plain ASCII and
// whose value is a double - nearly every property of the snapshot tree -
// written straight from its bytes: the same text as the general path below
// gives, without a string or a var for each of the tree's 35,000 values.
// False, with nothing read, for any other property.
bool writeStreamedNumberProperty (juce::MemoryInputStream& in, juce::MemoryOutputStream& out)
{
    const auto position = (size_t) in.getPosition();
    const auto* start = static_cast<const char*> (in.getData()) + position;
    const auto available = in.getDataSize() - position;
    const auto nameLength = ::strnlen (start, available);

    // Name, its zero, then the value: size 9 as a compressed int (1, 9), the
    // double marker (4) and eight little-endian bytes.
    constexpr size_t valueBytes = 3 + 8;
    if (nameLength == 0 || nameLength + 1 + valueBytes > available)
        return false;

    for (size_t k = 0; k < nameLength; ++k)
        if ((unsigned char) start[k] >= 0x80)
            return false;

    const auto* value = reinterpret_cast<const unsigned char*> (start + nameLength + 1);
    if (value[0] != 1 || value[1] != 9 || value[2] != 4)
        return false;

    juce::uint64 bits = 0;
    for (int k = 7; k >= 0; --k)
        bits = (bits << 8) | value[3 + k];
    double number;
    std::memcpy (&number, &bits, sizeof (number));

    char text[StateXmlFormat::maxNumberLength + 4];
    size_t length = 0;
    text[length++] = '=';
    text[length++] = '"';
    length += StateXmlFormat::formatNumber (number, text + length);
    text[length++] = '"';

    out.writeByte (' ');
    out.write (start, nameLength);
    out.write (text, length);
    in.setPosition ((juce::int64) (position + nameLength + 1 + valueBytes));
    return true;
}

// One node of a tree in the framework's binary form (type, properties in
// order with their values, children), written as single-line XML text.
void writeStreamedTreeText (juce::MemoryInputStream& in, juce::MemoryOutputStream& out)
{
    const auto type = readStreamedString (in);
    out << '<' << type;

    const int numProperties = in.readCompressedInt();
    for (int i = 0; i < numProperties && ! in.isExhausted(); ++i)
    {
        if (writeStreamedNumberProperty (in, out))
            continue;

        const auto name = readStreamedString (in);
        const auto value = juce::var::readFromStream (in);
        out << ' ' << name << "=\"" << attributeText (value) << '"';
    }

    const int numChildren = in.readCompressedInt();
    if (numChildren <= 0)
    {
        out << "/>";
        return;
    }

    out << '>';
    for (int i = 0; i < numChildren && ! in.isExhausted(); ++i)
        writeStreamedTreeText (in, out);
    out << "</" << type << '>';
}

// The single-line text of the XML that StateXmlFormat::treeToXml makes of a
// tree, written straight out: building that XML costs a search through the
// element's attributes for every attribute added, and asking the tree for each
// value by name searches its properties every time. The framework's binary
// form lists each node's properties in order with their values, so reading
// them from it is linear.
void writeTreeText (const juce::ValueTree& tree, juce::MemoryOutputStream& out, juce::MemoryOutputStream& binary)
{
    binary.reset();
    tree.writeToStream (binary);
    juce::MemoryInputStream in (binary.getData(), binary.getDataSize(), false);
    writeStreamedTreeText (in, out);
}
} // namespace

SnapshotTreeText::SnapshotTreeText (juce::ValueTree& treeToFollow)
    : tree (treeToFollow)
{
    tree.addListener (this);
}

SnapshotTreeText::~SnapshotTreeText()
{
    tree.removeListener (this);
}

void SnapshotTreeText::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier&)
{
    // The root's own properties are written anew every time.
    if (changed == tree)
        return;

    // The snapshot the change lies in: the root's child on its way up.
    auto child = changed;
    while (child.getParent().isValid() && child.getParent() != tree)
        child = child.getParent();

    const int index = tree.indexOf (child);
    if (index < 0)
        markAll();
    else if (index < maxMarkedChildren)
        changedChildren[(size_t) index].store (true);
}

void SnapshotTreeText::appendText (juce::MemoryOutputStream& out)
{
    const auto currentGeneration = generation.load();
    if (currentGeneration != cachedGeneration)
    {
        // Everything is written anew; marks set from here on count again.
        for (auto& mark : changedChildren)
            mark.store (false);
        childTexts.clear();
        cachedGeneration = currentGeneration;
    }

    // The root without its children: "<parent .../>" becomes "<parent ...>".
    juce::ValueTree head (tree.getType());
    head.copyPropertiesFrom (tree, nullptr);
    juce::MemoryOutputStream headText;
    writeTreeText (head, headText, binaryScratch);

    const int numChildren = tree.getNumChildren();
    if (numChildren == 0)
    {
        out.write (headText.getData(), headText.getDataSize());
        return;
    }

    out.write (headText.getData(), headText.getDataSize() - 2);
    out << '>';

    childTexts.resize ((size_t) juce::jmin (numChildren, maxMarkedChildren));
    for (int k = 0; k < numChildren; ++k)
    {
        const auto child = tree.getChild (k);
        if (k >= maxMarkedChildren)
        {
            writeTreeText (child, out, binaryScratch);
            continue;
        }

        auto& text = childTexts[(size_t) k];
        // The mark is cleared before the text is taken: a change made while it
        // is written marks the snapshot again.
        if (changedChildren[(size_t) k].exchange (false) || text.empty())
        {
            textScratch.reset();
            writeTreeText (child, textScratch, binaryScratch);
            text.assign (static_cast<const char*> (textScratch.getData()), textScratch.getDataSize());
        }
        out.write (text.data(), text.size());
    }

    out << "</" << tree.getType().toString() << '>';
}
