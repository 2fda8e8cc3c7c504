#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

using QelSliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
using QelButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

// What the step-LFO rows share: sixteen step columns laid out alike, the
// number boxes' drag angles and the rotation of a window of steps.
namespace qelsteplfo
{
constexpr int numSteps = 16;

// The number boxes' rotary drag range.
constexpr float rotaryStart = 4.0840702f;
constexpr float rotaryEnd = 8.4823008f;

// Sixteen equal columns, centred, a one-pixel gap on each side of every cell.
juce::Rectangle<int> columnCell (int width, int height, int i);

// Moves the window's entries by one place: left takes from the next step,
// right from the previous one.
template <typename Get, typename Set>
void rotate (int direction, int start, int size, Get get, Set set)
{
    const int count = juce::jlimit (0, 15, size) + 1;
    start = juce::jlimit (0, 15, start);
    std::vector<decltype (get (0))> values;
    for (int k = 0; k < count; ++k)
        values.push_back (get ((start + k) % numSteps));
    for (int k = 0; k < count; ++k)
    {
        const int from = direction == 0 ? (k + 1) % count : (k + count - 1) % count;
        set ((start + k) % numSteps, values[(size_t) from]);
    }
}
} // namespace qelsteplfo
