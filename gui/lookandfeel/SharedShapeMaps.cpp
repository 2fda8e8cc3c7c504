/*
 * Builds small icon outlines as juce::Path objects and offers them through two maps from a text
 * key to a function pointer. The indexed shapes turn an integer area and an amount into
 * coordinates through one shared ShapeFrame, then append their points. The waveform icons work
 * from fractions of a float area, and several falling or inverted ones are made by building their
 * rising partner and flipping it with mirror(). The constructor registers each function under its
 * key, and a caller looks one up, checks for null and then calls it with its own path.
 */
#include "gui/lookandfeel/SharedShapeMaps.h"

namespace
{
// The shorthand every indexed shape is written in. Sums of the area's fields
// are integers first; the amount-dependent top line T is (1 - a) x h in single
// precision, truncated toward zero.
struct ShapeFrame
{
    // T comes from the height alone, while B and B1 include y, so the two agree when y is 0. With
    // amount 0.25 and an area of 30 x 20 at the origin, T is 15, B is 20, cx is 15, L is -1, R is
    // 31, and t15 is 4, cut from 4.5. L and R lie one pixel outside the area, so upright edges
    // drawn there fall beyond its sides.
    ShapeFrame (const float& amount, const juce::Rectangle<int>& area)
        : a (amount),
          x ((float) area.getX()),
          w ((float) area.getWidth()),
          h ((float) area.getHeight()),
          xw ((float) (area.getX() + area.getWidth())),
          cx ((float) (area.getX() + area.getWidth() / 2)),
          T ((float) (int) ((1.0f - amount) * (float) area.getHeight())),
          B ((float) (area.getY() + area.getHeight())),
          B1 ((float) (area.getY() + area.getHeight() - 1)),
          L ((float) (area.getX() - 1)),
          R ((float) (area.getX() + area.getWidth() + 1)),
          t15 ((float) (int) (0.15f * (float) area.getWidth()))
    {
    }

    float a, x, w, h, xw, cx, T, B, B1, L, R, t15;
};

void mirror (juce::Path& path, const juce::Path& source, float factor)
{
    // The bounds of a juce::Path count control points too.
    const auto bounds = source.getBounds();
    const float t = factor * (bounds.getBottom() - bounds.getY());
    path = source;
    path.applyTransform (juce::AffineTransform (1.0f, 0.0f, 0.0f, 0.0f, -1.0f, t));
}
} // namespace

template <>
void makeIndexedShapePath<0> (juce::Path& p, const float& amount, const juce::Rectangle<int>& area)
{
    const ShapeFrame f (amount, area);
    p.startNewSubPath (f.x, f.B);
    p.quadraticTo (f.cx, (1.0f - 2.0f * f.a) * f.h, f.xw, f.B);
}

// A bowl between two upright sides. The control D lies as far below h as T lies above it, so the
// lowest point of the curve stays at about h whatever the amount: with h = 20 and amount 0.5, T is
// 10, D is 30 and the middle is 20. The sides run down to D so that a fill covers the area under
// the curve.
template <>
void makeIndexedShapePath<1> (juce::Path& p, const float& amount, const juce::Rectangle<int>& area)
{
    const ShapeFrame f (amount, area);
    const float D = f.a * f.h + f.h;
    p.startNewSubPath (f.L, D);
    p.lineTo (f.L, f.T);
    p.quadraticTo (f.cx, D, f.R, f.T);
    p.lineTo (f.R, D);
}

// A triangle with its tip at T. At amount 0 T equals h, so with an area at the origin it collapses
// onto the base line.
template <>
void makeIndexedShapePath<2> (juce::Path& p, const float& amount, const juce::Rectangle<int>& area)
{
    const ShapeFrame f (amount, area);
    p.startNewSubPath (f.x, f.B);
    p.lineTo (f.cx, f.T);
    p.lineTo (f.xw, f.B);
}

