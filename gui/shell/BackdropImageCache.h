#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Keeps a panel's drawing, children included, in an image, so that a repaint
// of the window copies the panel instead of drawing every knob, caption and
// key again. The image first receives what the ancestors paint beneath the
// panel, then the panel: copying it gives exactly the pixels that painting in
// place gives. What the panel or a child repaints is drawn again on the next
// paint; all of it when the panel moves or resizes, or when the parent repaints
// (with RepaintsReachChildImages on the parent). Painting with a scale or a
// transform goes straight to the target, as without a cache.
class BackdropImageCache : public juce::CachedComponentImage
{
public:
    explicit BackdropImageCache (juce::Component& owner);

    void paint (juce::Graphics&) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override;

private:
    bool canCache (juce::Graphics&) const;
    void paintBackdrop (juce::Graphics&) const;

    juce::Component& owner;
    juce::Image image;
    juce::RectangleList<int> validArea;
    juce::Point<int> positionInTop;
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
