#pragma once

#include "QelCLAF_Base.h"

// Five cells of the octave selector, laid out once per slider size.
struct OctaveCells
{
    int cachedWidth = 0, cachedHeight = 0;
    juce::Rectangle<float> sliderBounds;
    juce::Rectangle<float> cells[5];

    void update (const juce::Slider&, int width, int height);

    // The lit cell for a value: truncated, -1 outside 0..4 or not finite.
    static int selectedIndex (double value) noexcept;
};

// The octave of a SEQ1 step in the dark skin: five cells, the current one lit.
class QelCLAF_OctSlider : public QelCLAF_Base
{
public:
    ~QelCLAF_OctSlider() override = default;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    OctaveCells layout;
};

// The same selector in the light skin: framed cells, a grey hover outline.
class QelCLAF_OctSliderLight : public QelCLAF_Base
{
public:
    ~QelCLAF_OctSliderLight() override = default;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    OctaveCells layout;
};

// A thin vertical line slider with a bar-shaped thumb.
class QelCLAF_VerticalSlider : public QelCLAF_Base
{
public:
    ~QelCLAF_VerticalSlider() override = default;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    int cachedWidth = 0, cachedHeight = 0;
    juce::Rectangle<float> sliderBounds;
    juce::Path trackPath;
    juce::Point<float> trackBottom, trackTop;
    float trackWidth = 0;
};
