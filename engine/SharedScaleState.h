#pragma once

#include <array>
#include <atomic>
#include <juce_core/juce_core.h>

// The SEQ1 root and scale settings as far as the SEQ1 step columns need them
// to name the pitch of each step. One object per plug-in instance: the
// processor creates it, the SEQ1 row's quantiser writes it, the SEQ1 panels
// read it. Every writer stores under stateLock and sets `changed`; the 12-entry
// maps are only read or written under stateLock, so a reader never sees one
// half-written. The single values are atomics as well, so a reader that polls
// them without the lock still reads whole values.
// Every pitch class to itself: the chromatic map.
inline std::array<int, 12> identityPitchMap() noexcept
{
    std::array<int, 12> m {};
    for (int i = 0; i < 12; ++i)
        m[(size_t) i] = i;
    return m;
}

struct SharedScaleState
{
    SharedScaleState();

    juce::CriticalSection stateLock;              // recursive
    std::atomic<int> scaleMode { 0 };             // 0 normal scale, 1 custom scale
    std::atomic<int> transposePrePost { 0 };      // 0 transpose before the scale, else after
    std::atomic<bool> rootShiftOn { false };
    std::atomic<int> rootNote { 0 };              // 0 .. 11
    std::atomic<int> transpose { 0 };             // semitones -12 .. 12
    std::array<int, 12> normalScaleMap {};        // guarded by stateLock
    std::array<int, 12> customScaleMap {};        // guarded by stateLock
    const std::array<juce::String, 12> noteNames;
    std::atomic<float> pitchRange { 11.9999f };   // span of the step pitch knobs in semitones
    std::atomic<bool> changed { false };

    // Sets `changed` under the lock.
    void markChanged();

    // Copies of the maps, taken under the lock.
    std::array<int, 12> getNormalScaleMap() const;
    std::array<int, 12> getCustomScaleMap() const;

    // Replace a map and set `changed`, under the lock.
    void setNormalScaleMap (const std::array<int, 12>& map);
    void setCustomScaleMap (const std::array<int, 12>& map);

    JUCE_DECLARE_NON_COPYABLE (SharedScaleState)
};
