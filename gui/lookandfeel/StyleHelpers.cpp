/*
 * Drawing and mouse helpers shared by the widget styles. The mouse part answers hover queries for
 * a component and holds one replaceable, process-wide probe in an atomic pointer. The path helpers
 * append to or rewrite the path they are given, and the text and stroke helpers skip empty areas
 * or paths before drawing.
 */
#include "StyleHelpers.h"

namespace qelstyle
{
namespace
{
const MouseProbe componentProbe;
std::atomic<const MouseProbe*> currentProbe { &componentProbe };
}

bool isUnderMouse (const juce::Component& c)
{
    // Off the message thread the framework answers from a flag that only its
    // mouse enter and exit set, and an exit it drops while a menu is modal
    // leaves it set: a button would stay lit under OpenGL after its menu is
    // gone. With the message thread's lock held the mouse sources can be
    // asked as the message thread asks them.
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    // The framework's own answer is used on the message thread, when there is no message manager,
    // or when this thread does not hold its lock; the mouse sources below are reached just with
    // that lock held.
    if (messages == nullptr || messages->isThisTheMessageThread() || ! messages->currentThreadHasLockedMessageManager())
        return c.isMouseOver (false);

    // A touch or pen counts while it is dragging, since it has no hover. The component must be the
    // very one under the pointer, not a parent of it, and must really contain the point.
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
        if (auto* under = source.getComponentUnderMouse(); under == &c
            && (source.isDragging() || ! (source.isTouch() || source.isPen()))
            && under->reallyContains (under->getLocalPoint (nullptr, source.getScreenPosition()), false))
            return true;

    return false;
}

// Passing nullptr brings back the default probe, so the stored pointer is never null and
// mouseProbe() can dereference it. The probe is not owned here and must outlive its use.
void setMouseProbe (const MouseProbe* probe) noexcept
{
    currentProbe = probe != nullptr ? probe : &componentProbe;
}

const MouseProbe& mouseProbe() noexcept
{
    return *currentProbe.load();
}

juce::Font namedFont (const juce::String& typefaceName, float pointHeight)
{
    return juce::Font (typefaceName, 1.0f, juce::Font::bold).withPointHeight (juce::jmax (0.0f, pointHeight));
}

void addEdgeRoundedRectangle (juce::Path& path, float x, float y, float w, float h,
                              float cornerSize, int flags)
{
    // Written as a negated test so that a NaN size is rejected along with zero and negative ones.
    if (! (w > 0.0f && h > 0.0f))
        return;

    const bool left   = (flags & juce::Button::ConnectedOnLeft) != 0;
    const bool right  = (flags & juce::Button::ConnectedOnRight) != 0;
    const bool top    = (flags & juce::Button::ConnectedOnTop) != 0;
    const bool bottom = (flags & juce::Button::ConnectedOnBottom) != 0;

    // A corner is rounded when neither of its two sides is connected. ConnectedOnLeft squares both
    // left corners; adding ConnectedOnTop leaves just the bottom right one round.
    path.addRoundedRectangle (x, y, w, h, cornerSize, cornerSize,
                              ! (left || top), ! (right || top),
                              ! (left || bottom), ! (right || bottom));
}

void addCornerMarks (juce::Path& path, float left, float top, float right, float bottom, float leg)
{
    path.startNewSubPath (left, top + leg);
    path.lineTo (left, top);
    path.lineTo (left + leg, top);

    path.startNewSubPath (left, bottom - leg);
    path.lineTo (left, bottom);
    path.lineTo (left + leg, bottom);

    path.startNewSubPath (right, top + leg);
    path.lineTo (right, top);
    path.lineTo (right - leg, top);

    path.startNewSubPath (right, bottom - leg);
    path.lineTo (right, bottom);
    path.lineTo (right - leg, bottom);
}

juce::Rectangle<int> trimmedTextArea (juce::Rectangle<float> a) noexcept
{
    // The trim comes off the top and the bottom edge stays put: a height of 100 at y = 0 becomes y
    // = 3 and height 97, and a height of 20 loses the minimum of 1.
    const auto m = juce::jmax (0.03f * a.getHeight(), 1.0f);
    return { juce::roundToInt (a.getX()), juce::roundToInt (a.getY() + m),
             juce::roundToInt (a.getWidth()), juce::roundToInt (juce::jmax (a.getHeight() - m, 0.0f)) };
}

void drawTrimmedFittedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area)
{
    drawCentredLine (g, text, trimmedTextArea (area));
}

void drawCentredLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float minScale)
{
    if (area.getWidth() > 0 && area.getHeight() > 0)
        g.drawFittedText (text, area, juce::Justification::centred, 1, minScale);
}

void strokeMitered (juce::Graphics& g, const juce::Path& path, float thickness)
{
    if (! path.isEmpty())
        g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

// Replaces the line with the outline of its stroke, so the result is meant to be filled. A second
// call would outline that outline.
void strokeInPlace (juce::Path& path, float thickness)
{
    if (path.isEmpty())
        return;

    juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (path, path, {}, 1.0f);
}

juce::AffineTransform fitTransform (const juce::Path& path, float w, float h)
{
    const auto b = path.getBounds();

    // Returns the identity for a target under 1 pixel or a path without width or height, such as a
    // straight horizontal line, which gives no usable scale. Otherwise proportions are kept: a 10
    // x 20 path in 40 x 40 is doubled to 20 x 40 and centred.
    if (w < 1.0f || h < 1.0f || b.isEmpty())
        return {};

    return path.getTransformToScaleToFit (0.0f, 0.0f, w, h, true, juce::Justification::centred);
}
}
