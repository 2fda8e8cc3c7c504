/*
 * Paints the buttons of the modulation panels, taking colours and state from the button at each
 * paint. JUCE's text button draws the background first and the text straight after, and two styles
 * depend on that order. The waveform button's background works out the icon geometry, and the
 * rate-mode switch's background works out its two text areas, which the text step then reads from
 * members. Because both steps run for the same button, one style object can serve buttons of
 * different sizes. The other styles keep nothing between calls.
 */
#include "ModuleButtonStyles.h"

#include "StyleHelpers.h"

using juce::TextButton;

namespace
{
// The rounded background of the LFO and flat buttons.
void drawRoundedBackground (juce::Graphics& g, juce::Button& b, juce::Colour background,
                            bool highlighted, bool down, juce::uint8 outlineAlpha)
{
    // Keyboard focus shows as a stronger saturation, disabling as half alpha, and hover or press
    // as a step towards contrast, the press being the larger one. The adjustments build on one
    // another in this order.
    auto base = background.withMultipliedSaturation (b.hasKeyboardFocus (true) ? 1.3f : 1.0f);

    if (! b.isEnabled())
        base = base.withMultipliedAlpha (0.5f);

    if (highlighted || down)
        base = base.contrasting (down ? 0.2f : 0.1f);

    // The path starts half a pixel in and is one pixel smaller than the button, so a one-pixel
    // stroke centred on it fills whole pixels: at 40 wide the path runs from 0.5 to 39.5 and the
    // stroke covers 0 to 40.
    const auto w = (float) b.getWidth() - 1.0f, h = (float) b.getHeight() - 1.0f;

    if (w <= 0.0f || h <= 0.0f)
        return;

    juce::Path p;
    qelstyle::addEdgeRoundedRectangle (p, 0.5f, 0.5f, w, h, 4.0f, b.getConnectedEdgeFlags());
    g.setColour (base);
    g.fillPath (p);

    // The outline appears on hover, over the fill. Its alpha is what tells the two callers apart:
    // 0xb3 is about 70 percent, 0x7f about half.
    if (highlighted)
    {
        g.setColour (qelstyle::withAlphaByte (b.findColour (TextButton::buttonOnColourId), outlineAlpha));
        qelstyle::strokeMitered (g, p, 1.0f);
    }
}

// A toggled button keeps its "on" text colour under the mouse; brightening is for the "off" state.
// The mouse is asked of the button itself, which is why the callers leave their two flags unused.
juce::Colour hoverBrightenedText (const juce::Button& b)
{
    if (b.getToggleState())
        return b.findColour (TextButton::textColourOnId);

    const auto off = b.findColour (TextButton::textColourOffId);
    return qelstyle::isMouseOver (b) ? off.brighter (0.7f) : off;
}

// Insets the button by 2 pixels at the sides and 1 above and below: 60 x 20 gives 56 x 18 at (2,
// 1). A button 3 wide would come to -1, hence the nonNegative calls.
juce::Rectangle<int> textAreaOf (const juce::Button& b)
{
    return { 2, 1, qelstyle::nonNegative (b.getWidth() - 4), qelstyle::nonNegative (b.getHeight() - 2) };
}
}

//==============================================================================
void QelModule_CLAF_LfoButton::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour& background,
                                                     bool highlighted, bool down)
{
    const auto w = b.getWidth(), h = b.getHeight();

    // Recomputed when the size differs from the last one drawn. A 40 x 20 button gives s = 17, an
    // icon square at (11.5, 1.5) and a stroke of 1.53; below an s of about 11 the stroke stays at
    // 1 pixel.
    if (w != lastWidth || h != lastHeight)
    {
        lastWidth = w;
        lastHeight = h;
        buttonBounds = { 0.0f, 0.0f, (float) w, (float) h };
        const auto s = 0.85f * (float) juce::jmin (w, h);
        iconArea = { (float) w / 2.0f - s / 2.0f, (float) h / 2.0f - s / 2.0f, s, s };
        iconStrokeThickness = juce::jmax (0.09f * s, 1.0f);
    }

    drawRoundedBackground (g, b, background, highlighted, down, 0xb3);
}

