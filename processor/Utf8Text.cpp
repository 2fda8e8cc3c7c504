/*
 * Decides whether bytes are strict UTF-8 and turns them into strings. One decoder judges a single
 * sequence; the whole-text check and the repair both step through their input by the length it
 * returns, so they agree on what is valid. Reading refuses bad input outright, while repairing
 * keeps the good parts. Nothing is shared between calls.
 */
#include "processor/Utf8Text.h"

#include <cstring>
#include <limits>
#include <string>

namespace Utf8Text
{
namespace
{
// The length of the strict UTF-8 sequence starting at s[i] (a byte beyond
// ASCII), or 0 when none starts there.
size_t sequenceLength (const unsigned char* s, size_t n, size_t i) noexcept
{
    const unsigned char c = s[i];
    size_t extra;
    juce::uint32 code, minimum;
    if (c >= 0xc2 && c <= 0xdf)      { extra = 1; code = c & 0x1fu; minimum = 0x80; }
    else if (c >= 0xe0 && c <= 0xef) { extra = 2; code = c & 0x0fu; minimum = 0x800; }
    else if (c >= 0xf0 && c <= 0xf4) { extra = 3; code = c & 0x07u; minimum = 0x10000; }
    else return 0;

    // The caller keeps i below n, so the subtraction cannot wrap; this bound keeps the reads of
    // s[i + k] inside the text.
    if (n - i - 1 < extra)
        return 0;

    // Each continuation byte adds six bits: e2 82 ac gives 0x2, then 0x82, then 0x20ac.
    for (size_t k = 1; k <= extra; ++k)
    {
        const unsigned char d = s[i + k];
        if ((d & 0xc0) != 0x80)
            return 0;
        code = (code << 6) | (d & 0x3fu);
    }

    // The lead byte alone cannot rule these out: e0 80 80 decodes to 0, below 0x800; ed a0 80 to
    // 0xd800; f4 90 80 80 to 0x110000.
    if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return 0;
    return extra + 1;
}
} // namespace

bool isStrict (std::string_view text) noexcept
{
    const auto* s = reinterpret_cast<const unsigned char*> (text.data());
    const size_t n = text.size();
    size_t i = 0;

    while (i < n)
    {
        // Eight ASCII bytes at a time.
        if (i + 8 <= n)
        {
            juce::uint64 word;
            std::memcpy (&word, s + i, 8);
            if ((word & 0x8080808080808080ull) == 0)
            {
                i += 8;
                continue;
            }
        }

        if (s[i] < 0x80)
        {
            ++i;
            continue;
        }

        const auto length = sequenceLength (s, n, i);
        if (length == 0)
            return false;
        i += length;
    }

    return true;
}

bool isText (const juce::String& text) noexcept
{
    // The raw bytes as stored: the framework's own reading of them would
    // already have decoded the damage into some other character.
    const char* raw = text.toRawUTF8();
    return isStrict (std::string_view (raw, std::strlen (raw)));
}

juce::String repaired (const juce::String& text)
{
    if (isText (text))
        return text;

    const char* raw = text.toRawUTF8();
    const auto* s = reinterpret_cast<const unsigned char*> (raw);
    const size_t n = std::strlen (raw);
    std::string out;
    out.reserve (n + 16);

    for (size_t i = 0; i < n;)
    {
        const size_t length = s[i] < 0x80 ? 1 : sequenceLength (s, n, i);
        if (length == 0)
        {
            // Only one byte is skipped, so the next is judged afresh: e2 82 41 becomes two U+FFFD
            // and then "A".
            out += "\xef\xbf\xbd";
            ++i;
            continue;
        }

        out.append (raw + i, length);
        i += length;
    }

    return juce::String::fromUTF8 (out.data(), (int) out.size());
}

std::optional<juce::String> read (std::string_view bytes, ByteOrderMark mark)
{
    // The size must fit the int cast below. Zero bytes need their own test, since isStrict accepts
    // them as ASCII.
    if (bytes.size() > (size_t) std::numeric_limits<int>::max()
        || bytes.find ('\0') != std::string_view::npos
        || ! isStrict (bytes))
        return std::nullopt;

    if (mark == ByteOrderMark::drop && bytes.substr (0, 3) == "\xef\xbb\xbf")
        bytes.remove_prefix (3);

    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

std::optional<juce::String> read (const void* data, size_t size, ByteOrderMark mark)
{
    // Empty input is valid empty text, not a failure, and data is not looked at.
    if (size == 0)
        return juce::String();
    return read (std::string_view (static_cast<const char*> (data), size), mark);
}
} // namespace Utf8Text
