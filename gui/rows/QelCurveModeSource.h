#pragma once

// What a curve surface reads from the frame around it: the mode its buttons
// chose (0 one point, 1 two points). The frame implements it, so the surface
// need not know the frame.
class QelCurveModeSource
{
public:
    virtual ~QelCurveModeSource() = default;

    virtual int chosenCurveMode() const = 0;
};
