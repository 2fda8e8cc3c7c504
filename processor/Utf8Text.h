#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string_view>

// The one way outside bytes become text. The framework's own check lets
// overlong forms and surrogates through, and its strings then re-encode such
// text shorter than it is stored: copying it writes past the copy's end.
namespace Utf8Text
{
// UTF-8 as the standard defines it: no overlong forms, no surrogates, nothing
// beyond U+10FFFF, no sequence cut short.
bool isStrict (std::string_view text) noexcept;

enum class ByteOrderMark { keep, drop };

// The text the bytes hold, or nothing when they are not strict UTF-8 or hold
// a zero byte (no text this program reads has one).
std::optional<juce::String> read (const void* data, size_t size, ByteOrderMark mark = ByteOrderMark::keep);
std::optional<juce::String> read (std::string_view bytes, ByteOrderMark mark = ByteOrderMark::keep);
} // namespace Utf8Text
