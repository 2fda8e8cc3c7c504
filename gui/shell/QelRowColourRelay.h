#pragma once

#include <juce_core/juce_core.h>

// Where a sequencer row hands its new colour so the row's settings panel
// follows it. The editor's main component implements it, so the rows need
// not know it.
class QelRowColourRelay
{
public:
    virtual ~QelRowColourRelay() = default;

    // Row 0 = SEQ1, 1 = SEQ2, 2 = SEQ3; the colour as ARGB hexadecimal text.
    virtual void setRowBaseColour (int row, const juce::String& hexText) = 0;
};
