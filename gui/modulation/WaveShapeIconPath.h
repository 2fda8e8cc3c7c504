#pragma once

#include <juce_graphics/juce_graphics.h>

// Builds the open outline of a wave-shape icon inside `box`, numbered as the
// look-and-feel's wave vocabulary: 0 "Sin", 1 "SinRev", 2 "Tri", 3 "TriRev",
// 4 "Up", 5 "UpC1", 6 "UpC2", 7 "Down", 8 "DownC1", 9 "DownC2", 10 "RectUp",
// 11 "RectDown", 12 "Bias", 13 "Rnd". The path is cleared first; an index
// outside 0..13 leaves it untouched. Shapes that no panel draws (1, 3, 6, 9,
// 12) stay empty.
void buildWaveShapeIconPath (juce::Path& path, juce::Rectangle<float> box, int shapeIndex);
