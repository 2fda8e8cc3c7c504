/*
 * Builds the dark and light colour sets once and lets a single skin number choose between them, so
 * changing the skin copies no colours. Listeners are told only after the number has changed.
 */
#include "gui/shell/QelGuiSharedResources.h"

void buildThemeColourSet (QelThemeColours& set, int which)
{
    static constexpr juce::uint32 dark[QelThemeColours::numThemeColours] = {
        0xff2a2a2a, 0xff606060, 0xffdddddd, 0xffdddddd, 0xff505050, 0xff202020, 0xff121212,
        0xff909090, 0xff505050, 0xffcccccc, 0xff000000, 0xff282828, 0xff2a2a2a, 0x25ffffff,
        0x35ffffff, 0xffdddddd, 0x00000000, 0x00000000, 0x00202020, 0xff2a2a2a
    };
    static constexpr juce::uint32 light[QelThemeColours::numThemeColours] = {
        0xffcfcfcf, 0xff515151, 0xff080808, 0xff3f3f3f, 0xff393939, 0xffb0b0b0, 0xff909090,
        0xff3b3b3b, 0xff202020, 0xff202020, 0xff000000, 0xff282828, 0xff2a2a2a, 0xff202020,
        0xffb8b8b8, 0xfff5f5f5, 0xff494949, 0xffbbbbbb, 0xff3f3f3f, 0xff3f3f3f
    };

    // Only 0 selects the dark values; 1, -1 or another number selects the light ones, the same
    // split as isLightSkin makes.
    const auto& values = which == 0 ? dark : light;
    for (int i = 0; i < QelThemeColours::numThemeColours; ++i)
        set.colours[(size_t) i] = juce::Colour (values[i]);
}

QelGuiSharedResources::QelGuiSharedResources()
    : darkColours (std::make_unique<QelThemeColours>()),
      lightColours (std::make_unique<QelThemeColours>())
{
    buildThemeColourSet (*darkColours, 0);
    buildThemeColourSet (*lightColours, 1);
}

QelGuiSharedResources::~QelGuiSharedResources()
{
    lightColours.reset();
    darkColours.reset();
}

void QelGuiSharedResources::setSkin (int newSkin)
{
    // Choosing the current skin again stops here, so listeners are not made to re-colour for
    // nothing.
    if (newSkin == skin)
        return;
    // The skin is stored before the message is sent, so a listener that reads the colours when
    // told gets the new set.
    skin = newSkin;
    sendChangeMessage();
}
