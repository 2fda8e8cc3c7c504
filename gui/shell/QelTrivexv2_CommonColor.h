#pragma once

#include <juce_graphics/juce_graphics.h>
#include <array>

// The palette every panel (and the editor) carries: 13 ARGB colours. Entry 6
// is the section colour, the one the user picks for a section with its colour
// button and that owners hand down to their child panels. A plain class
// without virtual operations.
class QelTrivexv2_CommonColor
{
public:
    static constexpr int numPaletteColours = 13;
    static constexpr int sectionColourIndex = 6;

    QelTrivexv2_CommonColor() { setDefaultPalette(); }

    // Entry by entry: 0xff909090, 0xff2a2a2a, 0xff101010, 0xff131313,
    // 0xff1c1c1c, 0x30ffffff, 0xff59bed2, 0xff121212, 0xff707070, 0xff282828,
    // 0x50eb6ea0, 0xff1b1b1b, 0xffb5b5b5.
    void setDefaultPalette()
    {
        static constexpr juce::uint32 defaults[numPaletteColours] = {
            0xff909090, 0xff2a2a2a, 0xff101010, 0xff131313, 0xff1c1c1c, 0x30ffffff, 0xff59bed2,
            0xff121212, 0xff707070, 0xff282828, 0x50eb6ea0, 0xff1b1b1b, 0xffb5b5b5
        };
        for (int i = 0; i < numPaletteColours; ++i)
            panelColours[(size_t) i] = juce::Colour (defaults[i]);
    }

    std::array<juce::Colour, numPaletteColours> panelColours;
};
