/*
 * Paints the rotary knobs from cached layouts: a paint first rebuilds the paths if the size it was
 * given differs from the cached one, then turns the slider position into an angle and draws from
 * the back to the front. Two of the styles share PitchKnobGeometry and the file-local drawing
 * helpers, while the other two keep their paths in their own members. Colours, the enabled state
 * and the value are read at every paint, since they can change without a new size. Positions pass
 * through safePos before they reach a path.
 */
#include "KnobStyles.h"

#include "StyleHelpers.h"
#include "gui/lookandfeel/SharedShapeMaps.h"

#include <cmath>

namespace
{
// Angles run clockwise from the top, so this is 216 to 504 degrees: a sweep of 288 degrees with a
// 72 degree gap centred at the bottom.
constexpr float arcStart = 3.7699115f;   // 1.2 pi
constexpr float arcEnd = 8.796459f;      // 2.8 pi

bool isEnabledKnob (const juce::Slider& s)      { return s.isEnabled(); }
// A disabled knob counts as not highlighted even under the mouse, so callers need no check of
// their own before drawing the bracket.
bool isHighlightedKnob (const juce::Slider& s)  { return s.isEnabled() && qelstyle::isMouseOverOrDragging (s); }

// With the range 1.2 pi to 2.8 pi a position of 0.5 gives 2 pi, which points straight up.
// Positions outside 0..1 carry on past the ends.
float valueAngle (float sliderPos, float start, float end)
{
    return start + sliderPos * (end - start);
}

// A sliderPos the paths can use: the framework passes the value's proportion,
// which for a value out of range or not finite may be anything.
float safePos (float sliderPos)
{
    // The limits leave room for a moderate overshoot: 1.5 passes unchanged, 5 becomes 2, and NaN
    // or infinity becomes 0.
    return std::isfinite (sliderPos) ? juce::jlimit (-1.0f, 2.0f, sliderPos) : 0.0f;
}

void fillIfAny (juce::Graphics& g, const juce::Path& p)
{
    if (! p.isEmpty())
        g.fillPath (p);
}

// The rectangle is given relative to the knob's centre with negative y upwards, so at angle 0 the
// pointer stands upright. Rotation must come before the move to (cx, cy), or the pointer would
// swing around the component's origin.
juce::Path rotatedPointer (float left, float top, float right, float bottom, float angle, float cx, float cy)
{
    juce::Path p;
    p.addRectangle (juce::Rectangle<float> (left, top, right - left, bottom - top));
    p.applyTransform (juce::AffineTransform::rotation (angle).translated (cx, cy));
    return p;
}

// Value arc from 1.2 pi, whatever the slider's start angle.
void fillValueArc (juce::Graphics& g, const PitchKnobGeometry& geo, float angle, float thickness)
{
    juce::Path arc;
    // The arc ends at the same angle the pointer is drawn at, so the two meet for whatever range
    // the slider has.
    arc.addCentredArc (geo.centreX, geo.centreY, geo.radius, geo.radius, 0.0f, arcStart, angle, true);
    qelstyle::strokeInPlace (arc, thickness);
    fillIfAny (g, arc);
}

// The band of the slider's height below the caption (the top 18 % and a gap).
struct KnobBand
{
    int top, height;
};

// The knob circle of the pitch-style knobs: 74 % of the height across, centred
// on the width and on the band below the caption, which it returns.
template <typename Knob>
KnobBand placeKnobCircle (Knob& knob, int sliderHeight, int x, int width, int height)
{
    const auto sh = sliderHeight;
    // For a slider 90 high, t is 17 and the gap 2, so the band starts at 19 and is 71 high, which
    // puts centreY at 54. With a knob height of 90 the radius is 33.3.
    const auto t = sh - (int) (0.82f * (float) sh);
    const auto gap = juce::jmax (1, (int) (0.03f * (float) sh));
    // On a tiny slider the caption and gap can exceed the height: at 1 pixel t + gap is 2, so the
    // top is held at 1 and the band height at 0 instead of going negative.
    const auto knobTop = juce::jmin (t + gap, sh);
    const auto knobHeight = juce::jmax (0, sh - (t + gap));

    knob.radius = 0.74f * (float) height * 0.5f;
    knob.centreX = (float) x + 0.5f * (float) width;
    knob.centreY = (float) (knobTop + knobHeight / 2);
    knob.arcLeft = knob.centreX - knob.radius;
    knob.arcTop = knob.centreY - knob.radius;
    knob.arcDiameter = 2.0f * knob.radius;
    return { knobTop, knobHeight };
}

// The pointer of an enabled knob, in the thumb colour while highlighted and
// in the idle colour otherwise, and the bracket of a highlighted one.
void drawPointerAndBracket (juce::Graphics& g, const PitchKnobGeometry& geo, float angle, juce::Colour thumb,
                            bool enabled, bool highlighted, juce::Colour idlePointer)
{
    if (enabled)
    {
        g.setColour (highlighted ? thumb : idlePointer);
        // The pointer covers 16 % to 73 % of the radius, leaving the middle of the knob free.
        g.fillPath (rotatedPointer (-geo.pointerWidth / 2.0f, -0.73f * geo.radius, geo.pointerWidth / 2.0f,
                                    -0.16f * geo.radius, angle, geo.centreX, geo.centreY));
    }

    if (highlighted)
    {
        g.setColour (qelstyle::withAlphaByte (thumb, 0xcc));
        qelstyle::strokeMitered (g, geo.bracketPath, geo.bracketThickness);
    }
}

// Caption and the optional -/+ marks of the pitch and cyber knobs.
void drawCaptionAndMarks (juce::Graphics& g, const juce::Slider& s, const PitchKnobGeometry& geo,
                          float sliderPos, juce::uint8 disabledAlpha)
{
    // The name \"bal\" suppresses the caption, and by returning here the marks as well.
    if (s.getName() == "bal")
        return;

    g.setFont (qelstyle::namedFont ("Bold", 0.83f * (float) geo.captionArea.getHeight()));
    g.setColour (qelstyle::withAlphaByte (s.findColour (juce::Slider::textBoxTextColourId), isEnabledKnob (s) ? 0xff : disabledAlpha));
    qelstyle::drawCentredLine (g, s.getName(), geo.captionArea, 0.5f);

    // The value suffix serves as a style flag here and not as a unit. It must match exactly, so
    // one knob cannot be both \"bipolar\" and \"dark\".
    if (s.getTextValueSuffix() != "bipolar")
        return;

    const auto sw = s.getWidth(), sh = s.getHeight();
    const auto inset = juce::roundToInt (0.08f * geo.arcDiameter);
    const juce::Rectangle<int> marks (inset, (int) (0.8f * (float) sh),
                                      qelstyle::nonNegative (sw - 2 * inset), (int) (0.2f * (float) sh));
    const juce::Colour lit (0xffcc0099), unlit (0x4c363636);

    // Both comparisons are strict, so a knob exactly at 0.5 shows both marks unlit.
    g.setColour (sliderPos < 0.5f ? lit : unlit);
    g.drawFittedText ("-", marks, juce::Justification::topLeft, 1, 0.5f);
    g.setColour (sliderPos > 0.5f ? lit : unlit);
    g.drawFittedText ("+", marks, juce::Justification::topRight, 1, 0.5f);
}
}

