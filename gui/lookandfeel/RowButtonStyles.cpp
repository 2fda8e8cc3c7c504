/*
 * Paints the text buttons, arrows and menu icon of the rows. JUCE's TextButton calls
 * drawButtonBackground and then drawButtonText for each paint, and several styles rely on that
 * order: the background pass stores the geometry in the style object and the text pass reads it.
 * Because buttons may share a style object, that geometry belongs to the button painted last. Two
 * helpers, a filled look and an outlined look, serve both the sequencer-direction and the arrow
 * styles.
 */
#include "RowButtonStyles.h"

#include "StyleHelpers.h"

using juce::TextButton;

namespace
{
// A button held down counts as on, so it takes its on colours before the click has changed the
// toggle state.
bool isOn (const juce::Button& b) { return b.getToggleState() || b.isDown(); }

void drawFilledLook (juce::Graphics& g, const juce::Button& b, ButtonOutlineGeometry& geo,
                     bool highlighted, bool lightRim)
{
    // The black base is painted first and lies under the whole fill; it shows as a rim where the
    // fill is shrunk below.
    g.setColour (juce::Colour (0xff050505));
    g.fillPath (geo.outerOutline);

    // A copy, because the scaling below must not alter the stored outline.
    auto fill = geo.outerOutline;

    // Shrinks the fill to 95% about the button's centre. On a button 100 wide the 99 wide outline
    // becomes about 94, leaving some 2.5 pixels of black on either side.
    if (lightRim && b.getName() == "light" && isOn (b))
        fill.applyTransform (juce::AffineTransform::scale (0.95f, 0.95f, (float) geo.buttonWidth / 2.0f,
                                                           (float) geo.buttonHeight / 2.0f));

    g.setColour (b.findColour (isOn (b) ? TextButton::buttonOnColourId : TextButton::buttonColourId));
    g.fillPath (fill);

    if (highlighted && ! geo.innerOutline.isEmpty())
    {
        g.setColour (b.findColour (TextButton::buttonOnColourId));
        g.strokePath (geo.innerOutline, juce::PathStrokeType (1.5f));
    }
}

// A disabled button keeps only its outline, faded to 30%; the tint and the highlight both require
// it to be enabled.
void drawOutlinedLook (juce::Graphics& g, const juce::Button& b, const ButtonOutlineGeometry& geo, bool highlighted)
{
    const bool enabled = b.isEnabled();
    const bool on = isOn (b);

    // rebuild fills both outlines under one condition, so a button too small for the outer one has
    // no inner one either.
    if (geo.outerOutline.isEmpty())
        return;

    if (enabled && on)
    {
        g.setColour (qelstyle::withAlphaByte (b.findColour (TextButton::buttonOnColourId), 0x26));
        g.fillPath (geo.outerOutline);
    }

    // Multiplying keeps the colour's own transparency: a half-transparent colour ends at 15% when
    // disabled.
    g.setColour (b.findColour (on ? TextButton::buttonOnColourId : TextButton::buttonColourId)
                     .withMultipliedAlpha (enabled ? 1.0f : 0.3f));
    g.strokePath (geo.outerOutline, juce::PathStrokeType (1.0f));

    if (enabled && highlighted)
    {
        g.setColour (b.findColour (TextButton::buttonOnColourId));
        g.strokePath (geo.innerOutline, juce::PathStrokeType (1.5f));
    }
}
}

