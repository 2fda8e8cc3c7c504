#pragma once

// What drawing the editor costs: a full repaint into an image with the
// software renderer (at window scales 1 and 2, on a display of scale 1 and on
// one of scale 2, a HiDPI screen), and the repaint work of an idle editor while the
// sequencer plays (the areas it asks to repaint, painted the way a window's
// peer paints them, and the message thread's processor time).
namespace editordrawing
{
    constexpr double fullRepaintTargetMs = 3.0;        // at scale 1, on either display
    constexpr double fullRepaintScale2TargetMs = 7.0;  // at scale 2, on either display
    constexpr double playingCpuTargetPercent = 2.0;  // of one core

    void registerBenchmarks();
}
