#include "gui/shell/BackdropImageCache.h"

#include <vector>

BackdropImageCache::BackdropImageCache (juce::Component& c) : owner (c) {}

bool BackdropImageCache::canCache (juce::Graphics& g) const
{
    // A scaled copy would not give the pixels of painting in place.
    if (g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
        return false;

    for (auto* c = &owner; c != nullptr; c = c->getParentComponent())
        if (c->isTransformed())
            return false;

    // The image starts at the top-level component's origin.
    const auto position = owner.getTopLevelComponent()->getLocalPoint (&owner, juce::Point<int>());
    return position.x >= 0 && position.y >= 0;
}

void BackdropImageCache::paintBackdrop (juce::Graphics& g) const
{
    std::vector<juce::Component*> ancestors;
    for (auto* p = owner.getParentComponent(); p != nullptr; p = p->getParentComponent())
        ancestors.push_back (p);

    const auto* top = owner.getTopLevelComponent();

    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (top->getLocalPoint (*it, juce::Point<int>()));
        (*it)->paint (g);
    }
}

void BackdropImageCache::paint (juce::Graphics& g)
{
    const auto bounds = owner.getLocalBounds();

    if (bounds.isEmpty() || ! canCache (g))
    {
        image = {};
        validArea.clear();
        owner.paintEntireComponent (g, false);
        return;
    }

    // The image spans the top-level component from its origin to the panel's
    // far corner, and everything is drawn at the coordinates a paint of the
    // whole top-level component uses: the rasteriser's rounding then matches
    // painting in place. Only the panel's rows are ever written.
    const auto position = owner.getTopLevelComponent()->getLocalPoint (&owner, juce::Point<int>());
    const auto area = bounds + position;

    if (position != positionInTop || image.getWidth() != area.getRight() || image.getHeight() != area.getBottom())
    {
        positionInTop = position;
        image = juce::Image (juce::Image::ARGB, area.getRight(), area.getBottom(), false, juce::SoftwareImageType());
        validArea.clear();
    }

    if (! validArea.containsRectangle (bounds))
    {
        juce::Graphics imageGraphics (image);
        imageGraphics.reduceClipRegion (area);

        for (const auto& r : validArea)
            imageGraphics.excludeClipRegion (r + position);

        // Transparent, as a window's or a snapshot's image is before painting.
        auto& context = imageGraphics.getInternalContext();
        context.setFill (juce::Colours::transparentBlack);
        context.fillRect (area, true);
        context.setFill (juce::Colours::black);

        paintBackdrop (imageGraphics);

        imageGraphics.setOrigin (position);
        owner.paintEntireComponent (imageGraphics, false);
        validArea = bounds;
    }

    g.drawImageAt (image.getClippedImage (area), 0, 0);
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