void PitchKnobGeometry::update (const juce::Slider& s, int x, int, int width, int height, float trackWidthFactor)
{
    // The paths depend on the size and not on the value, so turning the knob reuses them and only
    // a new width or height rebuilds them.
    if (width == cachedWidth && height == cachedHeight)
        return;

    cachedWidth = width;
    cachedHeight = height;

    const auto sw = s.getWidth(), sh = s.getHeight();
    localBounds = { 0, 0, sw, sh };

    const auto band = placeKnobCircle (*this, sh, x, width, height);
    pointerLength = 0.57f * radius;
    pointerWidth = 0.09f * arcDiameter;

    trackPath.clear();
    trackPath.addCentredArc (centreX, centreY, radius, radius, 0.0f, arcStart, arcEnd, true);
    // The arc is turned into the outline of its own stroke once here, so a paint only has to fill
    // it. The width never drops below one pixel, which keeps the track visible on small knobs.
    qelstyle::strokeInPlace (trackPath, juce::jmax ((float) width * trackWidthFactor, 1.0f));

    const auto icx = (int) centreX, icy = (int) centreY;
    // Continuing with 90 by 90, arcDiameter is 66.6: the outer square loses 20 on each side and
    // becomes 50, the body square loses 5 more on each side and becomes 40. The disc radius of 25
    // stays well inside the track at 33.3.
    const auto s1 = juce::jmax (0, sh - 2 * juce::roundToInt (0.3f * arcDiameter));
    outerSquare = { icx - s1 / 2, icy - s1 / 2, s1, s1 };
    const auto s2 = juce::jmax (0, s1 - 2 * (int) (0.09f * arcDiameter));
    bodySquare = { icx - s2 / 2, icy - s2 / 2, s2, s2 };

    // Half the side is added back after being subtracted above, so this is the whole-pixel centre
    // both squares were placed around. The body and the inner disc are scaled about this one
    // point.
    const auto ocx = (float) (outerSquare.getX() + outerSquare.getWidth() / 2);
    const auto ocy = (float) (outerSquare.getY() + outerSquare.getHeight() / 2);

    bodyPath.clear();
    bodyPath.addEllipse (bodySquare.toFloat());
    bodyPath.applyTransform (juce::AffineTransform::scale (0.98f, 0.98f, ocx, ocy));

    innerDiscPath.clear();
    // The sweep from pi to 3 pi is a full circle, which is then shrunk to 80 % of the knob radius.
    innerDiscPath.addCentredArc (centreX, centreY, radius, radius, 0.0f,
                                 juce::MathConstants<float>::pi, 3.0f * juce::MathConstants<float>::pi, true);
    innerDiscPath.closeSubPath();
    innerDiscPath.applyTransform (juce::AffineTransform::scale (0.8f, 0.8f, ocx, ocy));

    const auto captionInset = juce::roundToInt (0.23f * arcDiameter);
    captionArea = { captionInset, (int) (0.01f * (float) sh), juce::jmax (0, sw - 2 * captionInset), (int) (0.2f * (float) sh) };

    // The bracket frames the band below the caption, one pixel in from its edges. The sizes are
    // held at 0 for sliders under 2 pixels.
    buildCornerBracketsPath (bracketPath, { 1.0f, (float) band.top + 1.0f, (float) juce::jmax (0, sw - 2),
                                            (float) juce::jmax (0, band.height - 2) });
    bracketThickness = juce::jmax (0.03f * (float) juce::jmax (0, sw - 2), 1.0f);
    // No real pixel scale is 0, so this makes the next updateStrokes rebuild its outlines from the
    // new bodyPath.
    strokesPixelScale = 0.0f;
}

