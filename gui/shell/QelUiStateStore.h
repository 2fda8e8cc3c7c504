#pragma once

#include <juce_core/juce_core.h>

// What panels inside the editor may change of the editor's own state: the
// view state kept with the plug-in state ("ui_modunit" ...), the section
// colours kept with the global settings and the window mode. The editor implements it and hands
// it to the panels that write there, so they need not know the editor.
class QelUiStateStore
{
public:
    virtual ~QelUiStateStore() = default;

    // Stores the value under the key in the plug-in state; an empty key does nothing.
    virtual void setUiStateProperty (const juce::String& key, int value) = 0;

    // Section colour `index` as hex text, saved with the global settings when
    // it changed; an index out of range does nothing.
    virtual void setThemeColour (int index, const juce::String& colourText) = 0;

    // The window mode (true: the compact window) stored and applied at once.
    virtual void setWindowMode (bool compact) = 0;
};
