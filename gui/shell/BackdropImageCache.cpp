#include "gui/shell/BackdropImageCache.h"

#include <utility>
#include <vector>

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
    const auto toPixels = [scale] (juce::Rectangle<int> r) { return (r.toFloat() * scale).getSmallestIntegerContainer(); };
    const auto pixelBounds = toPixels (bounds);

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
            stalePixels.add (toPixels (r));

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
    validArea.subtract (area);
    return true;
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