// Stroked outlines are refined for the pixel scale of the target, so they are rebuilt when the
// scale changes as well as after a new layout. It reads bodyPath and bodySquare, so update must
// run first.
void PitchKnobGeometry::updateStrokes (float pixelScale)
{
    if (pixelScale == strokesPixelScale)
        return;

    strokesPixelScale = pixelScale;
    const auto s2 = (float) bodySquare.getWidth();
    // k squeezes the shadow vertically by 1.6 pixels over the body's height: a side of 40 gives
    // 0.96. An empty body takes 1 and avoids a division by zero.
    const auto k = s2 > 0.0f ? (s2 - 1.6f) / s2 : 1.0f;

    juce::PathStrokeType (1.0f).createStrokedPath (bodyShadowStroke, bodyPath,
                                                   juce::AffineTransform::scale (1.0f, k).translated (0.0f, k), pixelScale);
    juce::PathStrokeType (1.0f).createStrokedPath (bodyEdgeStroke, bodyPath, {}, pixelScale);
    juce::PathStrokeType (0.016f * arcDiameter).createStrokedPath (bodyShineStroke, bodyPath, {}, pixelScale);
    juce::PathStrokeType (2.0f).createStrokedPath (bodyRimStroke, bodyPath, {}, pixelScale);
}