// A V shape that drops from T at both sides to the base line in the centre.
template <>
void makeIndexedShapePath<3> (juce::Path& p, const float& amount, const juce::Rectangle<int>& area)
{
    // The base line is h, not y + h.
    const ShapeFrame f (amount, area);
    p.startNewSubPath (f.L, f.h);
    p.lineTo (f.L, f.T);
    p.lineTo (f.cx, f.h);
    p.lineTo (f.R, f.T);
    p.lineTo (f.R, f.h);
}

// A rising ramp. It ends at R, so the upright edge back to the base is drawn one pixel past the
// area.
template <>
void makeIndexedShapePath<4> (juce::Path& p, const float& amount, const juce::Rectangle<int>& area)
{
    const ShapeFrame f (amount, area);
    p.startNewSubPath (f.x, f.B);
    p.lineTo (f.R, f.T);
    p.lineTo (f.R, f.B);
}

// The falling ramp, with its upright edge at L, one pixel before the area.
template <>
void makeIndexedShapePath<5> (juce::Path& p, const float& amount, const juce::Rectangle<int>& area)
{
    const ShapeFrame f (amount, area);
    p.startNewSubPath (f.L, f.B);
    p.lineTo (f.L, f.T);
    p.lineTo (f.xw, f.B);
}

// A rising curve that stays low and then climbs. The control sits on the base line, right of the
// centre by t15: for a width of 40 that is 20 + 6 = 26, which delays the climb further than a
// centred control would.
template <>
void makeIndexedShapePath<6> (juce::Path& p, const float& amount, const juce::Rectangle<int>& area)
{
    const ShapeFrame f (amount, area);
    p.startNewSubPath (f.x, f.B);
    p.quadraticTo (f.cx + f.t15, f.B, f.R, f.T);
    p.lineTo (f.R, f.B);
}

// The left-right counterpart of shape 6, traced from right to left with its control t15 left of
// the centre.
template <>
void makeIndexedShapePath<7> (juce::Path& p, const float& amount, const juce::Rectangle<int>& area)
{
    const ShapeFrame f (amount, area);
    p.startNewSubPath (f.xw, f.B);
    p.quadraticTo (f.cx - f.t15, f.B, f.L, f.T);
    p.lineTo (f.L, f.B);
}

// A rising curve that climbs at once and levels off at T, because its control is already at the
// height of the end point.
template <>
void makeIndexedShapePath<8> (juce::Path& p, const float& amount, const juce::Rectangle<int>& area)
{
    const ShapeFrame f (amount, area);
    p.startNewSubPath (f.x, f.B);
    p.quadraticTo (f.cx, f.T, f.R, f.T);
    p.lineTo (f.R, f.B);
}

// The left-right counterpart of shape 8: level at T on the left, then falling to the base at the
// right.
template <>
void makeIndexedShapePath<9> (juce::Path& p, const float& amount, const juce::Rectangle<int>& area)
{
    const ShapeFrame f (amount, area);
    p.startNewSubPath (f.xw, f.B);
    p.quadraticTo (f.cx, f.T, f.L, f.T);
    p.lineTo (f.L, f.B);
}

// A step that is low in the left half and high in the right. The low part uses B1, one pixel above
// the bottom edge, so its line lies inside the area.
template <>
void makeIndexedShapePath<10> (juce::Path& p, const float& amount, const juce::Rectangle<int>& area)
{
    const ShapeFrame f (amount, area);
    p.startNewSubPath (f.L, f.B1);
    p.lineTo (f.cx, f.B1);
    p.lineTo (f.cx, f.T);
    p.lineTo (f.R, f.T);
    p.lineTo (f.R, f.B1);
}

// The opposite step, high on the left and low on the right.
template <>
void makeIndexedShapePath<11> (juce::Path& p, const float& amount, const juce::Rectangle<int>& area)
{
    const ShapeFrame f (amount, area);
    p.startNewSubPath (f.L, f.B1);
    p.lineTo (f.L, f.T);
    p.lineTo (f.cx, f.T);
    p.lineTo (f.cx, f.B1);
    p.lineTo (f.R, f.B1);
}

