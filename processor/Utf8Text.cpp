#include "processor/Utf8Text.h"

#include <cstring>
#include <limits>

namespace Utf8Text
{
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

        const unsigned char c = s[i];
        if (c < 0x80)
        {
            ++i;
            continue;
        }

        size_t extra;
        juce::uint32 code, minimum;
        if (c >= 0xc2 && c <= 0xdf)      { extra = 1; code = c & 0x1fu; minimum = 0x80; }
        else if (c >= 0xe0 && c <= 0xef) { extra = 2; code = c & 0x0fu; minimum = 0x800; }
        else if (c >= 0xf0 && c <= 0xf4) { extra = 3; code = c & 0x07u; minimum = 0x10000; }
        else return false;

        if (n - i - 1 < extra)
            return false;

        for (size_t k = 1; k <= extra; ++k)
        {
            const unsigned char d = s[i + k];
            if ((d & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (d & 0x3fu);
        }

        if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += extra + 1;
    }

    return true;
}

std::optional<juce::String> read (std::string_view bytes, ByteOrderMark mark)
{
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
    if (size == 0)
        return juce::String();
    return read (std::string_view (static_cast<const char*> (data), size), mark);
}
} // namespace Utf8Text
