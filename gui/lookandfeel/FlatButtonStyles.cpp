/*
 * Paints the flat buttons in two passes, a background and then a text pass, with colours looked up
 * on the button at each paint. Styles that show an icon leave one pass empty or nearly so and draw
 * the icon in the other. The file-local helpers hold what several styles share: the hover frame,
 * the icon fitting and the step-switch text. The push button carries its bounds from the first
 * pass to the second, so its passes must run in that order for the same button.
 */
#include "FlatButtonStyles.h"

#include "StyleHelpers.h"
#include "StyleIcons.h"

using juce::TextButton;

namespace
{
void drawHoverFrame (juce::Graphics& g, const juce::Button& b, juce::uint8 alpha)
{
    g.setColour (qelstyle::withAlphaByte (b.findColour (TextButton::buttonOnColourId), alpha));
    g.drawRect (b.getLocalBounds().toFloat(), 1.0f);
}

// Fills with whatever colour is current, so the caller sets the colour first. The path is taken by
// value because the fitting transform changes it in place.
void fillFittedIcon (juce::Graphics& g, juce::Path icon, const juce::Button& b)
{
    icon.applyTransform (qelstyle::fitTransform (icon, (float) b.getWidth(), (float) b.getHeight()));
    g.fillPath (icon);
}

// The text of the two flat step switches; they differ only in how much the
// off colour brightens under the mouse.
void drawFlatSwitchText (juce::Graphics& g, TextButton& b, float hoverBrightening)
{
    if (! b.isEnabled())
        return;

    auto text = b.getButtonText();

    // The swap comes before the size choice and the drawing, so both work on the text that is
    // shown and not on the button's stored text.
    if (text == "On/Off")
        text = b.getToggleState() ? "ON" : "OFF";

    const juce::Rectangle<int> area (2, 1, qelstyle::nonNegative (b.getWidth() - 4), qelstyle::nonNegative (b.getHeight() - 2));
    const auto ah = (float) area.getHeight();
    // These two captions get a larger font. In a button 20 high the area is 18 high, which gives
    // them 16 and other texts 10, since the cast drops the fraction.
    const bool tall = text == "Slur" || text == "Mute";
    g.setFont (qelstyle::namedFont ("Bold", (float) (int) ((tall ? 0.91f : 0.6f) * ah)));

    if (b.getToggleState())
        g.setColour (b.findColour (TextButton::textColourOnId));
    else
    {
        const auto off = b.findColour (TextButton::textColourOffId);
        g.setColour (qelstyle::isMouseOver (b) ? off.brighter (hoverBrightening) : off);
    }

    qelstyle::drawCentredLine (g, text, area);
}
}

//==============================================================================
void QelCLAF_FlatButton::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour& background,
                                               bool highlighted, bool pressed)
{
    auto base = background.withMultipliedSaturation (b.hasKeyboardFocus (true) ? 1.3f : 1.0f);

    if (highlighted || pressed)
        base = base.contrasting (pressed ? 0.2f : 0.1f);

    // The outline starts at 0.5 and is one pixel smaller than the button, so a 1-pixel stroke
    // centred on it covers whole pixels: at width 20 the path runs from 0.5 to 19.5 and the stroke
    // from 0 to 20. A button one pixel wide or high leaves no outline to build.
    const auto w = (float) b.getWidth() - 1.0f, h = (float) b.getHeight() - 1.0f;

    if (w <= 0.0f || h <= 0.0f)
        return;

    juce::Path outline;
    qelstyle::addEdgeRoundedRectangle (outline, 0.5f, 0.5f, w, h, 4.0f, b.getConnectedEdgeFlags());

    // The focus, hover and press changes to base show only on an enabled button; a disabled one
    // uses its off colour at half strength.
    g.setColour (b.isEnabled() ? base : b.findColour (TextButton::buttonColourId).withMultipliedAlpha (0.5f));
    g.strokePath (outline, juce::PathStrokeType (1.0f));

    if (highlighted)
    {
        g.setColour (qelstyle::withAlphaByte (b.findColour (TextButton::buttonOnColourId).brighter (0.3f), 0xb3));
        g.strokePath (outline, juce::PathStrokeType (1.5f));
    }
}

void QelCLAF_FlatButton::drawButtonText (juce::Graphics& g, TextButton& b, bool, bool)
{
    drawFlatSwitchText (g, b, 0.3f);
}

