#pragma once

#include "QelCLAF_Base.h"

// Corner marks of a number box, built once per box size.
struct NumberBoxFrame
{
    int cachedWidth = 0, cachedHeight = 0;
    juce::Rectangle<int> localBounds;
    juce::Path bracketPath;
    float bracketThickness = 0;

    void update (const juce::Slider&, int width, int height);
};

// The number boxes of the rows, settings panels and mod-matrix rows: a flat
// box with one line of text chosen by the slider's name, framed by brackets.
class QelTrivexv2_CLAF_NumbBoxSlider : public QelCLAF_Base
{
public:
    ~QelTrivexv2_CLAF_NumbBoxSlider() override = default;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    NumberBoxFrame frame;
};