// Recomputes without a size check, so a change in the connected edges, or a different button using
// the same style object, is picked up at each background pass.
void ButtonOutlineGeometry::rebuild (const juce::Button& b)
{
    buttonWidth = b.getWidth();
    buttonHeight = b.getHeight();
    const auto w = (float) buttonWidth, h = (float) buttonHeight;
    bounds = { 0.0f, 0.0f, w, h };

    // The inset is 5% of the height but at least one pixel. A button of 100 by 40 gets an inset of
    // 2 and an inner area of 96 by 36, which the text passes use for font size and placement.
    const auto r = juce::jmax (0.05f * h, 1.0f);
    innerArea = { r, r, juce::jmax (w - 2.0f * r, 0.0f), juce::jmax (h - 2.0f * r, 0.0f) };

    outerOutline.clear();
    innerOutline.clear();

    // Starting at 0.5 and taking one off each side centres a one-pixel stroke on the border
    // pixels, so it stays inside the button.
    if (w - 1.0f > 0.0f && h - 1.0f > 0.0f)
    {
        const auto flags = b.getConnectedEdgeFlags();
        qelstyle::addEdgeRoundedRectangle (outerOutline, 0.5f, 0.5f, w - 1.0f, h - 1.0f, 5.0f, flags);
        qelstyle::addEdgeRoundedRectangle (innerOutline, innerArea.getX() + 0.5f, innerArea.getY() + 0.5f,
                                           innerArea.getWidth() - 1.0f, innerArea.getHeight() - 1.0f, 5.0f, flags);
    }
}

//==============================================================================
void QelCLAF_SeqDirButton::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool highlighted, bool)
{
    geometry.rebuild (b);
    drawFilledLook (g, b, geometry, highlighted, true);
}

// The component name is tested before the text, so a button named "Snap" keeps its 0.7 factor even
// if its text is "Set".
juce::Font QelCLAF_SeqDirButton::fontFor (const juce::String& text, const juce::String& name, float innerHeight)
{
    if (name == "SeqTrig")  return qelstyle::namedFont ("Bold", 0.8f * innerHeight);
    if (name == "Snap")     return qelstyle::namedFont ("Bold", 0.7f * innerHeight);

    if (text == "Rnd" || text == "SetAll" || text == "Rot/Dup")
        return qelstyle::namedFont ("Bold", 0.71f * innerHeight);

    if (text == "Pre" || text == "Post" || text == "Set")
        return qelstyle::namedFont ("Bold", 0.78f * innerHeight);

    return qelstyle::namedFont ("Black", 0.55f * innerHeight);
}

// Takes its area from the geometry that drawButtonBackground has just rebuilt for this button.
void QelCLAF_SeqDirButton::drawButtonText (juce::Graphics& g, TextButton& b, bool, bool)
{
    g.setColour (b.findColour (isOn (b) ? TextButton::textColourOnId : TextButton::textColourOffId));
    g.setFont (fontFor (b.getButtonText(), b.getName(), geometry.innerArea.getHeight()));
    qelstyle::drawTrimmedFittedText (g, b.getButtonText(), geometry.innerArea);
}

//==============================================================================
void QelCLAF_SeqDirButton2::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool highlighted, bool)
{
    geometry.rebuild (b);
    drawOutlinedLook (g, b, geometry, highlighted);
}

void QelCLAF_SeqDirButton2::drawButtonText (juce::Graphics& g, TextButton& b, bool, bool)
{
    const auto text = b.getButtonText();
    const auto innerHeight = geometry.innerArea.getHeight();
    // The font is chosen by the button's real text, while the drawn text may differ: "On/Off" is
    // replaced by the current state.
    auto drawn = text;
    juce::Font font;

    if (text == "Rnd" || text == "SetAll" || text == "Rot/Dup" || text == "Reset")
        font = qelstyle::namedFont ("Bold", 0.71f * innerHeight);
    else if (text == "On/Off")
    {
        // Since isOn includes a held button, an off button reads ON while it is pressed.
        drawn = isOn (b) ? "ON" : "OFF";
        font = qelstyle::namedFont ("Bold", 0.68f * innerHeight);
    }
    else
        font = qelstyle::namedFont ("Black", 0.55f * innerHeight);

    // A disabled button shows no text, which leaves only the faded outline from the background
    // pass.
    if (! b.isEnabled())
        return;

    g.setColour (b.findColour (isOn (b) ? TextButton::textColourOnId : TextButton::textColourOffId));
    g.setFont (font);
    qelstyle::drawTrimmedFittedText (g, drawn, geometry.innerArea);
}

