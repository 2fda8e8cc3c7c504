#include "processor/StateXmlFormat.h"
#include "processor/Utf8Text.h"

#include <cstring>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace StateXmlFormat
{
size_t formatNumber (double value, char* buffer)
{
    // to_chars is locale-independent; a host that switched the C locale
    // would otherwise get decimal commas from printf.
    const auto result = std::to_chars (buffer, buffer + maxNumberLength, value, std::chars_format::fixed, 20);
    if (result.ec == std::errc())
        return (size_t) (result.ptr - buffer);

    static constexpr char zero[] = "0.00000000000000000000";
    std::memcpy (buffer, zero, sizeof (zero) - 1);
    return sizeof (zero) - 1;
}

juce::String formatNumber (double value)
{
    char buffer[maxNumberLength];
    const auto length = formatNumber (value, buffer);
    return juce::String (buffer, length);
}

bool parseNumber (const juce::String& text, double& result)
{
    const std::string s = text.trim().toStdString();
    return parseTrimmedNumber (s, result);
}

bool parseTrimmedNumber (std::string_view s, double& result)
{
    size_t i = 0;
    const size_t n = s.size();
    auto isDigit = [&] (size_t k) { return k < n && s[k] >= '0' && s[k] <= '9'; };

    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;

    int digits = 0;
    while (isDigit (i)) { ++i; ++digits; }
    if (i < n && s[i] == '.')
    {
        ++i;
        while (isDigit (i)) { ++i; ++digits; }
    }
    if (digits == 0)
        return false;

    if (i < n && (s[i] == 'e' || s[i] == 'E'))
    {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        if (! isDigit (i))
            return false;
        while (isDigit (i))
            ++i;
    }
    if (i != n)
        return false;

    const size_t start = s[0] == '+' ? 1 : 0;
    double value = 0.0;
    const auto parsed = std::from_chars (s.data() + start, s.data() + n, value);
    if (parsed.ec != std::errc() || parsed.ptr != s.data() + n || ! std::isfinite (value))
        return false;

    result = value;
    return true;
}

bool readNumber (const juce::var& value, double& result)
{
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
    {
        const double d = (double) value;
        if (! std::isfinite (d))
            return false;
        result = d;
        return true;
    }

    if (value.isString())
        return parseNumber (value.toString(), result);

    return false;
}

int readWholeNumber (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    juce::int64 value = 0;
    constexpr juce::int64 limit = (juce::int64) std::numeric_limits<int>::max() + 1;
    while (*p >= '0' && *p <= '9')
    {
        value = juce::jmin (limit, value * 10 + (juce::int64) (*p - '0'));
        ++p;
    }

    if (negative)
        value = -value;
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(), value);
}

Reference readReference (std::string_view text, size_t ampersand) noexcept
{
    static constexpr std::pair<std::string_view, char> named[] {
        { "amp;", '&' }, { "quot;", '"' }, { "apos;", '\'' }, { "lt;", '<' }, { "gt;", '>' }
    };

    size_t i = ampersand + 1;
    for (const auto& [word, stands] : named)
    {
        if (text.size() - i < word.size())
            continue;

        bool same = true;
        for (size_t k = 0; k < word.size() && same; ++k)
        {
            const char c = text[i + k];
            same = (c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c) == word[k];
        }
        if (same)
            return { word.size() + 1, (juce::uint32) stands };
    }

    if (i >= text.size() || text[i] != '#')
        return {};
    ++i;

    const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex)
        ++i;

    // The framework takes at most 8 hex or 12 decimal digits.
    const size_t maxDigits = hex ? 8 : 12;
    juce::uint64 code = 0;
    size_t digits = 0;

    for (; i < text.size() && text[i] != ';'; ++i, ++digits)
    {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return {};

        if (digits >= maxDigits)
            return {};
        code = code * (hex ? 16u : 10u) + (juce::uint64) digit;
    }

    if (i >= text.size() || digits == 0 || code == 0)
        return {};

    if (code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return { i + 1 - ampersand, 0xfffd, true };

    return { i + 1 - ampersand, (juce::uint32) code };
}

