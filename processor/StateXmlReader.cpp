#include "processor/StateXmlReader.h"
#include "processor/QelParamBase.h"
#include "processor/StateXmlFormat.h"
#include "processor/Utf8Text.h"

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <unordered_map>

namespace StateXmlReader
{
namespace
{
// The state's element, its 12 other attributes, the parameters, the snapshot
// tree and its slots: a written state stays far within the names allowed.
static_assert (1 + 12 + ParameterTables::numParameters + 1 + QelParamBase::numSnapshotSlots
               <= StateXmlFormat::maxDistinctNames / 2);

constexpr float missing = std::numeric_limits<float>::quiet_NaN();

ParameterValues allMissing()
{
    ParameterValues values;
    values.fill (missing);
    return values;
}

// A number read from an attribute value, held to 0..1, or NaN when the text is
// not a number.
float proportionOf (const juce::String& text)
{
    double value = 0.0;
    return StateXmlFormat::parseNumber (text, value) ? (float) juce::jlimit (0.0, 1.0, value) : missing;
}

float proportionOf (std::string_view utf8)
{
    // Printable ASCII holds no blank for the trim to take off; anything else
    // takes the same road as a framework string does.
    for (const char c : utf8)
        if ((unsigned char) c < 0x21 || (unsigned char) c > 0x7e)
            return proportionOf (juce::String::fromUTF8 (utf8.data(), (int) utf8.size()));

    double value = 0.0;
    return StateXmlFormat::parseTrimmedNumber (utf8, value) ? (float) juce::jlimit (0.0, 1.0, value) : missing;
}

int namedIndex (std::string_view name)
{
    for (size_t k = 0; k < StateContent::namedAttributes.size(); ++k)
        if (name == StateContent::namedAttributes[k])
            return (int) k;
    return -1;
}

// Table index by ID without making a framework string. The state writes the
// IDs in table order, so the entry after the last one found is tried first.
class ParameterNames
{
public:
    static const ParameterNames& get()
    {
        static const ParameterNames names;
        return names;
    }

    int find (std::string_view name, int previous) const
    {
        const int next = previous + 1;
        if (next >= 0 && next < ParameterTables::numParameters && ids[(size_t) next] == name)
            return next;

        const auto it = indexById.find (name);
        return it == indexById.end() ? -1 : it->second;
    }

private:
    ParameterNames()
    {
        const auto& table = ParameterTables::shared();
        for (int i = 0; i < ParameterTables::numParameters; ++i)
            ids[(size_t) i] = table.ids[i].toStdString();

        // The first of equal IDs, as the table's own lookup.
        for (int i = 0; i < ParameterTables::numParameters; ++i)
            indexById.emplace (ids[(size_t) i], i);
    }

    std::array<std::string, ParameterTables::numParameters> ids;
    // Holds the table's IDs alone, and a text's names are only looked up in
    // it: whatever the name, its bucket holds the few IDs that share it.
    std::unordered_map<std::string_view, int> indexById;
};

//==============================================================================
// The distinct names of the text, counted as StateXmlFormat::parseDocument
// counts them (in an ordered set, for the same reason), so that this reading
// declines what that one refuses. Parameter IDs, nearly all of a state's
// names, are counted by table index.
class DistinctNames
{
public:
    bool add (std::string_view name, int parameterIndex)
    {
        if (parameterIndex >= 0)
        {
            if (! seenParameter[(size_t) parameterIndex])
            {
                seenParameter[(size_t) parameterIndex] = true;
                ++count;
            }
        }
        else if (others.insert (name).second)
        {
            ++count;
        }

        return count <= StateXmlFormat::maxDistinctNames;
    }

private:
    std::array<bool, ParameterTables::numParameters> seenParameter {};
    std::set<std::string_view> others;
    size_t count = 0;
};

//==============================================================================
// Where the values of an element go, by its depth: 0 the state element, 1 its
// children (the first is the snapshot tree), 2 the snapshot tree's children.
class ContentBuilder
{
public:
    explicit ContentBuilder (StateContent& c) : content (c)
    {
        content.tagName = {};
        for (auto& n : content.named)
            n.reset();
        content.parameters = allMissing();
        content.slots.clear();
    }

