#pragma once

#include <juce_graphics/juce_graphics.h>

// Colours as stored in the settings file and the state: ARGB hexadecimal
// text, lower case, without prefix or leading zeros ("ff59bed2").
namespace qelutils
{
// Writes String::toHexString ((int) argb), never Colour::toString (which pads).
juce::String colourToText (juce::Colour colour);

// Reads ("0x" + text).getHexValue32(): characters that are not hexadecimal
// digits are skipped, so any text reads without failing ("0xff59bed2" reads
// as "ff59bed2", "202020" as 0x00202020, fully transparent).
juce::Colour colourFromText (const juce::String& text);
} // namespace qelutils
