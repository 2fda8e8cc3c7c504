#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Drawing of a panel that is not built yet: a frame and its title in the
// section colour, so the window shows where it will go.
inline void paintPanelPlaceholder (juce::Graphics& g, juce::Rectangle<int> area,
                                   const juce::String& title, juce::Colour sectionColour)
{
    if (area.isEmpty())
        return;

    const auto frame = area.toFloat().reduced (2.0f);
    g.setColour (sectionColour.withAlpha (0.6f));
    g.drawRoundedRectangle (frame, 4.0f, 1.0f);
    g.setColour (sectionColour);
    g.setFont (juce::Font (juce::jmax (6.0f, juce::jmin (frame.getWidth() * 0.016f, frame.getHeight() * 0.3f))));
    g.drawFittedText (title, area.reduced (6), juce::Justification::topLeft, 1, 0.5f);
}
