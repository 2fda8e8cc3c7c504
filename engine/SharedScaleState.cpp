/*
 * Guards the two pitch maps with stateLock, so a getter's copy is never half-written and a
 * setter's new map and its changed flag go in together.
 */
#include "engine/SharedScaleState.h"

// Starting from the identity leaves every pitch class unshifted; the header's zero-filled default
// would send all twelve to 0.
SharedScaleState::SharedScaleState()
    : normalScaleMap (identityPitchMap()),
      customScaleMap (identityPitchMap()),
      noteNames { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" }
{
}

void SharedScaleState::markChanged()
{
    const juce::ScopedLock sl (stateLock);
    changed.store (true);
}

std::array<int, 12> SharedScaleState::getNormalScaleMap() const
{
    const juce::ScopedLock sl (stateLock);
    return normalScaleMap;
}

std::array<int, 12> SharedScaleState::getCustomScaleMap() const
{
    const juce::ScopedLock sl (stateLock);
    return customScaleMap;
}

void SharedScaleState::setNormalScaleMap (const std::array<int, 12>& map)
{
    const juce::ScopedLock sl (stateLock);
    normalScaleMap = map;
    changed.store (true);
}

void SharedScaleState::setCustomScaleMap (const std::array<int, 12>& map)
{
    const juce::ScopedLock sl (stateLock);
    customScaleMap = map;
    changed.store (true);
}