    // False when the text names too many.
    bool startElement (int depth, std::string_view name)
    {
        target = Target::none;
        previousIndex = -1;

        if (! names.add (name, ParameterNames::get().find (name, -1)))
            return false;

        if (depth == 0)
        {
            content.tagName = juce::String::fromUTF8 (name.data(), (int) name.size());
            target = Target::state;
            seen.fill (false);
        }
        else if (depth == 1)
        {
            ++rootChildren;
        }
        else if (depth == 2 && rootChildren == 1 && content.slots.size() < (size_t) QelParamBase::numSnapshotSlots)
        {
            content.slots.push_back (allMissing());
            target = Target::slot;
            seen.fill (false);
        }
        return true;
    }

    // False when the attribute needs the framework's reading.
    bool attribute (std::string_view name, std::string_view value)
    {
        // Refused by the framework parser's guard, wherever it is.
        if (name.substr (0, 7) == "base64:")
            return false;

        const int index = ParameterNames::get().find (name, previousIndex);
        if (! names.add (name, index))
            return false;

        if (target == Target::none)
            return true;

        if (index >= 0)
        {
            previousIndex = index;

            // The first attribute of an ID decides, readable or not.
            if (! seen[(size_t) index])
            {
                seen[(size_t) index] = true;
                auto& values = target == Target::slot ? content.slots.back() : content.parameters;
                values[(size_t) index] = proportionOf (value);
            }
            return true;
        }

        if (target == Target::state)
            if (const int k = namedIndex (name); k >= 0 && ! content.named[(size_t) k].has_value())
                content.named[(size_t) k] = juce::String::fromUTF8 (value.data(), (int) value.size());
        return true;
    }

private:
    enum class Target { none, state, slot };

    StateContent& content;
    DistinctNames names;
    std::array<bool, ParameterTables::numParameters> seen {};
    Target target = Target::none;
    int rootChildren = 0;
    int previousIndex = -1;
};

//==============================================================================
bool isNameChar (unsigned char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || c == '_' || c == '-' || c == ':' || c == '.';
}

bool isBlank (unsigned char c) noexcept
{
    return c == ' ' || (c >= 9 && c <= 13);
}

void appendUtf8 (std::string& out, juce::uint32 code)
{
    if (code < 0x80)
    {
        out += (char) code;
    }
    else if (code < 0x800)
    {
        out += (char) (0xc0 | (code >> 6));
        out += (char) (0x80 | (code & 0x3f));
    }
    else if (code < 0x10000)
    {
        out += (char) (0xe0 | (code >> 12));
        out += (char) (0x80 | ((code >> 6) & 0x3f));
        out += (char) (0x80 | (code & 0x3f));
    }
    else
    {
        out += (char) (0xf0 | (code >> 18));
        out += (char) (0x80 | ((code >> 12) & 0x3f));
        out += (char) (0x80 | ((code >> 6) & 0x3f));
        out += (char) (0x80 | (code & 0x3f));
    }
}

class TextParser
{
public:
    explicit TextParser (std::string_view t) : text (t) {}

    bool parse (ContentBuilder& builder)
    {
        skipBlanks();
        if (! startTag (builder))
            return false;

        while (depth > 0)
        {
            if (! skipDroppedContent())
                return false;
            if (pos + 1 >= text.size() || text[pos] != '<')
                return false; // text content, or the end before the end tags

            if (text[pos + 1] == '/')
            {
                if (! endTag())
                    return false;
            }
            else if (! startTag (builder))
            {
                return false;
            }
        }

        skipBlanks();
        return pos == text.size();
    }

private:
    // As deep as the guarded parse goes.
    static constexpr int maxDepth = 32;

    std::string_view text;
    size_t pos = 0;
    int depth = 0;
    std::array<std::string_view, maxDepth> openNames;
    std::string decoded;