// A full-width block from T down to the bottom, with both sides one pixel outside the area.
template <>
void makeIndexedShapePath<12> (juce::Path& p, const float& amount, const juce::Rectangle<int>& area)
{
    const ShapeFrame f (amount, area);
    p.startNewSubPath (f.L, f.B);
    p.lineTo (f.L, f.T);
    p.lineTo (f.R, f.T);
    p.lineTo (f.R, f.B);
}

//==============================================================================
// Waveform icons: ordinates are fractions of the height measured from 0 (only
// "Bias" uses y); 0.2 h is the top line and 0.93 h the bottom line.
template <>
void makeWaveIconPath<WaveIcon::Sin> (juce::Path& p, const juce::Rectangle<float>& r, float&)
{
    const float x = r.getX(), w = r.getWidth(), h = r.getHeight();
    p.clear();
    p.startNewSubPath (x, 0.93f * h);
    // The control lies above the area, but the curve reaches just halfway to it: 0.5 x 0.93 h -
    // 0.5 x 0.5 h = 0.215 h, close to the top line.
    p.quadraticTo (x + 0.5f * w, -0.5f * h, x + w, 0.93f * h);
}

template <>
void makeWaveIconPath<WaveIcon::SinRev> (juce::Path& p, const juce::Rectangle<float>& r, float& thickness)
{
    juce::Path source;
    makeWaveIconPath<WaveIcon::Sin> (source, r, thickness);
    p.clear();
    // The bounds run from the control at -0.5 h to 0.93 h, so t = 0.8 x 1.43 h = 1.144 h. The ends
    // land at 0.214 h and the lowest point of the curve at 0.929 h.
    mirror (p, source, 0.8f);
}

template <>
void makeWaveIconPath<WaveIcon::Tri> (juce::Path& p, const juce::Rectangle<float>& r, float&)
{
    const float x = r.getX(), w = r.getWidth(), h = r.getHeight();
    p.clear();
    p.startNewSubPath (x, 0.93f * h);
    p.lineTo (x + 0.5f * w, 0.2f * h);
    p.lineTo (x + w, 0.93f * h);
}

template <>
void makeWaveIconPath<WaveIcon::TriRev> (juce::Path& p, const juce::Rectangle<float>& r, float& thickness)
{
    juce::Path source;
    makeWaveIconPath<WaveIcon::Tri> (source, r, thickness);
    p.clear();
    mirror (p, source, 1.5f);
}

template <>
void makeWaveIconPath<WaveIcon::Up> (juce::Path& p, const juce::Rectangle<float>& r, float&)
{
    const float x = r.getX(), w = r.getWidth(), h = r.getHeight();
    p.clear();
    p.startNewSubPath (x, 0.93f * h);
    p.lineTo (x + w, 0.2f * h);
}

template <>
void makeWaveIconPath<WaveIcon::UpC1> (juce::Path& p, const juce::Rectangle<float>& r, float&)
{
    const float x = r.getX(), w = r.getWidth(), h = r.getHeight();
    p.clear();
    p.startNewSubPath (x, 0.93f * h);
    // The control, at 0.6 w and 1.03 h, pulls the line below the straight ramp: halfway along, the
    // curve is at about 0.80 h instead of 0.565 h.
    p.quadraticTo (x + 0.5f * w + 0.1f * w, 0.93f * h + 0.1f * h, x + w, 0.2f * h);
}

template <>
void makeWaveIconPath<WaveIcon::UpC2> (juce::Path& p, const juce::Rectangle<float>& r, float&)
{
    const float x = r.getX(), w = r.getWidth(), h = r.getHeight();
    p.clear();
    p.startNewSubPath (x, 0.93f * h);
    // Here the control, at 0.4 w and 0.1 h, lifts the line above the straight ramp, to about 0.33
    // h halfway along.
    p.quadraticTo (x + 0.5f * w - 0.1f * w, 0.2f * h - 0.1f * h, x + w, 0.2f * h);
}

