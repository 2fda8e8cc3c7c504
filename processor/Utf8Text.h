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

// True when the string's bytes are strict UTF-8. A juce::String made from a
// file or folder name keeps whatever bytes the name has; only such text comes
// back from the XML the plug-in writes as it went in.
bool isText (const juce::String& text) noexcept;

// The string with every byte that does not begin a strict UTF-8 sequence (and
// the sequence it would begin) replaced by U+FFFD; the string itself when it
// is text. For showing or keeping a name that cannot be carried as it is.
juce::String repaired (const juce::String& text);

enum class ByteOrderMark { keep, drop };

// The text the bytes hold, or nothing when they are not strict UTF-8 or hold
// a zero byte (no text this program reads has one).
std::optional<juce::String> read (const void* data, size_t size, ByteOrderMark mark = ByteOrderMark::keep);
std::optional<juce::String> read (std::string_view bytes, ByteOrderMark mark = ByteOrderMark::keep);
} // namespace Utf8Text
