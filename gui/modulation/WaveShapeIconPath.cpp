/*
 * Writes the outline of one wave shape into the caller's path, scaled to the given box. Heights
 * are fractions of the box counted downwards from its top, with 0.93 as the base line, and the
 * sub-paths stay open. An index outside 0..13 leaves the path as it was, while 1, 3, 6, 9 and 12
 * pass that check but have no shape, so they leave it empty.
 */
#include "gui/modulation/WaveShapeIconPath.h"

void buildWaveShapeIconPath (juce::Path& path, juce::Rectangle<float> box, int shapeIndex)
{
    if (shapeIndex < 0 || shapeIndex > 13)
        return;

    const float x = box.getX(), w = box.getWidth();
    const float r = x + w;
    const float cx = x + 0.5f * w;
    const auto y = [&box] (float f) { return box.getY() + f * box.getHeight(); };
    const float base = y (0.93f);

    path.clear();

    switch (shapeIndex)
    {
        case 0:   // Sin: a hump
            path.startNewSubPath (x, base);
            // The control point lies above the box, but the curve goes only part of the way to it:
            // its peak is at 0.25 * 0.93 + 0.5 * -0.6 + 0.25 * 0.93 = 0.165, inside the box.
            path.quadraticTo (cx, y (-0.6f), r, base);
            break;

        case 2:   // Tri
            path.startNewSubPath (x, base);
            path.lineTo (cx, y (0.15f));
            path.lineTo (r, base);
            break;

        case 4:   // Up
            path.startNewSubPath (x, base);
            path.lineTo (r, y (0.15f));
            break;

        case 5:   // UpC1: flat at first, steep at the end
            path.startNewSubPath (x, base);
            path.quadraticTo (cx + 0.1f * w, y (1.03f), r, y (0.15f));
            break;

        case 7:   // Down
            path.startNewSubPath (x, y (0.15f));
            path.lineTo (r, base);
            break;

        case 8:   // DownC1: steep at first, flat at the end
            path.startNewSubPath (x, y (0.15f));
            path.quadraticTo (cx - 0.1f * w, y (1.03f), r, base);
            break;

        case 10:  // RectUp
            path.startNewSubPath (x, y (0.86f));
            path.lineTo (cx, y (0.86f));
            path.lineTo (cx, y (0.14f));
            path.lineTo (r, y (0.14f));
            break;

        case 11:  // RectDown: RectUp mirrored top to bottom
            path.startNewSubPath (x, y (0.14f));
            path.lineTo (cx, y (0.14f));
            path.lineTo (cx, y (0.86f));
            path.lineTo (r, y (0.86f));
            break;

        case 13:  // Rnd: random steps
        {
            // Five steps of 0.165 w reach 0.825 w, so the last level is slightly longer, 0.175 w,
            // and ends exactly at r.
            const float s = 0.165f * w;
            path.startNewSubPath (x, y (0.5f));
            path.lineTo (x + s, y (0.5f));
            path.lineTo (x + s, y (0.4f));
            path.lineTo (x + 2.0f * s, y (0.4f));
            path.lineTo (x + 2.0f * s, base);
            path.lineTo (x + 3.0f * s, base);
            path.lineTo (x + 3.0f * s, y (0.71f));
            path.lineTo (x + 4.0f * s, y (0.71f));
            path.lineTo (x + 4.0f * s, y (0.1f));
            path.lineTo (x + 5.0f * s, y (0.1f));
            path.lineTo (x + 5.0f * s, y (0.5f));
            path.lineTo (r, y (0.5f));
            break;
        }

        default:
            break;
    }
}
