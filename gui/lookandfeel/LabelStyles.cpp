/*
 * Paints labels and scroll bar thumbs afresh from what the component holds at that moment: its
 * size, text, colours and, for section headers, its component ID. Nothing is kept between calls.
 * The help line and the enabled value displays share one routine, which fills the background and
 * then writes the text one pixel in from the edges. Text sizes follow the label's height, not the
 * font that the getLabelFont overrides return.
 */
#include "LabelStyles.h"

#include "StyleHelpers.h"
#include "StyleIcons.h"

namespace
{
juce::Rectangle<int> textAreaOf (const juce::Label& l)
{
    return { 1, 1, qelstyle::nonNegative (l.getWidth() - 2), qelstyle::nonNegative (l.getHeight() - 2) };
}

void drawHelpLineText (juce::Graphics& g, juce::Label& l)
{
    g.fillAll (l.findColour (juce::Label::backgroundColourId));
    // Rounded to a whole size: a label 24 high gives 19.2, so 19.
    g.setFont (qelstyle::namedFont ("Bold", (float) juce::roundToInt ((float) l.getHeight() * 0.8f)));
    g.setColour (l.findColour (juce::Label::textColourId));

    const auto area = textAreaOf (l);

    // Long text is squeezed to as little as a tenth of its width before it is cut short. A label
    // at most 2 pixels wide or high gets only its background.
    if (! area.isEmpty())
        g.drawFittedText (l.getText(), area, l.getJustificationType(), 1, 0.1f);
}
}

void QelCLAF_TooltipLabel::drawLabel (juce::Graphics& g, juce::Label& l)   { drawHelpLineText (g, l); }
juce::Font QelCLAF_TooltipLabel::getLabelFont (juce::Label& l)             { return l.getFont(); }

void QelCLAF_PitchDispLabel::drawLabel (juce::Graphics& g, juce::Label& l)
{
    if (l.isEnabled())
    {
        drawHelpLineText (g, l);
        return;
    }

    // The background is not filled here, so whatever lies behind the label shows inside the frame;
    // alpha 0x21 is about 13 %.
    g.setColour (qelstyle::withAlphaByte (l.findColour (juce::Label::textColourId), 0x21));
    g.drawRect (textAreaOf (l).toFloat(), 1.0f);
}

juce::Font QelCLAF_PitchDispLabel::getLabelFont (juce::Label& l)           { return l.getFont(); }

void QelCLAF_SectionLabel::drawLabel (juce::Graphics& g, juce::Label& l)
{
    const auto b = l.findColour (juce::Label::backgroundColourId);
    const auto area = l.getLocalBounds().toFloat();

    // Both forms derive their colours from the background colour and ignore the label's text
    // colour. The last setColour of each branch is the one the text is drawn in, so it has to stay
    // last.
    if (l.getComponentID() == "dark")
    {
        g.setColour (qelstyle::withAlphaByte (b, 0x59));
        g.drawRect (area, 1.0f);
        g.setColour (qelstyle::withAlphaByte (b.brighter (0.3f), 0xe6));
    }
    else
    {
        g.setColour (b.brighter (0.1f));
        g.fillRect (area);
        g.setColour (b.darker (0.4f));
        g.drawRect (area, 1.0f);
        g.setColour (juce::Colour (0xff121212));
    }

    g.setFont (qelstyle::namedFont ("Bold", (float) l.getHeight() * 0.6f));
    qelstyle::drawCentredLine (g, l.getText(), l.getLocalBounds());
}

juce::Font QelCLAF_SectionLabel::getLabelFont (juce::Label& l)             { return l.getFont(); }

void QelCLAF_InfoIcon::drawLabel (juce::Graphics& g, juce::Label& l)
{
    auto icon = qelicons::infoIcon();
    // A 40 by 20 label scales the icon by 20/512 and leaves 10 pixels free on its left and right.
    const auto w = (float) l.getWidth(), h = (float) l.getHeight();

    // Fit the 512-unit design box, not the outline's bounds, so the icon is a
    // square of side min(w, h) centred in the label.
    if (w > 0.0f && h > 0.0f)
        icon.applyTransform (juce::RectanglePlacement (juce::RectanglePlacement::centred)
                                 .getTransformToFit ({ 0.0f, 0.0f, 512.0f, 512.0f }, { 0.0f, 0.0f, w, h }));

    g.setColour (l.findColour (juce::Label::textColourId));
    g.fillPath (icon);
}

void QelCLAF_Trivexv2_Scrollbar::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                                bool vertical, int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown)
{
    // The thumb's start and size run along the bar's axis; across it the thumb takes the bar's
    // full breadth.
    const auto thumb = vertical ? juce::Rectangle<int> (x, thumbStart, width, thumbSize)
                                : juce::Rectangle<int> (thumbStart, y, thumbSize, height);

    // An idle thumb at alpha byte 0x7f, as the program has always drawn it.
    const auto colour = bar.findColour (juce::ScrollBar::thumbColourId);
    g.setColour (qelstyle::withAlphaByte (colour, (isMouseOver || isMouseDown) ? 0xff : 0x7f));

    // One pixel is left free on each side: a 12 by 50 thumb is painted 10 by 48, and one 2 pixels
    // thick or less not at all.
    const juce::Rectangle<float> inset ((float) thumb.getX() + 1.0f, (float) thumb.getY() + 1.0f,
                                        (float) qelstyle::nonNegative (thumb.getWidth() - 2),
                                        (float) qelstyle::nonNegative (thumb.getHeight() - 2));

    if (! inset.isEmpty())
        g.fillRoundedRectangle (inset, 4.0f);
}
