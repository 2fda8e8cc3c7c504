#pragma once

#include <juce_core/juce_core.h>

// Texts of the number boxes. A box's component name is its key: a known key
// shows the slider value formatted for that setting, any other name shows the
// name itself. Pure functions, so panels and tests can ask for a box's text
// without painting it.
namespace qelnumbox
{
struct BoxText
{
    juce::String text;
    float pointHeightFactor = 0.65f;   // point height as a fraction of the box height
};

// The number boxes of the rows, settings panels and mod-matrix rows.
BoxText formatRowBox (const juce::String& name, double value);

// The number boxes of the step-LFO panel.
BoxText formatModuleBox (const juce::String& name, double value);

// A value the formatter can turn into integers safely: non-finite reads as 0,
// anything else is held to +-1e6.
double sanitiseValue (double value) noexcept;
}
