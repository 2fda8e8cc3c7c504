#pragma once

#include <juce_graphics/juce_graphics.h>
#include <map>

// Icon shape functions of the widget styles. Each builds a juce::Path outline
// that the caller fills or strokes with its own colours and line widths.
//
// An indexed shape (the step wave shapes "0" .. "12") appends one open
// sub-path to the path it is given; the amount (0..1) sets its height. Its
// amount-dependent ordinates are measured from 0, so callers pass an area at
// the origin.
using IndexedShapeFunction = void (*) (juce::Path& path, const float& amount, const juce::Rectangle<int>& area);

// A waveform icon empties the path first, then builds one open sub-path.
// Only "Rnd" writes lineThickness; the others leave it as the caller set it.
using WaveIconFunction = void (*) (juce::Path& path, const juce::Rectangle<float>& area, float& lineThickness);

// The indexed shapes, n = 0 .. 12.
template <int shapeIndex>
void makeIndexedShapePath (juce::Path& path, const float& amount, const juce::Rectangle<int>& area);

enum class WaveIcon
{
    Sin, SinRev, Tri, TriRev, Up, UpC1, UpC2, Down, DownC1, DownC2, RectUp, RectDown, Bias, Rnd
};

// The waveform icons, keyed in the map by the enumerator's name.
template <WaveIcon icon>
void makeWaveIconPath (juce::Path& path, const juce::Rectangle<float>& area, float& lineThickness);

template <> void makeIndexedShapePath<0> (juce::Path&, const float&, const juce::Rectangle<int>&);
template <> void makeIndexedShapePath<1> (juce::Path&, const float&, const juce::Rectangle<int>&);
template <> void makeIndexedShapePath<2> (juce::Path&, const float&, const juce::Rectangle<int>&);
template <> void makeIndexedShapePath<3> (juce::Path&, const float&, const juce::Rectangle<int>&);
template <> void makeIndexedShapePath<4> (juce::Path&, const float&, const juce::Rectangle<int>&);
template <> void makeIndexedShapePath<5> (juce::Path&, const float&, const juce::Rectangle<int>&);
template <> void makeIndexedShapePath<6> (juce::Path&, const float&, const juce::Rectangle<int>&);
template <> void makeIndexedShapePath<7> (juce::Path&, const float&, const juce::Rectangle<int>&);
template <> void makeIndexedShapePath<8> (juce::Path&, const float&, const juce::Rectangle<int>&);
template <> void makeIndexedShapePath<9> (juce::Path&, const float&, const juce::Rectangle<int>&);
template <> void makeIndexedShapePath<10> (juce::Path&, const float&, const juce::Rectangle<int>&);
template <> void makeIndexedShapePath<11> (juce::Path&, const float&, const juce::Rectangle<int>&);
template <> void makeIndexedShapePath<12> (juce::Path&, const float&, const juce::Rectangle<int>&);

template <> void makeWaveIconPath<WaveIcon::Sin> (juce::Path&, const juce::Rectangle<float>&, float&);
template <> void makeWaveIconPath<WaveIcon::SinRev> (juce::Path&, const juce::Rectangle<float>&, float&);
template <> void makeWaveIconPath<WaveIcon::Tri> (juce::Path&, const juce::Rectangle<float>&, float&);
template <> void makeWaveIconPath<WaveIcon::TriRev> (juce::Path&, const juce::Rectangle<float>&, float&);
template <> void makeWaveIconPath<WaveIcon::Up> (juce::Path&, const juce::Rectangle<float>&, float&);
template <> void makeWaveIconPath<WaveIcon::UpC1> (juce::Path&, const juce::Rectangle<float>&, float&);
template <> void makeWaveIconPath<WaveIcon::UpC2> (juce::Path&, const juce::Rectangle<float>&, float&);
template <> void makeWaveIconPath<WaveIcon::Down> (juce::Path&, const juce::Rectangle<float>&, float&);
template <> void makeWaveIconPath<WaveIcon::DownC1> (juce::Path&, const juce::Rectangle<float>&, float&);
template <> void makeWaveIconPath<WaveIcon::DownC2> (juce::Path&, const juce::Rectangle<float>&, float&);
template <> void makeWaveIconPath<WaveIcon::RectUp> (juce::Path&, const juce::Rectangle<float>&, float&);
template <> void makeWaveIconPath<WaveIcon::RectDown> (juce::Path&, const juce::Rectangle<float>&, float&);
template <> void makeWaveIconPath<WaveIcon::Bias> (juce::Path&, const juce::Rectangle<float>&, float&);
template <> void makeWaveIconPath<WaveIcon::Rnd> (juce::Path&, const juce::Rectangle<float>&, float&);

// The four corner marks drawn at the corners of a knob's area: empties the
// path, then adds four open sub-paths whose arms are 0.093 x width long.
void buildCornerBracketsPath (juce::Path& path, const juce::Rectangle<float>& area);

// The two process-wide maps of icon functions, held by every look-and-feel
// through a juce::SharedResourcePointer: built by the first style, deleted
// with the last. They never change after construction, so they are read
// without a lock. Look keys up with find(): operator[] would insert.
struct SharedShapeMaps
{
    SharedShapeMaps();

    std::map<juce::String, IndexedShapeFunction> indexedShapes; // "0" .. "12"
    std::map<juce::String, WaveIconFunction> waveIcons;         // "Sin" .. "Rnd"

    // The function under a key, or nullptr; neither map changes.
    IndexedShapeFunction findIndexedShape (const juce::String& key) const;
    WaveIconFunction findWaveIcon (const juce::String& key) const;

    JUCE_DECLARE_NON_COPYABLE (SharedShapeMaps)
};