template <>
void makeWaveIconPath<WaveIcon::Down> (juce::Path& p, const juce::Rectangle<float>& r, float&)
{
    const float x = r.getX(), w = r.getWidth(), h = r.getHeight();
    p.clear();
    p.startNewSubPath (x, 0.2f * h);
    p.lineTo (x + w, 0.93f * h);
}

// Made from UpC2, not UpC1, because a top-to-bottom flip turns an early climb into an early drop.
// With t = 1.31 x 0.83 h = 1.087 h the line runs from about 0.157 h to 0.887 h, slightly higher
// than the plain Down icon.
template <>
void makeWaveIconPath<WaveIcon::DownC1> (juce::Path& p, const juce::Rectangle<float>& r, float& thickness)
{
    juce::Path source;
    makeWaveIconPath<WaveIcon::UpC2> (source, r, thickness);
    p.clear();
    mirror (p, source, 1.31f);
}

// Made from UpC1, so it stays high first and drops late. The source's bounds are also 0.83 h tall,
// hence the same factor as DownC1.
template <>
void makeWaveIconPath<WaveIcon::DownC2> (juce::Path& p, const juce::Rectangle<float>& r, float& thickness)
{
    juce::Path source;
    makeWaveIconPath<WaveIcon::UpC1> (source, r, thickness);
    p.clear();
    mirror (p, source, 1.31f);
}

template <>
void makeWaveIconPath<WaveIcon::RectUp> (juce::Path& p, const juce::Rectangle<float>& r, float&)
{
    const float x = r.getX(), w = r.getWidth(), h = r.getHeight();
    p.clear();
    p.startNewSubPath (x, 0.93f * h);
    p.lineTo (x + 0.5f * w, 0.93f * h);
    p.lineTo (x + 0.5f * w, 0.2f * h);
    p.lineTo (x + w, 0.2f * h);
}

template <>
void makeWaveIconPath<WaveIcon::RectDown> (juce::Path& p, const juce::Rectangle<float>& r, float&)
{
    const float x = r.getX(), w = r.getWidth(), h = r.getHeight();
    p.clear();
    p.startNewSubPath (x, 0.2f * h);
    p.lineTo (x + 0.5f * w, 0.2f * h);
    p.lineTo (x + 0.5f * w, 0.93f * h);
    p.lineTo (x + w, 0.93f * h);
}

template <>
void makeWaveIconPath<WaveIcon::Bias> (juce::Path& p, const juce::Rectangle<float>& r, float&)
{
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    p.clear();
    p.startNewSubPath (x, y + 0.5f * h);
    p.lineTo (x + w, y + 0.5f * h);
}

template <>
void makeWaveIconPath<WaveIcon::Rnd> (juce::Path& p, const juce::Rectangle<float>& r, float& thickness)
{
    const float x = r.getX(), w = r.getWidth(), h = r.getHeight();
    // Five steps of 0.165 w cover 0.825 w, and the last line runs on to the right edge, so the
    // sixth step is slightly wider at 0.175 w.
    const float s = 0.165f * w;
    p.clear();
    p.startNewSubPath (x, 0.5f * h);
    p.lineTo (x + s, 0.5f * h);
    p.lineTo (x + s, 0.4f * h);
    p.lineTo (x + 2.0f * s, 0.4f * h);
    p.lineTo (x + 2.0f * s, 0.93f * h);
    p.lineTo (x + 3.0f * s, 0.93f * h);
    p.lineTo (x + 3.0f * s, 0.71f * h);
    p.lineTo (x + 4.0f * s, 0.71f * h);
    p.lineTo (x + 4.0f * s, 0.2f * h);
    p.lineTo (x + 5.0f * s, 0.2f * h);
    p.lineTo (x + 5.0f * s, 0.5f * h);
    p.lineTo (x + w, 0.5f * h);
    // The line width follows the height but stays at least 1: a height of 24 gives 2.4, a height
    // of 8 gives 1.
    thickness = juce::jmax (0.1f * h, 1.0f);
}