//==============================================================================
void QelTrivexv2_CLAF_PitchKnob2::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                    float startAngle, float endAngle, juce::Slider& s)
{
    const bool dark = s.getTextValueSuffix() == "dark";
    geometry.update (s, x, y, width, height, dark ? 0.05f : 0.035f);
    auto& geo = geometry;

    const auto pos = safePos (sliderPos);
    const auto angle = valueAngle (pos, startAngle, endAngle);
    const bool enabled = isEnabledKnob (s), highlighted = isHighlightedKnob (s);
    const auto thumb = s.findColour (juce::Slider::thumbColourId);

    g.setColour (juce::Colour (dark ? 0xff404040 : 0xff585858));
    fillIfAny (g, geo.trackPath);

    if (enabled)
    {
        // The value arc is drawn over the track on the same radius, and the discs painted later
        // stay inside both.
        g.setColour (qelstyle::withAlphaByte (thumb, dark ? 0xb3 : 0xff));
        fillValueArc (g, geo, angle, juce::jmax ((float) width * (dark ? 0.05f : 0.065f), 1.0f));
    }

    g.setColour (juce::Colour (0xff000000));
    g.fillEllipse (geo.outerSquare.toFloat());

    const auto s2 = (float) geo.bodySquare.getWidth();

    // With no body there is nothing to shade, and the gradients below would have no extent.
    if (! geo.bodyPath.isEmpty() && s2 > 0.0f)
    {
        const auto bb = geo.bodyPath.getBounds();
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff404040), bb.getCentreX(), 0.5f * s2,
                                                 juce::Colour (0xff141414), 0.0f, s2, true));
        g.fillPath (geo.bodyPath);

        // The scale comes from the current graphics context, so it must be refreshed here, before
        // the first stroke outline is filled.
        geo.updateStrokes (g.getInternalContext().getPhysicalPixelScaleFactor());
        g.setColour (juce::Colour (0x01ffffff));
        g.fillPath (geo.bodyShadowStroke);
        g.setColour (juce::Colour (0x66000000));
        g.fillPath (geo.bodyEdgeStroke);

        g.setGradientFill (juce::ColourGradient (juce::Colour (0x26ffffff), 0.0f, 0.0f,
                                                 juce::Colour (0x00ffffff), bb.getWidth(), 0.3f * s2, false));
        g.fillPath (geo.bodyPath);
        g.setColour (juce::Colour (0x25ffffff));
        g.fillPath (geo.bodyShineStroke);
    }

    if (! geo.innerDiscPath.isEmpty())
    {
        const auto ib = geo.innerDiscPath.getBounds();
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x33ffffff), ib.getX(), ib.getY(),
                                                 juce::Colour (0x0cffffff), ib.getWidth(), ib.getHeight(), false));
        g.fillPath (geo.innerDiscPath);
    }

    // The pointer comes after the body and the inner disc, since both are drawn over the area it
    // occupies.
    drawPointerAndBracket (g, geo, angle, thumb, enabled, highlighted, juce::Colour (0xbfe7e7e7));

    drawCaptionAndMarks (g, s, geo, pos, 0x4c);
}

//==============================================================================
void QelTrivexv2_CLAF_CyberKnob::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                   float startAngle, float endAngle, juce::Slider& s)
{
    geometry.update (s, x, y, width, height, 0.05f);
    auto& geo = geometry;

    const auto pos = safePos (sliderPos);
    const auto angle = valueAngle (pos, startAngle, endAngle);
    const bool enabled = isEnabledKnob (s), highlighted = isHighlightedKnob (s);
    const auto thumb = s.findColour (juce::Slider::thumbColourId);

    // The track uses the thumb colour faintly, at 20 % when enabled and about 7 % when disabled,
    // so the nearly opaque value arc of the same width stands out against it.
    g.setColour (qelstyle::withAlphaByte (thumb, enabled ? 0x33 : 0x11));
    fillIfAny (g, geo.trackPath);

    if (enabled)
    {
        g.setColour (qelstyle::withAlphaByte (thumb, 0xe6));
        fillValueArc (g, geo, angle, juce::jmax ((float) width * 0.05f, 1.0f));
    }

    if (! geo.bodyPath.isEmpty())
    {
        geo.updateStrokes (g.getInternalContext().getPhysicalPixelScaleFactor());
        g.setColour (juce::Colour (0xff303030));
        // This style shows the body only as a ring and leaves its inside unpainted, so of the
        // outlines built by updateStrokes it needs just the rim.
        g.fillPath (geo.bodyRimStroke);
    }

    drawPointerAndBracket (g, geo, angle, thumb, enabled, highlighted, juce::Colour (0x8ce7e7e7));

    // 0x7f: the byte the cyber caption has always had when disabled
    drawCaptionAndMarks (g, s, geo, pos, 0x7f);
}