//==============================================================================
void QelCLAF_FlatButtonLight::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool highlighted, bool)
{
    const bool enabled = b.isEnabled();
    const auto w = b.getWidth(), h = b.getHeight();

    if (enabled)
        g.fillAll (b.findColour (TextButton::buttonColourId));
    else
    {
        g.setColour (juce::Colour (0xff808080));
        g.drawRect (b.getLocalBounds().toFloat(), 1.0f);
    }

    if (b.getToggleState())
    {
        // The fill is inset by one pixel, so a rim of the ground colour, or of the grey frame when
        // disabled, stays visible around it. It excludes the hover frame below, which appears only
        // while the switch is off.
        g.setColour (b.findColour (TextButton::buttonOnColourId).withAlpha (enabled ? 1.0f : 0.3f));
        g.fillRect (juce::Rectangle<int> (1, 1, qelstyle::nonNegative (w - 2), qelstyle::nonNegative (h - 2)));
    }
    else if (highlighted)
    {
        g.setColour (qelstyle::withAlphaByte (b.findColour (TextButton::buttonOnColourId).brighter (0.3f), 0xd9));
        g.drawRect (juce::Rectangle<int> (2, 2, qelstyle::nonNegative (w - 4), qelstyle::nonNegative (h - 4)).toFloat(), 1.0f);
    }
}

void QelCLAF_FlatButtonLight::drawButtonText (juce::Graphics& g, TextButton& b, bool, bool)
{
    drawFlatSwitchText (g, b, 0.5f);
}

//==============================================================================
void QelCLAF_FlatPushButton::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool highlighted, bool pressed)
{
    // Kept for drawButtonText, which takes both its font height and its text area from here.
    bounds = b.getLocalBounds();

    if (pressed)
    {
        g.setColour (b.findColour (TextButton::buttonOnColourId));
        g.fillRect (bounds);
    }
    else
    {
        g.setColour (b.findColour (TextButton::buttonColourId));
        g.drawRect (bounds.toFloat(), 1.0f);
    }

    // Drawn after either branch, so hovering replaces the idle outline colour and leaves a pressed
    // fill looking the same, as both use the on colour.
    if (highlighted)
    {
        g.setColour (b.findColour (TextButton::buttonOnColourId));
        g.drawRect (bounds.toFloat(), 1.0f);
    }
}

void QelCLAF_FlatPushButton::drawButtonText (juce::Graphics& g, TextButton& b, bool, bool)
{
    g.setFont (qelstyle::namedFont ("Bold", 0.65f * (float) bounds.getHeight()));

    // The text switches to its on colour while the mouse button is down, to stand out from the
    // fill of the pressed state.
    if (qelstyle::isMouseButtonDown (b))
        g.setColour (b.findColour (TextButton::textColourOnId));
    else
    {
        const auto off = b.findColour (TextButton::textColourOffId);
        g.setColour (qelstyle::isMouseOver (b) ? off.brighter (0.3f) : off);
    }

    qelstyle::drawCentredLine (g, b.getButtonText(), bounds);
}

//==============================================================================
void QelCLAF_PowerButton::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool highlighted, bool)
{
    const auto w = b.getWidth(), h = b.getHeight();
    g.setColour (b.findColour (b.getToggleState() ? TextButton::buttonOnColourId : TextButton::buttonColourId));

    const auto r = 0.45f * (float) w;
    const auto cx = (float) w / 2.0f, cy = (float) h / 2.0f;
    // Angles run clockwise from the top, so an arc from pi/5 to 9 pi/5 leaves a 72 degree gap
    // centred at the top, where the bar goes.
    const auto from = juce::MathConstants<float>::pi / 5.0f;
    const auto to = 9.0f * juce::MathConstants<float>::pi / 5.0f;

    if (r > 0.0f)
    {
        juce::Path ring;
        // 0.5878 and 0.8090 are the sine and cosine of pi/5, so the path starts exactly where the
        // outer arc does. The inner arc then runs backwards from the end angle, which makes the
        // closed path a band and not two overlapping discs.
        ring.startNewSubPath (cx + 0.58778524f * r, cy - 0.809017f * r);
        ring.addCentredArc (cx, cy, r, r, 0.0f, from, to, false);
        ring.addCentredArc (cx, cy, 0.69f * r, 0.69f * r, 0.0f, to, from, false);
        ring.closeSubPath();
        g.fillPath (ring);
    }

    auto bar = b.getLocalBounds();
    // Cutting 44.7 % from both sides leaves a narrow bar in the middle. At 40 by 40 each side
    // loses 17 pixels and the bottom 18, so the bar is 6 wide and 22 high, starting at the top
    // edge.
    const auto side = (int) (0.447f * (float) w);
    bar.removeFromLeft (side);
    bar.removeFromRight (side);
    bar.removeFromBottom ((int) (0.45f * (float) h));
    g.fillRoundedRectangle (bar.toFloat(), 3.0f);

    if (highlighted)
        drawHoverFrame (g, b, 0xb3);
}