namespace
{
// The bytes the framework's writer puts down for a character of an attribute
// value: letters, digits, the blank and most punctuation as they are, five
// named entities, and every other character (all beyond ASCII among them) as
// a decimal character reference.
size_t writtenBytes (juce::uint32 c) noexcept
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return 1;

    switch (c)
    {
        case ' ': case '.': case ',': case ';': case ':': case '-': case '(': case ')':
        case '_': case '+': case '=': case '?': case '!': case '$': case '#': case '@':
        case '[': case ']': case '/': case '|': case '*': case '%': case '~': case '{':
        case '}': case '\'': case '\\':
            return 1;
        case '&': return 5;
        case '"': return 6;
        case '<': case '>': return 4;
        default: break;
    }

    size_t digits = 1;
    for (auto rest = c / 10; rest != 0; rest /= 10)
        ++digits;
    return digits + 3;
}
} // namespace

bool attributeValueFits (std::string_view value) noexcept
{
    const bool holdsReference = value.find ('&') != std::string_view::npos;
    if (holdsReference && value.size() > maxReferencedValueBytes)
        return false;

    size_t written = 0;
    bool writtenWithReference = false;
    for (size_t i = 0; i < value.size();)
    {
        juce::uint32 c;
        const auto byte = (unsigned char) value[i];
        if (byte == '&')
        {
            const auto reference = readReference (value, i);
            c = reference.character;
            i += juce::jmax ((size_t) 1, reference.length);
        }
        else if (byte < 0x80)
        {
            c = byte;
            ++i;
        }
        else
        {
            // Text here is strict UTF-8 already; a cut sequence counts what it holds.
            const size_t length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : 2;
            c = byte & (0x7fu >> length);
            for (size_t k = 1; k < length && i + k < value.size(); ++k)
                c = (c << 6) | ((unsigned char) value[i + k] & 0x3fu);
            i += length;
        }

        const auto bytes = writtenBytes (c);
        written += bytes;
        writtenWithReference = writtenWithReference || bytes > 1;
    }

    return ! writtenWithReference || written <= maxReferencedValueBytes;
}

