#pragma once

#include <juce_core/juce_core.h>

// Files compiled into the program: the fonts of resources/fonts/ (fetched at
// set-up) and every SVG drawing in resources/icons/.
struct EmbeddedResource
{
    const void* data = nullptr;
    size_t size = 0;
};

// A file by its original name ("Roboto-Bold.ttf", "padlock.svg"); { nullptr, 0 }
// when no such file was embedded.
EmbeddedResource findEmbeddedResource (const juce::String& originalFileName);

// The font file for a typeface-name key ("Thin" .. "Black", "Gloria");
// { nullptr, 0 } for any other name.
EmbeddedResource embeddedFontForKey (const juce::String& key);