    void skipBlanks() noexcept
    {
        while (pos < text.size() && isBlank ((unsigned char) text[pos]))
            ++pos;
    }

    // Between elements, what the guarded parse drops: blanks, blank character
    // references, comments and CDATA sections holding only blanks. False at
    // anything else that is not markup, and at a comment or section holding
    // an '&' (which that parse refuses unless it is a reference).
    bool skipDroppedContent()
    {
        auto skipSection = [this] (std::string_view opening, std::string_view closing, bool onlyBlanks) {
            const auto end = text.find (closing, pos + opening.size());
            if (end == std::string_view::npos)
                return false;
            const auto inside = text.substr (pos + opening.size(), end - pos - opening.size());
            for (const char c : inside)
                if (c == '&' || (onlyBlanks && ! isBlank ((unsigned char) c)))
                    return false;
            pos = end + closing.size();
            return true;
        };

        for (;;)
        {
            skipBlanks();
            const auto rest = text.substr (pos);
            if (rest.substr (0, 4) == "<!--")
            {
                if (! skipSection ("<!--", "-->", false))
                    return false;
            }
            else if (rest.substr (0, 9) == "<![CDATA[")
            {
                if (! skipSection ("<![CDATA[", "]]>", true))
                    return false;
            }
            else if (! rest.empty() && rest[0] == '&')
            {
                const auto reference = StateXmlFormat::readReference (text, pos);
                if (reference.length == 0 || reference.character > 0x7f || ! isBlank ((unsigned char) reference.character))
                    return false;
                pos += reference.length;
            }
            else
            {
                return true;
            }
        }
    }

    // A name of ASCII name characters; a byte beyond ASCII right after it
    // could continue it for the framework, so that is refused.
    bool readName (std::string_view& name) noexcept
    {
        const size_t start = pos;
        while (pos < text.size() && isNameChar ((unsigned char) text[pos]))
            ++pos;

        if (pos == start || pos - start > StateXmlFormat::maxNameBytes
            || (pos < text.size() && (unsigned char) text[pos] >= 0x80))
            return false;

        name = text.substr (start, pos - start);
        return true;
    }

    // At '<' followed by a name: the tag with its attributes.
    bool startTag (ContentBuilder& builder)
    {
        if (pos >= text.size() || text[pos] != '<')
            return false;
        ++pos;

        std::string_view name;
        if (! readName (name))
            return false;

        if (! builder.startElement (depth, name))
            return false;

        for (;;)
        {
            skipBlanks();
            if (pos >= text.size())
                return false;

            const char c = text[pos];
            if (c == '/')
            {
                if (pos + 1 >= text.size() || text[pos + 1] != '>')
                    return false;
                pos += 2;
                return true;
            }

            // Only an element that opens counts towards the depth, as the
            // guarded parse counts it.
            if (c == '>')
            {
                if (depth >= maxDepth)
                    return false;
                ++pos;
                openNames[(size_t) depth++] = name;
                return true;
            }

            std::string_view attributeName, value;
            if (! readName (attributeName))
                return false;

            skipBlanks();
            if (pos >= text.size() || text[pos] != '=')
                return false;
            ++pos;
            skipBlanks();

            if (! readValue (value) || ! builder.attribute (attributeName, value))
                return false;
        }
    }

    // At "</": the end tag of the innermost open element, by its own name.
    bool endTag()
    {
        pos += 2;
        std::string_view name;
        if (! readName (name) || name != openNames[(size_t) depth - 1])
            return false;

        skipBlanks();
        if (pos >= text.size() || text[pos] != '>')
            return false;

        ++pos;
        --depth;
        return true;
    }

