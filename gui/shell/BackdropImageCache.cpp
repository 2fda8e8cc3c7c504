#include "gui/shell/BackdropImageCache.h"

#include <cmath>
#include <utility>
#include <vector>

namespace
{
// The pixels of an image at `scale` that an area of the panel touches.
juce::Rectangle<int> toPixels (juce::Rectangle<int> area, float scale)
{
    return (area.toFloat() * scale).getSmallestIntegerContainer();
}
} // namespace

BackdropImageCache::BackdropImageCache (juce::Component& c) : owner (c) {}

void BackdropImageCache::paintBackdrop (juce::Graphics& g) const
{
    // Each ancestor's own drawing, from the top-level component down, mapped
    // into the panel's coordinates (through any transform on the way).
    std::vector<std::pair<juce::Component*, juce::AffineTransform>> ancestors;
    juce::AffineTransform toPanel;

    for (auto* c = &owner; c->getParentComponent() != nullptr; c = c->getParentComponent())
    {
        const auto toParent = juce::AffineTransform::translation ((float) c->getX(), (float) c->getY())
                                  .followedBy (c->getTransform());
        toPanel = toParent.inverted().followedBy (toPanel);
        ancestors.emplace_back (c->getParentComponent(), toPanel);
    }

    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.addTransform (it->second);
        it->first->paint (g);
    }
}

void BackdropImageCache::paint (juce::Graphics& g)
{
    const auto bounds = owner.getLocalBounds();
    if (bounds.isEmpty())
        return;

    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto pixelBounds = toPixels (bounds, scale);

    if (scale != imageScale || image.getBounds() != pixelBounds)
    {
        image = juce::Image (juce::Image::RGB, pixelBounds.getWidth(), pixelBounds.getHeight(), false,
                             juce::SoftwareImageType());
        imageScale = scale;
        validArea.clear();
    }

    juce::RectangleList<int> stale (bounds);
    stale.subtract (validArea);

    if (! stale.isEmpty())
    {
        // Whole pixels of the image: at a fractional scale one that is only
        // partly stale is drawn again in full, so no seam is left.
        juce::RectangleList<int> stalePixels;
        for (const auto& r : stale)
            stalePixels.add (toPixels (r, scale));

        juce::Graphics imageGraphics (image);
        imageGraphics.reduceClipRegion (stalePixels);

        // Black, as an opaque window's image is before painting.
        auto& context = imageGraphics.getInternalContext();
        context.setFill (juce::Colours::black);
        context.fillRect (image.getBounds(), true);

        imageGraphics.addTransform (juce::AffineTransform::scale (scale));
        paintBackdrop (imageGraphics);
        owner.paintEntireComponent (imageGraphics, false);
        validArea = bounds;
    }

    const juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale));
}

bool BackdropImageCache::invalidateAll()
{
    validArea.clear();
    return true;
}

bool BackdropImageCache::invalidate (const juce::Rectangle<int>& area)
{
    if (wideningRepaint)
        return true;

    validArea.subtract (area);

    // The image is copied to the screen pixel nearest the panel's place, which
    // at a fractional scale is up to half a pixel off it: an image pixel that
    // holds part of the area can land on a screen pixel next to those the
    // window redraws for the area, and would stay on screen as it was. The
    // window redraws, within the panel, every screen pixel the area's image
    // pixels can land on. At a whole scale the panel's place is on a pixel.
    if (imageScale <= 0.0f || imageScale == std::floor (imageScale))
        return true;

    const auto pixels = toPixels (area, imageScale).expanded (1);
    const auto widened = (pixels.toFloat() / imageScale).getSmallestIntegerContainer().getIntersection (owner.getLocalBounds());
    if (widened == area)
        return true;

    const juce::ScopedValueSetter<bool> passOnce (wideningRepaint, true);
    owner.repaint (widened);
    return false;
}

void BackdropImageCache::releaseResources()
{
    image = {};
    validArea.clear();
}

//==============================================================================
bool RepaintsReachChildImages::invalidateAll()
{
    for (auto* child : owner.getChildren())
        if (auto* cache = dynamic_cast<BackdropImageCache*> (child->getCachedComponentImage()))
            cache->invalidateAll();

    return true;
}

bool RepaintsReachChildImages::invalidate (const juce::Rectangle<int>& area)
{
    for (auto* child : owner.getChildren())
        if (auto* cache = dynamic_cast<BackdropImageCache*> (child->getCachedComponentImage()))
            if (child->getBounds().intersects (area))
                cache->invalidate (area - child->getPosition());

    return true;
}
