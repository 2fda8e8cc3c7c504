#pragma once

// What the bottom-page selector asks of the settings area around it: show
// page k (0 SEQ, 1 KEY, 2 SNAP; 3 none). The settings area implements it, so
// the selector need not know it.
class QelBottomPageSwitch
{
public:
    virtual ~QelBottomPageSwitch() = default;

    virtual void showBottomPanel (int k) = 0;
};