namespace
{
// An ASCII byte of an XML name.
bool isAsciiNameByte (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || c == '_' || c == '-' || c == ':' || c == '.';
}

bool isBlankByte (char c) noexcept
{
    return c == ' ' || (c >= 9 && c <= 13);
}

// The distinct names of a document's start tags, up to the limits. An
// ordered set: a name costs at most some log2 (maxDistinctNames) comparisons
// of maxNameBytes, whatever the names. In the standard library's hash table,
// whose hash has no seed and whose bucket count the bound fixes, names that
// share a bucket are found in a second, and each of them then walks them all.
class NameCount
{
public:
    // False once the name is too long or one name too many was seen.
    bool add (std::string_view name)
    {
        if (name.empty())
            return true;
        if (name.size() > maxNameBytes)
            return false;
        names.insert (name);
        return names.size() <= maxDistinctNames;
    }

private:
    std::set<std::string_view> names;
};

// Scans the markup without building anything: every tag, comment and
// section must be closed, tags must balance and nesting stay within
// maxDepth, no processing instruction may follow the root's start, no
// attribute name may start with "base64:", and the names stay within
// maxDistinctNames and maxNameBytes. The framework's parser is lenient about
// a document cut off inside its first tag, and a state cut short must never
// be read as a shorter state. `replacedReferences` tells whether a reference
// to no character needs replacing before the framework's parser sees it.
bool markupIsAcceptable (const std::string& s, int maxDepth, bool& replacedReferences)
{
    const size_t n = s.size();
    int depth = 0;
    bool rootOpened = false;

    // The framework's parser loops for ever on a processing instruction
    // followed by text inside an element. Where it and the scan below part
    // ways on where a tag ends (junk after an attribute value), one inside
    // what the scan takes for a quoted value reaches the parser as content:
    // none may come anywhere after the first start tag.
    for (size_t i = 0; i + 1 < n; ++i)
    {
        if (s[i] == '<' && s[i + 1] != '?' && s[i + 1] != '!')
        {
            if (s.find ("<?", i) != std::string::npos)
                return false;
            break;
        }
    }

    // Any other name the framework's parser reads up to the next ';' and,
    // in content, parses again as markup when it starts with '<': that second
    // parse runs past the end of its text. A state writes no such name.
    replacedReferences = false;
    for (auto i = s.find ('&'); i != std::string::npos; i = s.find ('&', i + 1))
    {
        const auto reference = readReference (s, i);
        if (reference.length == 0)
            return false;
        replacedReferences = replacedReferences || reference.replaced;
    }

    NameCount names;

    // Position after the terminator, or npos when it never comes.
    auto skipPast = [&] (size_t from, const char* terminator) -> size_t {
        const auto pos = s.find (terminator, from);
        return pos == std::string::npos ? std::string::npos : pos + std::char_traits<char>::length (terminator);
    };

    for (size_t i = 0; i < n;)
    {
        if (s[i] != '<')
        {
            ++i;
            continue;
        }

        size_t next;
        if (s.compare (i, 4, "<!--") == 0)
            next = skipPast (i + 4, "-->");
        else if (s.compare (i, 9, "<![CDATA[") == 0)
            next = skipPast (i + 9, "]]>");
        else if (i + 1 < n && s[i + 1] == '!')
            return false; // DOCTYPE, ENTITY and the like: never in a state
        else if (i + 1 < n && s[i + 1] == '?')
        {
            // Only the declaration before the root: inside an element the
            // framework's parser loops for ever on a processing instruction
            // followed by text.
            if (rootOpened)
                return false;
            next = skipPast (i + 2, "?>");
        }
        else if (i + 1 < n && s[i + 1] == '/')
        {
            if (--depth < 0)
                return false;
            next = skipPast (i + 2, ">");
        }
        else
        {
            // A start tag, read as the framework's parser reads one: a name
            // (after blanks, which it allows), then attributes of a name, '='
            // and a quoted value, blanks between, up to "/>" or ">". Anything
            // else is refused: where the parser meets it, it gives up on the
            // tag but reads on, and what it then takes for markup or for a
            // quoted value is no longer what this scan checked. Names are the
            // ASCII ones it knows; others it reads by the process's locale.
            size_t j = i + 1;
            auto skipBlanks = [&] { while (j < n && isBlankByte (s[j])) ++j; };
            auto readName = [&] (bool attribute) {
                const size_t start = j;
                while (j < n && isAsciiNameByte (s[j]))
                    ++j;
                const auto name = std::string_view (s).substr (start, j - start);
                // The framework's property sets decode an attribute named
                // "base64:..." into a block of whatever size its value names,
                // negative ones included. A state never holds one.
                return ! name.empty() && (j >= n || (unsigned char) s[j] < 0x80)
                       && ! (attribute && name.substr (0, 7) == "base64:") && names.add (name);
            };

            skipBlanks();
            if (! readName (false))
                return false;

            bool selfClosing = false;
            for (;;)
            {
                skipBlanks();
                if (j >= n)
                    return false;
                if (s[j] == '>')
                    break;
                if (s[j] == '/')
                {
                    if (j + 1 >= n || s[j + 1] != '>')
                        return false;
                    selfClosing = true;
                    ++j;
                    break;
                }

                if (! readName (true))
                    return false;
                skipBlanks();
                if (j >= n || s[j] != '=')
                    return false;
                ++j;
                skipBlanks();
                if (j >= n || (s[j] != '"' && s[j] != '\''))
                    return false;

                const auto valueEnd = s.find (s[j], j + 1);
                if (valueEnd == std::string::npos)
                    return false;
                if (! attributeValueFits (std::string_view (s).substr (j + 1, valueEnd - j - 1)))
                    return false;
                j = valueEnd + 1;
            }

            rootOpened = true;
            if (! selfClosing && ++depth > maxDepth)
                return false;
            next = j + 1;
        }

        if (next == std::string::npos)
            return false;
        i = next;
    }

    return depth == 0;
}

bool isBlankText (const juce::XmlElement& child)
{
    return child.isTextElement() && ! child.getText().containsNonWhitespaceChars();
}

// Text as the framework's parser makes it from ordinary content, so that
// what a writer makes of it reads back the same: a CDATA section or a
// reference keeps a carriage return, which the writer puts down raw and the
// parser then reads as a line feed, and an empty or blank section, which the
// parser drops when it reads it back as ordinary text.
void normaliseText (juce::XmlElement& element)
{
    bool holdsBlankText = false;
    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (! child->isTextElement())
            normaliseText (*child);
        else if (isBlankText (*child))
            holdsBlankText = true;
        else if (child->getText().containsChar ('\r'))
            child->setText (child->getText().replace ("\r\n", "\n").replaceCharacter ('\r', '\n'));
    }

