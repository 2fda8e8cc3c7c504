#pragma once

// Helpers for off-screen GUI tests: synthetic mouse events, path walking and
// painting into images.

#include "../support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

namespace qeltest
{
// A mouse event at `position` in `target`'s coordinates, as the framework
// would deliver it to target's handlers.
inline juce::MouseEvent mouseEventAt (juce::Component& target, juce::Point<float> position,
                                      juce::ModifierKeys mods, juce::Point<float> downPosition = {},
                                      bool wasDragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &target, &target, now, downPosition, now, 1, wasDragged);
}

inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };
inline const juce::ModifierKeys ctrlLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier };
inline const juce::ModifierKeys altLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier };

// One element of a juce::Path: 'M' start, 'L' line to, 'Q' quadratic (control
// point, then end point), 'C' cubic, 'Z' close.
struct PathElement
{
    char type;
    std::vector<float> coordinates;
};

inline std::vector<PathElement> pathElements (const juce::Path& path)
{
    std::vector<PathElement> elements;
    juce::Path::Iterator it (path);
    while (it.next())
    {
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath: elements.push_back ({ 'M', { it.x1, it.y1 } }); break;
            case juce::Path::Iterator::lineTo:          elements.push_back ({ 'L', { it.x1, it.y1 } }); break;
            case juce::Path::Iterator::quadraticTo:     elements.push_back ({ 'Q', { it.x1, it.y1, it.x2, it.y2 } }); break;
            case juce::Path::Iterator::cubicTo:         elements.push_back ({ 'C', { it.x1, it.y1, it.x2, it.y2, it.x3, it.y3 } }); break;
            case juce::Path::Iterator::closePath:       elements.push_back ({ 'Z', {} }); break;
            default: break;
        }
    }
    return elements;
}

inline int countSubPaths (const juce::Path& path)
{
    int n = 0;
    for (const auto& e : pathElements (path))
        n += e.type == 'M' ? 1 : 0;
    return n;
}

// Sum of alpha over an image: how much ink a drawing left.
inline double inkOf (const juce::Image& image)
{
    double sum = 0.0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            sum += image.getPixelAt (x, y).getFloatAlpha();
    return sum;
}
} // namespace qeltest