//==============================================================================
void buildCornerBracketsPath (juce::Path& p, const juce::Rectangle<float>& area)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float k = 0.093f * w; // the width sets the vertical arms too

    p.clear();
    p.startNewSubPath (x, y + k);
    p.lineTo (x, y);
    p.lineTo (x + k, y);

    p.startNewSubPath (x, y + h - k);
    p.lineTo (x, y + h);
    p.lineTo (x + k, y + h);

    p.startNewSubPath (x + w, y + k);
    p.lineTo (x + w, y);
    p.lineTo (x + w - k, y);

    p.startNewSubPath (x + w, y + h - k);
    p.lineTo (x + w, y + h);
    p.lineTo (x + w - k, y + h);
}

//==============================================================================
SharedShapeMaps::SharedShapeMaps()
{
    // A new shape needs its specialization declared in the header, its definition above and an
    // entry here. The keys are compared exactly, so case counts. emplace keeps the first entry if
    // a key is repeated.
    indexedShapes.emplace ("0", &makeIndexedShapePath<0>);
    indexedShapes.emplace ("1", &makeIndexedShapePath<1>);
    indexedShapes.emplace ("2", &makeIndexedShapePath<2>);
    indexedShapes.emplace ("3", &makeIndexedShapePath<3>);
    indexedShapes.emplace ("4", &makeIndexedShapePath<4>);
    indexedShapes.emplace ("5", &makeIndexedShapePath<5>);
    indexedShapes.emplace ("6", &makeIndexedShapePath<6>);
    indexedShapes.emplace ("7", &makeIndexedShapePath<7>);
    indexedShapes.emplace ("8", &makeIndexedShapePath<8>);
    indexedShapes.emplace ("9", &makeIndexedShapePath<9>);
    indexedShapes.emplace ("10", &makeIndexedShapePath<10>);
    indexedShapes.emplace ("11", &makeIndexedShapePath<11>);
    indexedShapes.emplace ("12", &makeIndexedShapePath<12>);

    waveIcons.emplace ("Sin", &makeWaveIconPath<WaveIcon::Sin>);
    waveIcons.emplace ("SinRev", &makeWaveIconPath<WaveIcon::SinRev>);
    waveIcons.emplace ("Tri", &makeWaveIconPath<WaveIcon::Tri>);
    waveIcons.emplace ("TriRev", &makeWaveIconPath<WaveIcon::TriRev>);
    waveIcons.emplace ("Up", &makeWaveIconPath<WaveIcon::Up>);
    waveIcons.emplace ("UpC1", &makeWaveIconPath<WaveIcon::UpC1>);
    waveIcons.emplace ("UpC2", &makeWaveIconPath<WaveIcon::UpC2>);
    waveIcons.emplace ("Down", &makeWaveIconPath<WaveIcon::Down>);
    waveIcons.emplace ("DownC1", &makeWaveIconPath<WaveIcon::DownC1>);
    waveIcons.emplace ("DownC2", &makeWaveIconPath<WaveIcon::DownC2>);
    waveIcons.emplace ("RectUp", &makeWaveIconPath<WaveIcon::RectUp>);
    waveIcons.emplace ("RectDown", &makeWaveIconPath<WaveIcon::RectDown>);
    waveIcons.emplace ("Bias", &makeWaveIconPath<WaveIcon::Bias>);
    waveIcons.emplace ("Rnd", &makeWaveIconPath<WaveIcon::Rnd>);
}

// Uses find() on the const map, so an unknown key adds nothing; test the result for null before
// calling it.
IndexedShapeFunction SharedShapeMaps::findIndexedShape (const juce::String& key) const
{
    const auto it = indexedShapes.find (key);
    return it != indexedShapes.end() ? it->second : nullptr;
}

WaveIconFunction SharedShapeMaps::findWaveIcon (const juce::String& key) const
{
    const auto it = waveIcons.find (key);
    return it != waveIcons.end() ? it->second : nullptr;
}
