/*
 * Converts colours to hexadecimal text and back, with ARGB packed into one 32-bit number.
 */
#include "gui/shell/ColourText.h"

namespace qelutils
{
juce::String colourToText (juce::Colour colour)
{
    return juce::String::toHexString ((int) colour.getARGB());
}

juce::Colour colourFromText (const juce::String& text)
{
    return juce::Colour ((juce::uint32) ("0x" + text).getHexValue32());
}
} // namespace qelutils