//==============================================================================
void QelCLAF_CenterPanelSelButton::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool highlighted, bool)
{
    // Stored for drawButtonText, which fits its text into the same rectangle.
    bounds = b.getLocalBounds().toFloat();

    // Only the toggle state fills the background; a button that is merely held down changes just
    // its text colour.
    if (b.getToggleState())
    {
        g.setColour (b.findColour (TextButton::buttonOnColourId));
        g.fillRoundedRectangle (bounds, 4.0f);
    }

    if (highlighted)
    {
        g.setColour (qelstyle::withAlphaByte (b.findColour (TextButton::textColourOnId), 0xcc));
        g.drawRoundedRectangle (bounds, 4.0f, 1.5f);
    }
}

void QelCLAF_CenterPanelSelButton::drawButtonText (juce::Graphics& g, TextButton& b, bool, bool)
{
    if (! b.isEnabled())
        return;

    g.setColour (b.findColour (isOn (b) ? TextButton::textColourOnId : TextButton::textColourOffId));
    g.setFont (qelstyle::namedFont ("Black", 0.63f * (float) b.getHeight()));
    qelstyle::drawTrimmedFittedText (g, b.getButtonText(), bounds);
}

//==============================================================================
void QelCLAF_MenuIconButton::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool pressed)
{
    const auto w = b.getWidth(), h = b.getHeight();
    // Worked through for a 40 by 40 button: margin 2, bars 36 by 6 at x = 2, middle bar at y = 17,
    // gap 3. The bars then start at y = 3, 17 and 31, and the last one ends 3 above the bottom
    // edge.
    const auto m = juce::jmax (1, (int) (0.07f * (float) h));
    const auto barWidth = juce::jmax (w - 2 * m, 0);
    const auto barHeight = (int) (0.17f * (float) h);
    const auto x = w / 2 - barWidth / 2;
    const auto middleY = h / 2 - barHeight / 2;
    const auto gap = (int) (0.08f * (float) h);

    topBar    = { x, gap, barWidth, barHeight };
    middleBar = { x, middleY, barWidth, barHeight };
    // Mirrors the top bar about the middle one, so both spacings stay equal whatever the integer
    // rounding did.
    bottomBar = { x, 2 * middleY - gap, barWidth, barHeight };

    g.setColour (b.findColour (pressed ? TextButton::buttonOnColourId : TextButton::buttonColourId));
    g.fillRect (topBar);
    g.fillRect (middleBar);
    g.fillRect (bottomBar);
}

// Empty so that the inherited label is not painted over the bars.
void QelCLAF_MenuIconButton::drawButtonText (juce::Graphics&, TextButton&, bool, bool) {}

//==============================================================================
void QelCLAF_ArrowButton::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool highlighted, bool)
{
    geometry.rebuild (b);
    const auto text = b.getButtonText();

    // The leading "c" selects the outlined look. The filled look gets no light rim here, so the
    // name "light" has no effect on arrow buttons.
    if (text == "c<" || text == "c>")
        drawOutlinedLook (g, b, geometry, highlighted);
    else
        drawFilledLook (g, b, geometry, highlighted, false);
}

void QelCLAF_ArrowButton::drawButtonText (juce::Graphics& g, TextButton& b, bool, bool)
{
    const auto text = b.getButtonText();
    const bool left = text == "<" || text == "c<";
    const bool right = text == ">" || text == "c>";

    // Any other text draws no arrow and no label; only the background remains.
    if (! left && ! right)
        return;

    const auto w = geometry.bounds.getWidth(), h = geometry.bounds.getHeight();
    juce::Path triangle;

    // The tip sits at 20% or 80% of the width at mid-height, so the arrow stretches with the
    // button.
    if (left)
        triangle.addTriangle (0.2f * w, 0.5f * h, 0.8f * w, 0.2f * h, 0.8f * w, 0.8f * h);
    else
        triangle.addTriangle (0.8f * w, 0.5f * h, 0.2f * w, 0.2f * h, 0.2f * w, 0.8f * h);

    g.setColour (b.findColour (isOn (b) ? TextButton::textColourOnId : TextButton::textColourOffId));

    // Only "c<" and "c>" can start with c at this point, so the outlined arrows match the outlined
    // background.
    if (text.startsWithChar ('c'))
        qelstyle::strokeMitered (g, triangle, 1.0f);
    else
        g.fillPath (triangle);
}

