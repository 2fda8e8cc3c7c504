/*
 * Paints the sliders of the modulation panels: a knob with a value arc, a box showing its value as
 * text, a step drawn as a wave shape, and a bar with a marked minimum. Layout that depends on size
 * is kept in the style object and rebuilt when the size passed in changes, while colours, values
 * and hover state are read at each paint. Positions and amounts that go into geometry are first
 * limited and checked for being finite, so an odd value can't spoil a path.
 */
#include "ModuleSliderStyles.h"

#include "NumberBoxFormat.h"
#include "StyleHelpers.h"

#include <cmath>

namespace
{
// Replaces NaN and both infinities with the fallback and passes other values through.
float finiteOr (float v, float fallback) { return std::isfinite (v) ? v : fallback; }
}

//==============================================================================
void QelModule_CLAF_Knob1::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                             float startAngle, float endAngle, juce::Slider& s)
{
    const auto W = s.getWidth(), H = s.getHeight();

    if (width != lastWidth || height != lastHeight)
    {
        lastWidth = width;
        lastHeight = height;
        localBounds = { 0, 0, W, H };

        // The centre sits below the middle to leave the top free for the name: for a 100 x 100
        // area at the origin the radius is 37 and the centre (50, 62).
        knobRadius = 0.74f * (float) height * 0.5f;
        knobCentreX = (float) x + 0.5f * (float) width;
        knobCentreY = (float) y + 0.62f * (float) height;

        trackPath.clear();
        // Radians clockwise from twelve o'clock: 1.3 pi to 2.7 pi, or 234 to 486 degrees, a sweep
        // of 252 with the gap at the bottom. The value arc starts at startAngle instead, so the
        // two line up just when the slider's rotary range uses these same angles.
        trackPath.addCentredArc (knobCentreX, knobCentreY, 0.9f * knobRadius, 0.9f * knobRadius, 0.0f,
                                 4.0840702f, 8.4823008f, true);
        qelstyle::strokeInPlace (trackPath, 0.108f * (float) width);

        const auto w2 = (float) juce::jmax (W - 2, 0), h2 = (float) juce::jmax (H - 2, 0);
        cornerMarksPath.clear();
        // The marks begin at about a fifth of the height, right below the name strip, and frame
        // the knob alone.
        qelstyle::addCornerMarks (cornerMarksPath, 1.0f, 0.21f * h2, 1.0f + w2, h2, 0.12f * w2);
        markThickness = juce::jmax (0.02f * (float) width, 1.1f);

        // Measures the track after it has been stroked, so its thickness counts, and this has to
        // follow strokeInPlace. At 100 x 100 the track is about 77 across and 20 comes off each
        // side, leaving a disc of about 37.
        const auto d = juce::jmax (trackPath.getBounds().getWidth() - 2.0f * (float) juce::jmax ((int) (0.2f * (float) W), 1), 0.0f);
        discArea = juce::Rectangle<float> (d, d).withCentre ({ knobCentreX, knobCentreY });
        pointerLength = 0.65f * knobRadius;
        pointerWidth = 0.12f * 2.0f * knobRadius;
    }

    // A disabled knob doesn't react to the mouse.
    const bool hovered = qelstyle::isMouseOverOrDragging (s) && s.isEnabled();

    if (hovered)
    {
        g.setColour (s.findColour (juce::Slider::textBoxHighlightColourId));
        qelstyle::strokeMitered (g, cornerMarksPath, markThickness);
    }

    g.setColour (s.findColour (juce::Slider::textBoxOutlineColourId));

    if (! trackPath.isEmpty())
        g.fillPath (trackPath);

    // Limiting turns an infinity into -1 or 2, but NaN passes through jlimit, so the finite check
    // comes second and sends it to the start of the range.
    const auto pos = finiteOr (juce::jlimit (-1.0f, 2.0f, sliderPos), 0.0f);
    // Linear between the two angles: with 234 and 486 degrees, a position of 0.5 gives 360,
    // straight up.
    const auto angle = startAngle + pos * (endAngle - startAngle);
    const auto track = s.findColour (juce::Slider::trackColourId);

    juce::Path pointer;
    // Built around the origin, rotated there and then moved to the centre. With the two transforms
    // swapped it would swing about the component's corner.
    pointer.addRoundedRectangle (-pointerWidth / 2.0f, -0.33f * knobRadius, pointerWidth, pointerLength, 4.0f, 4.0f);
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (knobCentreX, knobCentreY));

    // Hovering swaps the look: a filled disc with a dark pointer in place of thin outlines in a
    // faint track colour.
    if (hovered)
    {
        g.setColour (qelstyle::withAlphaByte (track, 0xb3));
        g.fillEllipse (discArea);
        g.setColour (juce::Colour (0xff111111));
        g.fillPath (pointer);
    }
    else
    {
        g.setColour (qelstyle::withAlphaByte (track, 0x26));
        g.drawEllipse (discArea, 1.0f);
        qelstyle::strokeMitered (g, pointer, 1.0f);
    }

    juce::Path arc;
    // Same radius and thickness as the track, so the arc covers the part of it from the start to
    // the current angle.
    arc.addCentredArc (knobCentreX, knobCentreY, 0.9f * knobRadius, 0.9f * knobRadius, 0.0f, startAngle, angle, true);
    qelstyle::strokeInPlace (arc, 0.108f * (float) width);
    g.setColour (track);

    if (! arc.isEmpty())
        g.fillPath (arc);

    // The strip is what remains above the lower 80 percent: 20 pixels for a height of 100, with a
    // font of 16.
    const auto strip = H - juce::jmin (H, (int) (0.8f * (float) H));
    g.setFont (qelstyle::namedFont ("Bold", 0.8f * (float) strip));
    g.setColour (s.findColour (juce::Slider::textBoxTextColourId));
    qelstyle::drawCentredLine (g, s.getName(), localBounds.withHeight (strip));
}

