#pragma once

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>
#include <array>
#include <memory>

// Twenty theme colours of one skin (dark or light), entries 0..19.
struct QelThemeColours
{
    static constexpr int numThemeColours = 20;

    std::array<juce::Colour, numThemeColours> colours {};

    // Entry n; an index outside 0..19 gives transparent black.
    juce::Colour operator[] (int index) const noexcept
    {
        return juce::isPositiveAndBelow (index, numThemeColours) ? colours[(size_t) index] : juce::Colour();
    }
};

// Fills a set: which 0 the dark values, any other the light values. Every
// entry is cleared first; the dark set leaves 16 and 17 at 0x00000000.
void buildThemeColourSet (QelThemeColours& set, int which);

// One object per process, held by every panel and editor through a
// juce::SharedResourcePointer: the current skin and both theme colour sets.
// Message thread only. The editor sets the skin with setSkin, which tells
// every registered listener (other editors of the process) to re-colour.
class QelGuiSharedResources : public juce::ChangeBroadcaster
{
public:
    QelGuiSharedResources();
    ~QelGuiSharedResources() override;

    // 0 = dark; any other value = light (the program writes 0 and 1).
    int skin = 0;
    std::unique_ptr<QelThemeColours> darkColours;
    std::unique_ptr<QelThemeColours> lightColours;

    bool isLightSkin() const noexcept { return skin != 0; }

    // The set of the current skin.
    const QelThemeColours& currentColours() const noexcept { return isLightSkin() ? *lightColours : *darkColours; }

    // Entry n of the current skin's set.
    juce::Colour themeColour (int index) const noexcept { return currentColours()[index]; }

    // Stores a new skin and, when it differs, broadcasts a change message.
    void setSkin (int newSkin);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelGuiSharedResources)
};