//==============================================================================
void QelCLAF_MenuButton::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool highlighted, bool pressed)
{
    const auto w = b.getWidth(), h = b.getHeight();

    // All the cached shapes depend on width and height alone, so a changed text or colour needs no
    // rebuild.
    if (w != cachedWidth || h != cachedHeight)
    {
        cachedWidth = w;
        cachedHeight = h;
        // A button of 30 by 20 gets a frame of 28 by 18 and a text area of 26 by 18, one pixel
        // further in on the left and right.
        frameArea = { 1, 1, juce::jmax (w - 2, 0), h > 2 ? h - 2 : 0 };
        textArea = { 2, 1, juce::jmax (frameArea.getWidth() - 2, 0), frameArea.getHeight() };

        const auto fw = (float) w, fh = (float) h;
        leftArrow.clear();
        leftArrow.addTriangle (0.3f * fw, 0.5f * fh, 0.7f * fw, 0.25f * fh, 0.7f * fw, 0.75f * fh);
        rightArrow.clear();
        rightArrow.addTriangle (0.7f * fw, 0.5f * fh, 0.3f * fw, 0.25f * fh, 0.3f * fw, 0.75f * fh);
    }

    g.setColour (b.findColour (TextButton::buttonColourId));
    g.fillRect (frameArea);

    // Painted over the normal colour, so a translucent on colour blends with it.
    if (pressed)
    {
        g.setColour (b.findColour (TextButton::buttonOnColourId));
        g.fillRect (frameArea);
    }

    if (highlighted)
    {
        g.setColour (qelstyle::withAlphaByte (b.findColour (TextButton::buttonOnColourId), 0xd4));
        g.drawRect (frameArea.toFloat(), 1.0f);
    }

    const auto text = b.getButtonText();

    // Arrows are drawn in the background pass; drawButtonText returns early for the same two
    // texts, and the two tests must stay in step.
    if (text == "<" || text == ">")
    {
        g.setColour (pressed ? b.findColour (TextButton::textColourOnId)
                             : b.findColour (TextButton::textColourOffId).withAlpha (highlighted ? 1.0f : 0.9f));
        g.fillPath (text == "<" ? leftArrow : rightArrow);
    }
}

void QelCLAF_MenuButton::drawButtonText (juce::Graphics& g, TextButton& b, bool, bool)
{
    const auto text = b.getButtonText();

    if (text == "<" || text == ">")
        return;

    auto colour = b.findColour (TextButton::textColourOnId);

    // Hover brightening applies only while the button is not down; a pressed button keeps its
    // plain on colour.
    if (b.getState() != juce::Button::buttonDown)
    {
        colour = b.findColour (TextButton::textColourOffId);

        if (qelstyle::isMouseOver (b))
            colour = colour.brighter (0.8f);
    }

    g.setColour (colour);
    // The font height is cut to whole pixels: a text area 18 high gives 13.5, so 13.
    g.setFont (juce::Font ("Bold", (float) (int) (0.75f * (float) textArea.getHeight()), juce::Font::bold));
    // The fitting lays out every glyph of the text before it cuts it short,
    // and a name from a shared project may be megabytes long; no more than
    // this fits on the button at any scale.
    constexpr int maxDrawnCharacters = 1024;
    // The text stays on one line and may be squeezed to 30% of its width before it is shortened.
    g.drawFittedText (text.substring (0, maxDrawnCharacters), textArea, juce::Justification::centred, 1, 0.3f);
}