//==============================================================================
void QelModule_CLAF_NumbBoxSlider::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float, float, float,
                                                     juce::Slider& s)
{
    // Has to run before anything reads frame, as the text bounds, the bracket path and its
    // thickness come from it.
    frame.update (s, width, height);
    g.fillAll (s.findColour (juce::Slider::backgroundColourId));

    const bool hovered = qelstyle::isMouseOverOrDragging (s);
    const auto H = (float) s.getHeight();
    // The formatter chooses the text from the slider's name and value, and also how large it is to
    // be; the slider position plays no part.
    const auto box = qelnumbox::formatModuleBox (s.getName(), s.getValue());

    g.setColour (s.findColour (juce::Slider::textBoxTextColourId));
    g.setFont (qelstyle::namedFont ("Robot Bold", (float) (int) (box.pointHeightFactor * H)));
    qelstyle::drawCentredLine (g, box.text, frame.localBounds);

    // Hover or dragging makes the brackets opaque and 1.8 times as thick.
    g.setColour (s.findColour (juce::Slider::textBoxOutlineColourId).withAlpha (hovered ? 1.0f : 0.4f));
    qelstyle::strokeMitered (g, frame.bracketPath, frame.bracketThickness * (hovered ? 1.8f : 1.0f));
}

//==============================================================================
QelModule_CLAF_WaveSlider::QelModule_CLAF_WaveSlider()
{
    // A bar slider without a text box gets a 1-pixel frame from the framework in
    // this colour; a step is drawn as its shape alone.
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
}