    // Blank sections may stand between each pair of many elements: they go
    // in one pass over the list, not one walk along it each.
    if (holdsBlankText)
    {
        auto children = takeChildren (element);
        children.erase (std::remove_if (children.begin(), children.end(), [] (const auto& child) { return isBlankText (*child); }),
                        children.end());
        appendChildren (element, std::move (children));
    }
}

// The framework's one-line writer indents an element that follows text and
// then writes a null line break inside it: a settings value or a state must
// never hold text and elements side by side, so such a document is refused.
bool mixesTextAndElements (const juce::XmlElement& element)
{
    bool holdsText = false, holdsElements = false;
    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (child->isTextElement())
        {
            holdsText = true;
            continue;
        }

        holdsElements = true;
        if (mixesTextAndElements (*child))
            return true;
    }
    return holdsText && holdsElements;
}

std::unique_ptr<juce::XmlElement> checkedContent (std::unique_ptr<juce::XmlElement> element)
{
    if (element == nullptr)
        return {};

    normaliseText (*element);
    if (mixesTextAndElements (*element))
        return {};
    return element;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseDocument (const juce::String& text, int maxDepth)
{
    if (text.isEmpty())
        return {};

    // Text read from a file or the clipboard may hold bytes that are not
    // UTF-8; the framework's parser steps past the end of such text.
    const char* raw = text.toRawUTF8();
    if (! Utf8Text::isStrict (raw))
        return {};

    const auto s = text.toStdString();
    bool replacedReferences = false;
    if (! markupIsAcceptable (s, maxDepth, replacedReferences))
        return {};

    if (! replacedReferences)
        return checkedContent (juce::parseXML (text));

    // The framework would make the bytes such a reference stands for, which
    // are no text: every later write of the string would carry them on.
    std::string rewritten;
    rewritten.reserve (s.size());
    size_t copied = 0;
    for (auto i = s.find ('&'); i != std::string::npos; i = s.find ('&', i + 1))
    {
        const auto reference = readReference (s, i);
        if (! reference.replaced)
            continue;

        rewritten.append (s, copied, i - copied);
        rewritten += "&#65533;";
        copied = i + reference.length;
    }
    rewritten.append (s, copied, std::string::npos);

    return checkedContent (juce::parseXML (juce::String::fromUTF8 (rewritten.data(), (int) rewritten.size())));
}

namespace
{
// The parent's children, with room for `more` after them. The whole vector
// is allocated before the first child leaves the list: a failed allocation
// leaves them all where they were, and nothing allocates once one has left.
std::vector<std::unique_ptr<juce::XmlElement>> takeChildrenWithRoom (juce::XmlElement& parent, size_t more)
{
    std::vector<std::unique_ptr<juce::XmlElement>> children;
    children.reserve ((size_t) parent.getNumChildElements() + more);

    // The first child is found at once.
    while (auto* first = parent.getFirstChildElement())
    {
        parent.removeChildElement (first, false);
        children.emplace_back (first);
    }
    return children;
}
} // namespace

std::vector<std::unique_ptr<juce::XmlElement>> takeChildren (juce::XmlElement& parent)
{
    return takeChildrenWithRoom (parent, 0);
}

void appendChildren (juce::XmlElement& parent, std::vector<std::unique_ptr<juce::XmlElement>> children)
{
    if (parent.getFirstChildElement() != nullptr)
    {
        // Within the room taken beforehand: the insert moves, never allocates.
        auto all = takeChildrenWithRoom (parent, children.size());
        all.insert (all.end(), std::make_move_iterator (children.begin()), std::make_move_iterator (children.end()));
        children = std::move (all);
    }

    // Put before the first, which takes no walk: the last goes first.
    for (auto child = children.rbegin(); child != children.rend(); ++child)
        parent.prependChildElement (child->release());
}

std::unique_ptr<juce::XmlElement> treeToXml (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return {};

    auto element = std::make_unique<juce::XmlElement> (tree.getType());

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto& value = tree.getProperty (name);

        if (value.isInt() || value.isInt64() || value.isBool())
            element->setAttribute (name, juce::String ((juce::int64) value));
        else if (value.isDouble())
            element->setAttribute (name, formatNumber ((double) value));
        else
            element->setAttribute (name, value.toString());
    }

    std::vector<std::unique_ptr<juce::XmlElement>> children;
    children.reserve ((size_t) tree.getNumChildren());
    for (const auto& child : tree)
        if (auto childXml = treeToXml (child))
            children.push_back (std::move (childXml));
    appendChildren (*element, std::move (children));

    return element;
}