// Relies on the geometry stored by drawButtonBackground for this same button. A text that is
// neither "Lock" nor a known icon name draws nothing.
void QelModule_CLAF_LfoButton::drawButtonText (juce::Graphics& g, TextButton& b, bool, bool)
{
    g.setColour (hoverBrightenedText (b));
    const auto text = b.getButtonText();

    if (text == "Lock")
    {
        g.setFont (qelstyle::namedFont ("Bold", 0.68f * buttonBounds.getHeight()));
        qelstyle::drawCentredLine (g, text, buttonBounds.toNearestInt());
        return;
    }

    if (auto icon = shapeMaps->findWaveIcon (text))
    {
        juce::Path path;
        // The icon function gets the stroke thickness along with the area and may change it, so
        // the stroke has to come after this call and read the member again.
        icon (path, iconArea, iconStrokeThickness);
        qelstyle::strokeMitered (g, path, iconStrokeThickness);
    }
}

//==============================================================================
void QelModule_CLAF_FlatButton::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour& background,
                                                      bool highlighted, bool down)
{
    drawRoundedBackground (g, b, background, highlighted, down, 0x7f);
}

void QelModule_CLAF_FlatButton::drawButtonText (juce::Graphics& g, TextButton& b, bool, bool)
{
    const auto area = textAreaOf (b);
    g.setColour (hoverBrightenedText (b));
    // Cut to a whole height: a button 20 high has a text area of 18, and 0.7 x 18 = 12.6 gives 12.
    g.setFont (qelstyle::namedFont ("Robot Bold", (float) (int) (0.7f * (float) area.getHeight())));
    qelstyle::drawCentredLine (g, b.getButtonText(), area);
}

//==============================================================================
void QelModule_CLAF_FlatPushButton::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&,
                                                          bool highlighted, bool down)
{
    const auto on = b.findColour (TextButton::buttonOnColourId);
    const auto bounds = b.getLocalBounds().toFloat();

    // The press fills the button with the opaque "on" colour, and drawButtonText switches to the
    // "on" text colour at the same time so that the text stands out from it. The background colour
    // handed in is not used.
    if (down)
    {
        g.setColour (on.withAlpha (1.0f));
        g.fillRect (bounds);
    }

    // Drawn after the fill. At rest the outline is faint, at 35 percent, and hovering makes it
    // opaque.
    g.setColour (on.withAlpha (highlighted ? 1.0f : 0.35f));
    g.drawRect (bounds, 1.0f);
}

void QelModule_CLAF_FlatPushButton::drawButtonText (juce::Graphics& g, TextButton& b, bool, bool)
{
    const auto area = textAreaOf (b);
    // Goes by the pressed state, not the toggle state, since this button acts on a push and its
    // fill follows the press.
    g.setColour (b.findColour (b.getState() == juce::Button::buttonDown ? TextButton::textColourOnId
                                                                         : TextButton::textColourOffId));
    g.setFont (qelstyle::namedFont ("Bold", 0.85f * (float) area.getHeight()));
    qelstyle::drawCentredLine (g, b.getButtonText(), area);
}

//==============================================================================
void QelModule_CLAF_LockButton::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) {}

// The toggle state shows in the text colour alone, as the background override draws nothing. The
// font is larger than its area: a button 20 high gives an area of 18 and a font of 23.
void QelModule_CLAF_LockButton::drawButtonText (juce::Graphics& g, TextButton& b, bool, bool)
{
    const auto area = textAreaOf (b);
    g.setColour (b.findColour (b.getToggleState() ? TextButton::textColourOnId : TextButton::textColourOffId));
    g.setFont (qelstyle::namedFont ("Medium", (float) (int) (1.3f * (float) area.getHeight())));
    qelstyle::drawCentredLine (g, b.getButtonText(), area);
}

