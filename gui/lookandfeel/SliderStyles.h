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

// The octave selector of a SEQ1 step: five cells, the current one lit, a frame
// while the mouse is over or dragging, bare outlines while disabled. The skins
// differ only in how a cell is filled and in the frame's colour.
class QelCLAF_OctaveCellsStyle : public QelCLAF_Base
{
public:
    ~QelCLAF_OctaveCellsStyle() override = default;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    OctaveCells layout;

protected:
    virtual void fillCell (juce::Graphics&, const juce::Rectangle<float>& cell, juce::Colour) const = 0;
    virtual juce::Colour hoverFrameColour (juce::Colour track) const = 0;
};

// The dark skin: plain cells, the frame in the track colour.
class QelCLAF_OctSlider : public QelCLAF_OctaveCellsStyle
{
public:
    ~QelCLAF_OctSlider() override = default;

protected:
    void fillCell (juce::Graphics&, const juce::Rectangle<float>& cell, juce::Colour) const override;
    juce::Colour hoverFrameColour (juce::Colour track) const override;
};

// The light skin: framed cells, a grey hover outline.
class QelCLAF_OctSliderLight : public QelCLAF_OctaveCellsStyle
{
public:
    ~QelCLAF_OctSliderLight() override = default;

protected:
    void fillCell (juce::Graphics&, const juce::Rectangle<float>& cell, juce::Colour) const override;
    juce::Colour hoverFrameColour (juce::Colour track) const override;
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