    // A quoted value, its entities replaced. Points into the text when it has
    // none, otherwise into `decoded`.
    bool readValue (std::string_view& value)
    {
        if (pos >= text.size() || (text[pos] != '"' && text[pos] != '\''))
            return false;

        const char quote = text[pos++];
        const size_t start = pos;
        const auto end = text.find (quote, start);
        if (end == std::string_view::npos)
            return false;

        const auto raw = text.substr (start, end - start);
        pos = end + 1;

        // The guarded parse decides on a value its parser would be slow to read.
        if (! StateXmlFormat::attributeValueFits (raw))
            return false;

        if (raw.find ('&') == std::string_view::npos)
        {
            value = raw;
            return true;
        }

        decoded.clear();
        for (size_t i = 0; i < raw.size();)
        {
            if (raw[i] != '&')
            {
                decoded += raw[i++];
                continue;
            }

            if (! readEntity (raw, i))
                return false;
        }

        value = decoded;
        return true;
    }

    // At '&' in a value: only what the framework expands by itself.
    bool readEntity (std::string_view raw, size_t& i)
    {
        const auto reference = StateXmlFormat::readReference (raw, i);
        if (reference.length == 0)
            return false;

        i += reference.length;
        appendUtf8 (decoded, reference.character);
        return true;
    }
};
} // namespace

//==============================================================================
const juce::String* StateContent::attribute (const char* name) const
{
    const int k = namedIndex (name);
    return k >= 0 && named[(size_t) k].has_value() ? &*named[(size_t) k] : nullptr;
}

void readElement (const juce::XmlElement& element, StateContent& content)
{
    content.tagName = element.getTagName();

    for (size_t k = 0; k < StateContent::namedAttributes.size(); ++k)
    {
        const auto* name = StateContent::namedAttributes[k];
        content.named[k].reset();
        if (element.hasAttribute (name))
            content.named[k] = element.getStringAttribute (name);
    }

    // The attributes in one pass through a property set, the first of each ID
    // counting.
    content.parameters = allMissing();
    {
        juce::NamedValueSet all;
        all.setFromXmlAttributes (element);
        const auto& table = ParameterTables::shared();
        std::array<bool, ParameterTables::numParameters> seen {};

        for (int k = 0; k < all.size(); ++k)
        {
            const int index = table.indexOf (all.getName (k).toString());
            if (index >= 0 && ! seen[(size_t) index])
            {
                seen[(size_t) index] = true;
                content.parameters[(size_t) index] = proportionOf (all.getValueAt (k).toString());
            }
        }
    }

    content.slots.clear();
    if (const auto* first = element.getFirstChildElement())
        readSnapshotElement (*first, content.slots);
}

void readSnapshotElement (const juce::XmlElement& element, std::vector<ParameterValues>& slots)
{
    slots.clear();
    if (element.isTextElement())
        return;

    const auto& table = ParameterTables::shared();

    for (auto* child : element.getChildIterator())
    {
        if (slots.size() >= (size_t) QelParamBase::numSnapshotSlots)
            break;
        if (child->isTextElement())
            continue;

        // Only the child's own attributes matter; anything nested in it is
        // dropped. The first property of a name decides, readable or not.
        juce::NamedValueSet properties;
        properties.setFromXmlAttributes (*child);

        auto& values = slots.emplace_back (allMissing());
        std::array<bool, ParameterTables::numParameters> seen {};
        for (int p = 0; p < properties.size(); ++p)
        {
            const int index = table.indexOf (properties.getName (p).toString());
            if (index < 0 || seen[(size_t) index])
                continue;

            seen[(size_t) index] = true;
            double value = 0.0;
            if (StateXmlFormat::readNumber (properties.getValueAt (p), value))
                values[(size_t) index] = (float) juce::jlimit (0.0, 1.0, value);
        }
    }
}

bool readText (std::string_view text, StateContent& content)
{
    if (! Utf8Text::isStrict (text))
        return false;

    // What the guarded parse refuses is declined here too: no processing
    // instruction anywhere after the first start tag (not even where a quoted
    // value would hold it).
    for (size_t i = 0; i + 1 < text.size(); ++i)
    {
        if (text[i] == '<' && text[i + 1] != '?' && text[i + 1] != '!')
        {
            if (text.find ("<?", i) != std::string_view::npos)
                return false;
            break;
        }
    }

    ContentBuilder builder (content);
    return TextParser (text).parse (builder);
}
} // namespace StateXmlReader