void QelModule_CLAF_WaveSlider::drawLinearSlider (juce::Graphics& g, int, int, int width, int height, float, float, float,
                                                  juce::Slider::SliderStyle, juce::Slider& s)
{
    const auto thumb = s.findColour (juce::Slider::thumbColourId);

    if (width != lastWidth || height != lastHeight || thumb != lastThumbColour)
    {
        lastWidth = width;
        lastHeight = height;
        lastThumbColour = thumb;
        localBounds = s.getLocalBounds();
    }

    g.setColour (qelstyle::withAlphaByte (thumb.darker (0.1f), 0x19));
    g.fillRect (localBounds);

    const auto value = s.getValue();
    // the shape functions turn the amount into whole pixels: keep it where that is safe
    const auto v = std::isfinite (value) ? (float) juce::jlimit (-1.0e3, 1.0e3, value) : 0.0f;
    // The value suffix serves here as the key of the shape, not as a unit. Changing a slider's
    // suffix therefore changes what is drawn, and an empty one leaves just the faint background.
    const auto key = s.getTextValueSuffix();
    juce::Path path;

    if (key.isEmpty())
        return;

    if (v > 0.0f)
    {
        if (auto shape = shapeMaps->findIndexedShape (key))
            shape (path, v, localBounds);
    }
    else
    {
        const auto b = localBounds.toFloat();
        path.startNewSubPath (b.getX(), b.getBottom() - 2.0f);
        path.lineTo (b.getRight(), b.getBottom() - 2.0f);
    }

    if (path.isEmpty())
        return;

    const auto pb = path.getBounds();
    // Fades from the top of the shape to its bottom, not over the whole slider, so a low shape
    // gets the full fade too. The flat line encloses no area and shows through its stroke alone.
    g.setGradientFill (juce::ColourGradient (qelstyle::withAlphaByte (thumb.brighter (0.1f), 0x5e), pb.getCentreX(), pb.getY(),
                                             qelstyle::withAlphaByte (thumb.darker (0.1f), 0x0a), pb.getCentreX(), pb.getBottom(),
                                             false));
    g.fillPath (path);

    g.setColour (thumb.brighter (0.1f));
    qelstyle::strokeMitered (g, path, 0.035f * (float) s.getWidth());
}

//==============================================================================
void QelCLAF_ProbLFO_ProbSlider::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                   float minSliderPos, float, juce::Slider::SliderStyle, juce::Slider& s)
{
    const auto W = s.getWidth(), H = s.getHeight();

    if (width != lastWidth || height != lastHeight)
    {
        lastWidth = width;
        lastHeight = height;
        localBounds = { 0, 0, W, H };
        trackArea = { 1.0f, 0.0f, (float) juce::jmax (W - 2, 0), (float) juce::jmax (H, 0) };
    }

    g.setColour (s.findColour (juce::Slider::backgroundColourId));
    g.fillRoundedRectangle (trackArea, 4.0f);

    const auto outline = s.findColour (juce::Slider::textBoxOutlineColourId);
    g.setColour (outline);
    // positions of a value far out of range are held near the slider
    const auto heldNear = [&] (float p) { return juce::jlimit ((float) y - 1.0e4f, (float) (y + height) + 1.0e4f, finiteOr (p, (float) (y + height))); };
    const auto minPos = heldNear (minSliderPos);
    // Two rules across the track, one at the minimum position and one at the top, drawn before the
    // bar.
    g.drawLine (trackArea.getX(), minPos, trackArea.getRight(), minPos, 1.0f);
    g.drawLine (trackArea.getX(), (float) y, trackArea.getRight(), (float) y, 1.0f);

    const auto pos = heldNear (sliderPos);
    g.setColour (s.findColour (juce::Slider::trackColourId));
    // The bar reaches from the value's position to the bottom: at 30 of 100 it is 70 high, and a
    // position below the bottom gives 0. For a width of 41 it starts at 4.7 and is 31.6 wide,
    // leaving 4.7 on either side.
    g.fillRect (juce::Rectangle<float> ((float) x + 0.5f + 0.105f * (float) (width - 1), pos,
                                        juce::jmax (0.79f * (float) (width - 1), 0.0f),
                                        juce::jmax ((float) (y + height) - pos, 0.0f)));

    // The frame goes last so that the bar can't cover it.
    g.setColour (outline);
    g.drawRect (localBounds.toFloat(), 1.0f);
}
