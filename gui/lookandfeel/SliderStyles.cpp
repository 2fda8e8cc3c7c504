/*
 * Paints two kinds of slider: a five-cell selector in two skins and a thin vertical line with a
 * thumb. Each paint call first refreshes geometry cached by size, then reads the slider's colours,
 * value and state afresh. The selector's shared paint method lays out the cells, picks the lit one
 * and leaves cell filling and the frame colour to the skin's overrides. The hover frame comes
 * last, over the rest, and disabled sliders return before it.
 */
#include "SliderStyles.h"

#include "StyleHelpers.h"

#include <cmath>

// The cache is keyed on the width and height passed in, while the cells are measured from the
// slider's own size. The cached size starts at 0 x 0, so a first call with that size returns with
// empty cells.
void OctaveCells::update (const juce::Slider& s, int width, int height)
{
    if (width == cachedWidth && height == cachedHeight)
        return;

    cachedWidth = width;
    cachedHeight = height;

    const auto W = (float) s.getWidth(), H = (float) s.getHeight();
    sliderBounds = { 0.0f, 0.0f, W, H };

    // Cells and gaps are placed outwards from the centre. With W = 100 a cell is 16 wide, the gap
    // is 4 and the cells start at 2, 22, 42, 62 and 82. The gap is held at 1 or more, so at W = 20
    // the row fills the width exactly.
    const auto c = 0.16f * W;
    const auto gap = juce::jmax (0.04f * W, 1.0f);
    const auto middle = 0.5f * W - 0.5f * c;
    const float xs[5] = { middle - 2.0f * (gap + c), middle - gap - c, middle, middle + c + gap, middle + 2.0f * (c + gap) };

    for (int i = 0; i < 5; ++i)
        cells[i] = { xs[i], 0.0f, c, H };
}

int OctaveCells::selectedIndex (double value) noexcept
{
    // The range is tested before the cast because converting a non-finite or too large double to
    // int is undefined. Values between -1 and 0 truncate to 0 and light the first cell; 4.9 gives
    // 4, and 5.0 gives -1.
    if (! std::isfinite (value) || value <= -1.0 || value >= 5.0)
        return -1;

    return (int) value;
}

//==============================================================================
void QelCLAF_OctaveCellsStyle::drawLinearSlider (juce::Graphics& g, int, int, int width, int height, float, float, float,
                                                 juce::Slider::SliderStyle, juce::Slider& s)
{
    layout.update (s, width, height);

    if (! s.isEnabled())
    {
        g.setColour (s.findColour (juce::Slider::backgroundColourId).withMultipliedAlpha (0.8f));

        for (const auto& cell : layout.cells)
            g.drawRect (cell, 1.0f);

        return;
    }

    // An index of -1 matches no cell, so all five get the background colour.
    const int selected = OctaveCells::selectedIndex (s.getValue());
    const auto track = s.findColour (juce::Slider::trackColourId);
    const auto background = s.findColour (juce::Slider::backgroundColourId);

    for (int i = 0; i < 5; ++i)
        fillCell (g, layout.cells[i], i == selected ? track : background);

    if (qelstyle::isMouseOverOrDragging (s))
    {
        g.setColour (hoverFrameColour (track));
        g.drawRect (layout.sliderBounds, 1.0f);
    }
}

void QelCLAF_OctSlider::fillCell (juce::Graphics& g, const juce::Rectangle<float>& cell, juce::Colour colour) const
{
    g.setColour (colour);
    g.fillRect (cell);
}

juce::Colour QelCLAF_OctSlider::hoverFrameColour (juce::Colour track) const
{
    return qelstyle::withAlphaByte (track, 0x7a);
}

void QelCLAF_OctSliderLight::fillCell (juce::Graphics& g, const juce::Rectangle<float>& cell, juce::Colour colour) const
{
    // The dark fill covers the whole cell and the colour goes on top, inset by 1, which leaves a
    // one-pixel rim: a 16 x 20 cell gets a 14 x 18 centre. The limits keep cells under 2 pixels
    // from getting a negative size.
    g.setColour (juce::Colour (0xff121212));
    g.fillRect (cell);
    g.setColour (colour);
    g.fillRect (juce::Rectangle<float> (cell.getX() + 1.0f, cell.getY() + 1.0f,
                                        juce::jmax (cell.getWidth() - 2.0f, 0.0f), juce::jmax (cell.getHeight() - 2.0f, 0.0f)));
}

juce::Colour QelCLAF_OctSliderLight::hoverFrameColour (juce::Colour) const
{
    return juce::Colour (0xff606060);
}

//==============================================================================
void QelCLAF_VerticalSlider::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                               float, float, juce::Slider::SliderStyle, juce::Slider& s)
{
    const auto cx = (float) x + 0.5f * (float) width;

    if (width != cachedWidth || height != cachedHeight)
    {
        cachedWidth = width;
        cachedHeight = height;
        sliderBounds = s.getLocalBounds().toFloat();
        // A fifth of the width, at most 4: a width of 15 gives 3, and 20 or more gives 4. The
        // value line and the thumb are scaled from it too.
        trackWidth = juce::jmin (0.2f * (float) width, 4.0f);
        trackBottom = { cx, (float) (y + height) };
        trackTop = { cx, (float) y };
        trackPath.clear();
        trackPath.startNewSubPath (trackBottom);
        trackPath.lineTo (trackTop);
    }


    if (trackWidth > 0.0f)
    {
        g.setColour (s.findColour (juce::Slider::backgroundColourId));
        g.strokePath (trackPath, juce::PathStrokeType (trackWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // A non-finite position falls back to the bottom of the track, and others are held within
    // 10000 pixels of it, so the path and the thumb get finite, bounded coordinates.
    const auto pos = std::isfinite (sliderPos) ? juce::jlimit ((float) y - 1.0e4f, (float) (y + height) + 1.0e4f, sliderPos)
                                               : trackBottom.y;
    const auto track = s.findColour (juce::Slider::trackColourId);

    if (trackWidth > 0.0f)
    {
        juce::Path value;
        value.startNewSubPath (trackBottom);
        value.lineTo (cx, pos);
        g.setColour (track);
        g.strokePath (value, juce::PathStrokeType (0.25f * trackWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    if (! s.isEnabled())
        return;

    g.setColour (s.findColour (juce::Slider::thumbColourId));
    // With a track width of 4 the thumb is 12.8 x 4.8, centred on the position.
    g.fillRoundedRectangle (juce::Rectangle<float> (3.2f * trackWidth, 1.2f * trackWidth).withCentre ({ cx, pos }), 1.0f);

    if (qelstyle::isMouseOverOrDragging (s))
    {
        g.setColour (qelstyle::withAlphaByte (track, 0xb3));
        g.drawRoundedRectangle (sliderBounds, 2.0f, 1.5f);
    }
}