//==============================================================================
void QelTrivexv2_CLAF_PitchKnob3::drawRotarySlider (juce::Graphics& g, int x, int, int width, int height, float sliderPos,
                                                    float startAngle, float endAngle, juce::Slider& s)
{
    const auto sw = s.getWidth(), sh = s.getHeight();

    if (width != cachedWidth)
    {
        cachedWidth = width;
        localBounds = { 0, 0, sw, sh };

        placeKnobCircle (*this, sh, x, width, height);

        ringPath.clear();

        if (arcDiameter > 0.0f)
        {
            // The angles are 1.25 pi and 2.75 pi, a 270 degree ring open for 90 degrees at the
            // bottom. A knob without size keeps an empty path, from which all the sizes below come
            // out as 0.
            ringPath.addPieSegment (arcLeft, arcTop, arcDiameter, arcDiameter, 3.926991f, 8.63938f, innerProportion);
            ringPath.closeSubPath();
        }

        const auto bw = ringPath.getBounds().getWidth();
        // Each square is cut from the one before: a ring 100 wide gives a shadow disc of 84 and a
        // body of 75.6.
        const auto side = juce::jmax (0.0f, bw - 2.0f * 0.08f * bw);
        const auto bodySide = juce::jmax (0.0f, side - 2.0f * 0.05f * side);
        shadowSquare = juce::Rectangle<float> (side, side).withCentre ({ centreX, centreY });
        bodySquare = juce::Rectangle<float> (bodySide, bodySide).withCentre ({ centreX, centreY });
        bodyPath.clear();
        bodyPath.addEllipse (bodySquare);

        const auto pw = 0.12f * arcDiameter;
        pointerPath.clear();
        // The pointer is stored upright around the origin and gets its rotation only while it is
        // filled, so the cached path serves every value.
        pointerPath.addRectangle (-pw / 2.0f, -0.8f * radius, pw, 0.23f * radius);

        // The caption takes what 79 % of the height leaves over: at 90 high that is 90 - 71 = 19
        // pixels. The bracket starts right below it.
        captionArea = { 0, 0, sw, sh - juce::jmin ((int) (0.79f * (float) sh), sh) };

        const auto leg = (float) (int) (0.1f * (float) sw);
        bracketPath.clear();
        qelstyle::addCornerMarks (bracketPath, 0.0f, (float) captionArea.getHeight(), (float) sw,
                                  (float) (int) (0.95f * (float) sh), leg);
        bracketThickness = juce::jmax (0.035f * (float) width, 1.0f);
    }

    const auto angle = valueAngle (safePos (sliderPos), startAngle, endAngle);
    const bool enabled = isEnabledKnob (s), highlighted = isHighlightedKnob (s);

    if (highlighted)
    {
        g.setColour (juce::Colour (0xff393939));
        qelstyle::strokeMitered (g, bracketPath, bracketThickness);
    }

    g.setColour (s.findColour (juce::Slider::rotarySliderOutlineColourId));
    fillIfAny (g, ringPath);

    g.setColour (juce::Colour (0xff0c0c0c));
    g.fillEllipse (shadowSquare);
    g.setColour (juce::Colour (0xff3a3a3a));
    g.fillEllipse (bodySquare);

    // Only the cap colour and the pointer tell an enabled knob from a disabled one; ring and body
    // look the same in both states.
    const auto cap = enabled ? s.findColour (juce::Slider::thumbColourId) : juce::Colour (0xff323232);
    const auto body = bodyPath.getBounds();
    const auto bW = body.getWidth(), bH = body.getHeight();

    if (! body.isEmpty())
    {
        juce::Path shadowShape;
        shadowShape.addEllipse (body.reduced (0.03f * bW));
        // The shadow is drawn before the body and shifted right and down, by 9 and 10 pixels for a
        // body of 60, so the body covers most of it and a crescent remains at the lower right.
        juce::DropShadow (juce::Colour (0x7f000000), 4, { (int) (0.15f * bW), (int) (0.18f * bH) }).drawForPath (g, shadowShape);

        g.setColour (juce::Colour (0xff000000));
        g.fillEllipse (body);

        g.setGradientFill (juce::ColourGradient (juce::Colour (0xb32a2a2a), 0.5f * bW, 0.5f * bH,
                                                 juce::Colour (0xb3000000), 0.5f * bW, bH, true));
        g.fillPath (bodyPath);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x0cffffff), 0.0f, 0.0f,
                                                 juce::Colour (0x19000000), bW, bH, false));
        g.fillPath (bodyPath);

        // The cap leaves a black rim: 7 % off each side gives 86 % of the body, and 8 % off each
        // side of that leaves a cap about 72 % of the body wide.
        const auto capOuter = body.reduced (0.07f * bW);
        g.setColour (juce::Colour (0xff000000));
        g.fillEllipse (capOuter);
        g.setColour (cap.brighter (0.2f));
        g.fillEllipse (capOuter.reduced (0.08f * capOuter.getWidth()));
    }

    if (enabled)
    {
        g.setColour (juce::Colour (0xffcccccc));
        g.fillPath (pointerPath, juce::AffineTransform::rotation (angle).translated (centreX, centreY));
    }

    if (s.getName() != "bal")
    {
        g.setFont (juce::Font ("Bold", (float) (int) (0.95f * (float) captionArea.getHeight()), juce::Font::bold));
        g.setColour (s.findColour (juce::Slider::textBoxTextColourId));
        qelstyle::drawCentredLine (g, s.getName(), captionArea, 0.5f);
    }
}