//==============================================================================
void QelModule_CLAF_StepOnOffButton::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool)
{
    // The toggle state alone picks the colour, so hovering or pressing changes nothing until the
    // state flips.
    g.setColour (b.findColour (b.getToggleState() ? TextButton::buttonOnColourId : TextButton::buttonColourId));
    g.fillRoundedRectangle (b.getLocalBounds().toFloat(), 3.0f);
}

// The empty override keeps the framework from drawing the button's text over the fill.
void QelModule_CLAF_StepOnOffButton::drawButtonText (juce::Graphics&, TextButton&, bool, bool) {}

//==============================================================================
void QelModule_CLAF_StepRateModeButton::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool)
{
    const auto on = b.findColour (TextButton::buttonOnColourId);
    const auto off = b.findColour (TextButton::buttonColourId);
    const bool over = qelstyle::isMouseOver (b);

    // Each segment is half the width less one pixel, which leaves a narrow gap: at 40 x 20 the
    // left path runs from 0.5 to 19.5 and the right from 20 to 39, both 19 high.
    const auto half = 0.5f * (float) b.getWidth();
    const auto sw = half - 1.0f, sh = (float) b.getHeight() - 1.0f;

    if (sw <= 0.0f || sh <= 0.0f)
        return;

    juce::Path left, right;
    // The four flags are top left, top right, bottom left and bottom right, so the left segment is
    // rounded on its outer side and square towards the middle. The right one mirrors it.
    left.addRoundedRectangle (0.5f, 0.5f, sw, sh, 4.0f, 4.0f, true, false, true, false);
    right.addRoundedRectangle (half, 0.5f, sw, sh, 4.0f, 4.0f, false, true, false, true);

    // Turns a segment into a whole-pixel text area, one pixel lower and one shorter than the
    // segment: 19 high becomes 18.
    const auto areaOf = [] (const juce::Path& p)
    {
        const auto r = p.getBounds();
        return juce::Rectangle<int> (juce::roundToInt (r.getX()), juce::roundToInt (r.getY()) + 1,
                                     juce::roundToInt (r.getWidth()),
                                     juce::jmax (juce::roundToInt (r.getHeight()) - 1, 0));
    };

    // Stored before any drawing because drawButtonText centres the two digits in these areas.
    leftTextArea = areaOf (left);
    rightTextArea = areaOf (right);

    // Hover shows on the segment not chosen: its outline takes the "on" colour, while the filled
    // segment stays the same.
    const auto outlineColour = over ? on : off;

    if (b.getToggleState())
    {
        g.setColour (outlineColour);
        qelstyle::strokeMitered (g, left, 1.0f);
        g.setColour (on);
        g.fillPath (right);
    }
    else
    {
        g.setColour (on);
        g.fillPath (left);
        g.setColour (outlineColour);
        qelstyle::strokeMitered (g, right, 1.0f);
    }
}

void QelModule_CLAF_StepRateModeButton::drawButtonText (juce::Graphics& g, TextButton& b, bool, bool)
{
    const bool toggled = b.getToggleState();
    // One font serves both digits, since the two segments are equally high.
    g.setFont (qelstyle::namedFont ("Robot Bold", (float) (int) (0.7f * (float) leftTextArea.getHeight())));

    // The modes are numbered 1 and 2, as their tooltip and the step-LFO name them.
    g.setColour (b.findColour (toggled ? TextButton::textColourOffId : TextButton::textColourOnId));
    qelstyle::drawCentredLine (g, "1", leftTextArea);
    g.setColour (b.findColour (toggled ? TextButton::textColourOnId : TextButton::textColourOffId));
    qelstyle::drawCentredLine (g, "2", rightTextArea);
}
