#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Geometry and colour helpers shared by the widget styles.
namespace qelstyle
{
// Component::isMouseOver, answered as on the message thread also on a thread
// that holds its lock (OpenGL's render thread paints so).
bool isUnderMouse (const juce::Component& c);

// Where a style asks a widget about the mouse. One hook for every style, so a
// test can force hover and press states on bare off-screen widgets.
struct MouseProbe
{
    virtual ~MouseProbe() = default;
    virtual bool isMouseOver (const juce::Component& c) const            { return isUnderMouse (c); }
    virtual bool isMouseOverOrDragging (const juce::Component& c) const  { return c.isMouseOverOrDragging(); }
    virtual bool isMouseButtonDown (const juce::Component& c) const      { return c.isMouseButtonDown(); }
};

// The probe in use; nullptr restores the one that asks the component.
void setMouseProbe (const MouseProbe* probe) noexcept;
const MouseProbe& mouseProbe() noexcept;

inline bool isMouseOver (const juce::Component& c)           { return mouseProbe().isMouseOver (c); }
inline bool isMouseOverOrDragging (const juce::Component& c) { return mouseProbe().isMouseOverOrDragging (c); }
inline bool isMouseButtonDown (const juce::Component& c)     { return mouseProbe().isMouseButtonDown (c); }

// The colour with its alpha byte replaced.
inline juce::Colour withAlphaByte (juce::Colour c, juce::uint8 alpha) noexcept
{
    return juce::Colour (c.getRed(), c.getGreen(), c.getBlue(), alpha);
}

// A font asked for by typeface name with the bold flag, at a point height.
juce::Font namedFont (const juce::String& typefaceName, float pointHeight);

// Adds a rectangle whose corners are rounded except where the button is
// connected on one of the corner's two sides (juce::Button's connected-edge
// flags). Nothing is added when w or h is not positive.
void addEdgeRoundedRectangle (juce::Path& path, float x, float y, float w, float h,
                              float cornerSize, int connectedEdgeFlags);

// Four open L-shaped marks at the corners of (left, top)-(right, bottom),
// each arm `leg` long, in the order top-left, bottom-left, top-right,
// bottom-right.
void addCornerMarks (juce::Path& path, float left, float top, float right, float bottom, float leg);

// Fitted text in a float area: a top trim of max(0.03 x height, 1) and the
// rest rounded to whole pixels.
juce::Rectangle<int> trimmedTextArea (juce::Rectangle<float> area) noexcept;
void drawTrimmedFittedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area);

// One line, centred, minimum horizontal scale 0.3: how most styles write.
void drawCentredLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                      float minimumHorizontalScale = 0.3f);

// Strokes with mitered joints and butt ends, the styles' default.
void strokeMitered (juce::Graphics& g, const juce::Path& path, float thickness);

// Replaces the path by the outline of its stroke (curved joints, rounded
// ends), ready to be filled.
void strokeInPlace (juce::Path& path, float thickness);

// The transform that fits `path` into (0, 0, w, h), proportions kept and
// centred; identity when the size or the path's bounds are empty.
juce::AffineTransform fitTransform (const juce::Path& path, float w, float h);

// Dimensions clamped to zero, as integers.
inline int nonNegative (int v) noexcept { return juce::jmax (0, v); }
}
