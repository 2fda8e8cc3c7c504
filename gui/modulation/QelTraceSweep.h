#pragma once

#include <juce_graphics/juce_graphics.h>

// The trace of a small oscilloscope that adds one point per published value:
// positions 0 to `length` run left to right, 1/128 of the trace width apart,
// then the trace is cleared and a new sweep starts at the left at the last
// drawn level. Every sweep, the first one included, begins that way, so no
// stray line runs in from the corner.
class QelTraceSweep
{
public:
    explicit QelTraceSweep (juce::uint32 lastPosition = 129) : length (lastPosition) {}

    struct Geometry
    {
        float startX = 0.0f;    // x where a new sweep starts
        float originX = 0.0f;   // x of position 0
        float width = 0.0f;     // trace width (128 positions)
        float height = 0.0f;    // trace height (level 0 to 1)
        float offsetY = 0.0f;   // y of level 0
    };

    // Adds the next point at `level` (0 top, 1 bottom); the restart uses the
    // level drawn last, floored at 0.0001.
    void addPoint (float level, const Geometry& g)
    {
        if (! std::isfinite (level))
            level = 0.0f;

        if (! started || ++index > length)
        {
            started = true;
            index = 0;
            path.clear();
            path.startNewSubPath (g.startX, lastLevel * g.height + g.offsetY);
        }

        lastLevel = juce::jmax (0.0001f, level);
        path.lineTo (g.originX + g.width * (float) index * 0.0078125f, level * g.height + g.offsetY);
    }

    juce::uint32 getIndex() const noexcept { return index; }
    float getLastLevel() const noexcept { return lastLevel; }
    const juce::Path& getPath() const noexcept { return path; }

private:
    juce::uint32 index = 0;
    juce::uint32 length;
    float lastLevel = 1.0f;
    bool started = false;
    juce::Path path;
};
