#pragma once

#include "gui/modulation/QelTraceSweep.h"
#include "gui/shell/QelTrivexv2_CommonColor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The running trace of a sample-and-hold unit's held output: one point per
// published value, sweeping left to right, lit only in a band that travels
// with the newest point.
class QelSAH_WaveDispPanel : public juce::Component,
                             public QelTrivexv2_CommonColor,
                             public juce::AsyncUpdater,
                             public juce::Value::Listener
{
public:
    QelSAH_WaveDispPanel();
    ~QelSAH_WaveDispPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void handleAsyncUpdate() override;
    void valueChanged (juce::Value&) override;

    juce::Colour traceColour { 0xffffffff };
    juce::Value displayValue;

    const QelTraceSweep& getSweep() const noexcept { return sweep; }
    juce::Rectangle<float> getTraceArea() const noexcept { return traceArea; }
    juce::Rectangle<int> getRepaintArea() const noexcept { return repaintArea; }
    float getStrokeThickness() const noexcept { return strokeThickness; }

private:
    juce::Rectangle<int> localBounds;
    juce::Rectangle<float> localBoundsF;
    juce::Rectangle<int> repaintArea;
    juce::Point<float> traceOffset;
    QelTraceSweep sweep;
    juce::Rectangle<float> traceArea;
    float strokeThickness = 1.0f;
    juce::ColourGradient glowGradient;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelSAH_WaveDispPanel)
};
