/*
 * Works out one step's cell from the row's size, so rows of equal size line up.
 */
#include "gui/modulation/QelStepLfo_StepColumns.h"
#include "gui/shell/LayoutScaling.h"

namespace qelsteplfo
{
juce::Rectangle<int> columnCell (int width, int height, int i)
{
    const int c = scaleAndTruncate (width, 0.0625f);
    const int m = scaleAndTruncate (width - 16 * c, 0.5f);
    // With c at 0 or 1 the cell gets width 0, not a negative one.
    return { m + i * c + 1, 0, juce::jmax (0, c - 2), juce::jmax (0, height) };
}
} // namespace qelsteplfo
