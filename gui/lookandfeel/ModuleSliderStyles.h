/*
 * Declares four slider styles on top of QelCLAF_Base, two overriding JUCE's rotary draw call and
 * two the linear one. Their geometry members are public and live in the style object, not in the
 * slider, so sliders that share one style object also share whatever it holds.
 */
#pragma once

#include "NumberBoxStyle.h"

// The rotary knobs of the modulation units: name above, disc, pointer, arc.
class QelModule_CLAF_Knob1 : public QelCLAF_Base
{
public:
    ~QelModule_CLAF_Knob1() override = default;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    int lastWidth = 0, lastHeight = 0;
    float knobRadius = 0, knobCentreX = 0, knobCentreY = 0;
    juce::Rectangle<int> localBounds;
    juce::Rectangle<float> discArea;
    juce::Path trackPath, cornerMarksPath;
    float markThickness = 0, pointerLength = 0, pointerWidth = 0;
};

// The number boxes of the step-LFO panel.
class QelModule_CLAF_NumbBoxSlider : public QelCLAF_Base
{
public:
    ~QelModule_CLAF_NumbBoxSlider() override = default;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // Holds the marks of one box size at a time. NumberBoxFrame::update returns early only when
    // width and height both match its last rebuild, so boxes of two sizes painted in turn through
    // one style object would rebuild it at each change.
    NumberBoxFrame frame;
};

// A step value of the step-LFO drawn as its shape: the shape number is the
// slider's text-value suffix.
class QelModule_CLAF_WaveSlider : public QelCLAF_Base
{
public:
    QelModule_CLAF_WaveSlider();
    ~QelModule_CLAF_WaveSlider() override = default;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    // The empty body replaces the inherited track drawing, so a call to it paints nothing.
    void drawLinearSliderBackground (juce::Graphics&, int, int, int, int, float, float, float,
                                     juce::Slider::SliderStyle, juce::Slider&) override {}

    int lastWidth = 0, lastHeight = 0;
    juce::Rectangle<int> localBounds;
    // Transparent black, JUCE's default colour, until something is stored here.
    juce::Colour lastThumbColour;
};

// The probability-LFO's vertical bars.
class QelCLAF_ProbLFO_ProbSlider : public QelCLAF_Base
{
public:
    ~QelCLAF_ProbLFO_ProbSlider() override = default;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    int lastWidth = 0, lastHeight = 0;
    juce::Rectangle<int> localBounds;
    juce::Rectangle<float> trackArea;
};