void QelCLAF_PowerButton::drawButtonText (juce::Graphics&, TextButton&, bool, bool) {}

//==============================================================================
void QelCLAF_LockButton::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) {}

void QelCLAF_LockButton::drawButtonText (juce::Graphics& g, TextButton& b, bool, bool)
{
    const bool toggled = b.getToggleState();
    auto icon = toggled ? qelicons::closedPadlock() : qelicons::openPadlock();

    // A disabled lock is only an outline. It returns before the fill and the hover frame, and fits
    // the icon itself because the shared helper fills instead of stroking.
    if (! b.isEnabled())
    {
        icon.applyTransform (qelstyle::fitTransform (icon, (float) b.getWidth(), (float) b.getHeight()));
        g.setColour (b.findColour (TextButton::buttonColourId).withMultipliedAlpha (0.7f));
        g.strokePath (icon, juce::PathStrokeType (1.0f));
        return;
    }

    g.setColour (b.findColour (toggled ? TextButton::buttonOnColourId : TextButton::buttonColourId));
    fillFittedIcon (g, icon, b);

    // The mouse state is asked of the button here, as this method does not use its highlight
    // argument.
    if (qelstyle::isMouseOver (b))
        drawHoverFrame (g, b, 0xcc);
}

//==============================================================================
void QelCLAF_ColorPickButton::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) {}

void QelCLAF_ColorPickButton::drawButtonText (juce::Graphics& g, TextButton& b, bool, bool)
{
    g.setColour (b.findColour (TextButton::buttonOnColourId));
    fillFittedIcon (g, qelicons::colourPicker(), b);

    if (qelstyle::isMouseOver (b))
        drawHoverFrame (g, b, 0xb3);
}

//==============================================================================
void QelCLAF_PowerButton2::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool)
{
    // The button's name acts as a style flag: other names get no ground at all, so whatever lies
    // behind the icon shows through.
    if (b.getName() == "light")
        g.fillAll (juce::Colour (0xff030303));
}

void QelCLAF_PowerButton2::drawButtonText (juce::Graphics& g, TextButton& b, bool, bool)
{
    g.setColour (b.findColour (b.getToggleState() ? TextButton::buttonOnColourId : TextButton::buttonColourId));
    fillFittedIcon (g, qelicons::powerSymbol(), b);

    if (qelstyle::isMouseOver (b))
        drawHoverFrame (g, b, 0xb3);
}

//==============================================================================
void QelCLAF_CustomScaleButton::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool highlighted, bool)
{
    const auto w = (float) b.getWidth() - 1.0f, h = (float) b.getHeight() - 1.0f;

    if (w <= 0.0f || h <= 0.0f)
        return;

    juce::Path key;
    qelstyle::addEdgeRoundedRectangle (key, 0.5f, 0.5f, w, h, 4.0f, b.getConnectedEdgeFlags());
    const auto kb = key.getBounds();
    auto face = key;
    // Scaling about the key's own centre keeps the black border even on opposite sides: a key 30
    // wide gets a face 24 wide with 3 pixels of black left and right.
    face.applyTransform (juce::AffineTransform::scale (0.8f, 0.8f, kb.getCentreX(), kb.getCentreY()));

    g.setColour (juce::Colour (0xff000000));
    g.fillPath (key);

    g.setColour (b.getToggleState() ? b.findColour (TextButton::buttonOnColourId).brighter (0.2f)
                                    : b.findColour (TextButton::buttonColourId));
    g.fillPath (face);

    if (highlighted)
    {
        g.setColour (qelstyle::withAlphaByte (b.findColour (TextButton::buttonOnColourId).brighter (0.3f), 0xcc));
        g.strokePath (key, juce::PathStrokeType (1.5f));
    }
}

void QelCLAF_CustomScaleButton::drawButtonText (juce::Graphics&, TextButton&, bool, bool) {}