//==============================================================================
void QelTrivexv2_CLAF_ModKnob::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                 float startAngle, float endAngle, juce::Slider& s)
{
    const auto sw = s.getWidth(), sh = s.getHeight();

    if (width != cachedWidth)
    {
        cachedWidth = width;
        localBounds = { 0, 0, sw, sh };
        // The 2-pixel margin makes the radius negative when a side is under 4 pixels, which is why
        // the ring and the wedge are built only for a positive diameter. At 40 by 40 the radius is
        // 18.
        radius = (float) juce::jmin (width / 2, height / 2) - 2.0f;
        centreX = (float) x + 0.5f * (float) width;
        centreY = (float) y + 0.5f * (float) height;
        ringLeft = centreX - radius;
        ringTop = centreY - radius;
        ringDiameter = 2.0f * radius;

        ringPath.clear();

        // The ring is two separate segments in one path, each closed before the next begins, so a
        // single fill paints both with gaps between them.
        if (ringDiameter > 0.0f)
        {
            ringPath.addPieSegment (ringLeft, ringTop, ringDiameter, ringDiameter, ringAngles[0], ringAngles[1], innerProportion);
            ringPath.closeSubPath();
            ringPath.addPieSegment (ringLeft, ringTop, ringDiameter, ringDiameter, ringAngles[2], ringAngles[3], innerProportion);
            ringPath.closeSubPath();
        }

        bracketPath.clear();
        qelstyle::addCornerMarks (bracketPath, 0.0f, 0.0f, (float) sw, (float) sh, (float) (int) (0.18f * (float) sw));
        bracketThickness = juce::jmax (0.07f * (float) width, 1.0f);
    }

    // Refreshed at each paint, outside the size check, so a changed slider colour shows without a
    // resize.
    outlineColour = s.findColour (juce::Slider::textBoxOutlineColourId);
    trackColour = s.findColour (juce::Slider::trackColourId);
    highlightColour = s.findColour (juce::Slider::textBoxHighlightColourId);

    if (isHighlightedKnob (s))
    {
        g.setColour (highlightColour.brighter (0.3f));
        qelstyle::strokeMitered (g, bracketPath, bracketThickness);
    }

    g.setColour (outlineColour);
    fillIfAny (g, ringPath);

    const auto pos = safePos (sliderPos);
    // The sweep is measured from the middle of the range, which is drawn at the top. Over a range
    // of 1.6 pi, 0.75 gives +0.4 pi and 0.25 gives -0.4 pi, to the right and to the left.
    const auto sweep = (endAngle - startAngle) * (pos - 0.5f);

    // At exactly the middle there is no deflection to show, so only the ring remains.
    if (pos != 0.5f && ringDiameter > 0.0f)
    {
        juce::Path wedge;
        // The wedge starts 0.1 radians off the top on the side it grows towards, which leaves a
        // small notch at the centre mark: at 0.75 in the range above it runs from 0.1 to about
        // 1.26.
        wedge.addPieSegment (ringLeft, ringTop, ringDiameter, ringDiameter, pos < 0.5f ? -0.1f : 0.1f, sweep, innerProportion);
        wedge.closeSubPath();
        g.setColour (qelstyle::withAlphaByte (trackColour, 0xc5));
        g.fillPath (wedge);
    }
}
