#pragma once

#include <juce_graphics/juce_graphics.h>

// The small icons of the button and label styles, drawn on a 512-unit square
// design grid; callers fit them to their widget.
namespace qelicons
{
juce::Path closedPadlock();
juce::Path openPadlock();
juce::Path colourPicker();
juce::Path powerSymbol();
juce::Path infoIcon();   // a disc with the letter i cut out of it
}