juce::String toSingleLineText (const juce::XmlElement& element)
{
    return element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

void writeHostBlock (const juce::XmlElement& element, juce::MemoryBlock& destination)
{
    const auto text = toSingleLineText (element);
    const auto numBytes = text.getNumBytesAsUTF8();

    destination.reset();
    juce::MemoryOutputStream out (destination, false);
    out.writeInt ((int) hostBlockMagic);
    out.writeInt ((int) numBytes);
    out.write (text.toRawUTF8(), numBytes);
    out.writeByte (0);
}

std::string_view hostBlockText (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 9)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != hostBlockMagic)
        return {};

    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return {};

    const auto numBytes = (size_t) juce::jmin ((juce::int64) length, (juce::int64) sizeInBytes - 8);
    const char* text = bytes + 8;

    // The text ends at the first zero byte.
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, numBytes));
    return { text, zero != nullptr ? (size_t) (zero - text) : numBytes };
}

juce::String whyBlockTextGivesNoBlock (const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    std::string_view text (bytes != nullptr ? bytes : "", bytes != nullptr ? size : 0);
    text = text.substr (0, text.find ('\0'));

    // As the framework decodes it: the digits before the dot are its length,
    // and the characters after it from '+' to 'z' are the bytes, as many as
    // they hold.
    const auto dot = text.find ('.');
    if (dot == std::string_view::npos || dot == 0)
        return "it has no length";

    const auto length = text.substr (0, dot);
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
    if (! std::all_of (length.begin(), length.end(), isDigit))
        return length[0] == '-' && length.size() > 1 && std::all_of (length.begin() + 1, length.end(), isDigit)
                   ? "its length is negative"
                   : "its length is not a number";

    const auto characters = std::count_if (text.begin() + (std::ptrdiff_t) dot + 1, text.end(),
                                           [] (char c) { return c >= '+' && c <= 'z'; });
    if (characters * 6 / 8 == 0)
        return "its data is missing";
    return {};
}

std::unique_ptr<juce::XmlElement> parseHostBlockText (std::string_view text)
{
    if (text.empty())
        return {};

    const auto decoded = Utf8Text::read (text);
    return decoded ? parseDocument (*decoded) : nullptr;
}

std::unique_ptr<juce::XmlElement> readHostBlock (const void* data, int sizeInBytes)
{
    return parseHostBlockText (hostBlockText (data, sizeInBytes));
}
} // namespace StateXmlFormat
