/*
 * Fills one style object with the window, button, menu and bubble colours and makes it JUCE's
 * default look-and-feel for the lifetime of this object.
 */
#include "gui/shell/QelSharedMainStyle.h"

QelSharedMainStyle::QelSharedMainStyle()
{
    // Values are ARGB, so the leading 00 in 0x0035e3c3 makes that button colour fully transparent.
    const std::pair<int, juce::uint32> colours[] {
        { juce::AlertWindow::backgroundColourId, 0xb0040404 },
        { juce::AlertWindow::textColourId, 0x90ffffff },
        { juce::AlertWindow::outlineColourId, 0x80ffffff },
        { juce::TextButton::buttonColourId, 0x0035e3c3 },
        { juce::TextButton::buttonOnColourId, 0x0035e3c3 },
        { juce::TextButton::textColourOffId, 0x90ffffff },
        { juce::TextButton::textColourOnId, 0x00e9fcf8 },
        { juce::PopupMenu::backgroundColourId, 0xcc000000 },
        { juce::PopupMenu::textColourId, 0xffb0b0b0 },
        { juce::PopupMenu::highlightedTextColourId, 0xff010101 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff9f9f9f },
        { juce::BubbleComponent::backgroundColourId, 0xa0000000 },
        { juce::BubbleComponent::outlineColourId, 0x50ffffff },
    };

    for (const auto& [id, argb] : colours)
        style.setColour (id, juce::Colour (argb));

    juce::LookAndFeel::setDefaultLookAndFeel (&style);
}

QelSharedMainStyle::~QelSharedMainStyle()
{
    // Another look-and-feel installed as the default in the meantime is left in place; nullptr
    // sends JUCE back to its own.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &style)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
