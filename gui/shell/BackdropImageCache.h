#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Keeps a panel's drawing, children included, in an image, so that a repaint
// of the window copies the panel instead of drawing every knob, caption and
// key again. The image first receives what the ancestors paint beneath the
// panel, then the panel: it is opaque (RGB, copied without blending), so the
// ancestors' painting must be, and the panel can be marked opaque. What the
// panel or a child repaints is drawn again on the next paint; all of it when
// the panel is resized or drawn at another scale, or when the parent repaints
// (with RepaintsReachChildImages on the parent).
//
// The image has the panel's size in the pixels of the screen it is drawn on
// (the context's scale: a HiDPI display, a host's scaled editor), and is
// copied pixel for pixel to the screen pixel nearest the panel's place: a
// resampled copy would blur it at a fractional scale. There, what the panel
// repaints reaches the window widened by the half pixel the copy may be off,
// so that no pixel of the copy stays on screen stale. It stays the same image
// object from one paint to the next, so an OpenGL context uploads it again
// only when it has changed.
class BackdropImageCache : public juce::CachedComponentImage
{
public:
    explicit BackdropImageCache (juce::Component& owner);

    void paint (juce::Graphics&) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override;

private:
    void paintBackdrop (juce::Graphics&) const;

    juce::Component& owner;
    juce::Image image;
    float imageScale = 0.0f;
    juce::RectangleList<int> validArea;
    bool wideningRepaint = false;
};

// For a parent whose children keep BackdropImageCache: its own repaints reach
// the images of the children they overlap, since its drawing is their
// backdrop. It paints as the component does without it.
class RepaintsReachChildImages : public juce::CachedComponentImage
{
public:
    explicit RepaintsReachChildImages (juce::Component& c) : owner (c) {}

    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override {}

private:
    juce::Component& owner;
};
