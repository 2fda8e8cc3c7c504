/*
 * Renders widgets and plain drawing calls into off-screen images and judges them by their pixels,
 * without a window or a real pointer. The fixture installs its own style as the default
 * look-and-feel and its forced mouse as the probe. A test can then set the mouse flags, paint
 * again and compare the two images.
 */
#pragma once

#include "gui/lookandfeel/StyleHelpers.h"
#include "gui/lookandfeel/StyleIcons.h"
#include "gui/lookandfeel/WidgetStyles.h"

#include <gtest/gtest.h>

// Hover and press states forced on bare off-screen widgets.
struct ForcedMouse : qelstyle::MouseProbe
{
    bool over = false, down = false;

    bool isMouseOver (const juce::Component&) const override            { return over; }
    // Pressed alone is enough here, so `down` without `over` acts as a drag that has left the
    // widget.
    bool isMouseOverOrDragging (const juce::Component&) const override  { return over || down; }
    bool isMouseButtonDown (const juce::Component&) const override       { return down; }
};

// Fonts resolve through the default look-and-feel and a process-wide cache:
// the main style is the default and the cache is cleared before any text.
class WidgetStyleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&mainStyle);
        juce::Typeface::clearTypefaceCache();
        qelstyle::setMouseProbe (&mouse);
    }

    void TearDown() override
    {
        // Both were installed as pointers to fixture members, so they are withdrawn while those
        // members still exist.
        qelstyle::setMouseProbe (nullptr);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }

    static juce::Image paint (juce::Component& c)
    {
        // A widget without a size still gets a 1 by 1 image, as an image needs positive
        // dimensions. The last argument clears it to transparent, which isBlank() relies on.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, false);
        return image;
    }

    template <typename Draw>
    static juce::Image draw (int w, int h, Draw&& drawing)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true);
        juce::Graphics g (image);
        drawing (g);
        return image;
    }

    static bool sameImages (const juce::Image& a, const juce::Image& b)
    {
        if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    static bool isBlank (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;

        return true;
    }

    static void setButtonColours (juce::Button& b, juce::Colour off, juce::Colour on, juce::Colour textOff, juce::Colour textOn)
    {
        b.setColour (juce::TextButton::buttonColourId, off);
        b.setColour (juce::TextButton::buttonOnColourId, on);
        b.setColour (juce::TextButton::textColourOffId, textOff);
        b.setColour (juce::TextButton::textColourOnId, textOn);
    }

    static void makeRotary (juce::Slider& s, int w, int h)
    {
        s.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        // Without a text box the whole w by h area is left to the dial.
        s.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        s.setSize (w, h);
    }

    QelCLAF_Trivexv2_Main mainStyle;
    ForcedMouse mouse;
};

// Alpha is compared too, so `argb` needs its alpha byte: 0x00ff0000 does not match opaque red. The
// limit holds per channel: at tolerance 3, a red of 0x80 matches 0x83 but not 0x84.
inline bool isNear (juce::Colour c, juce::uint32 argb, int tolerance = 3)
{
    const juce::Colour e (argb);
    return std::abs (c.getAlpha() - e.getAlpha()) <= tolerance && std::abs (c.getRed() - e.getRed()) <= tolerance
        && std::abs (c.getGreen() - e.getGreen()) <= tolerance && std::abs (c.getBlue() - e.getBlue()) <= tolerance;
}
