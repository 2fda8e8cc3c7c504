#pragma once

// What the centre-display selector asks of the editor: show view `mode` in
// the centre of the window (0 SEQ2/3, 1 modulation, 2 clock curves). The
// editor's main component implements it, so the selector need not know it.
class QelCentreDisplaySwitch
{
public:
    virtual ~QelCentreDisplaySwitch() = default;

    virtual void showCentreDisplay (int mode) = 0;
};
