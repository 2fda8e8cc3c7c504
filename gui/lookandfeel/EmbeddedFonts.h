#pragma once

#include <juce_core/juce_core.h>

// The font files compiled into the program, by typeface-name key ("Thin" ..
// "Black", "Gloria"). An unknown key gives { nullptr, 0 }.
struct EmbeddedFontData
{
    const void* data = nullptr;
    size_t size = 0;
};

EmbeddedFontData embeddedFontForKey (const juce::String& key);
