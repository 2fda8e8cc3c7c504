#pragma once

#include "QelCLAF_Base.h"

// Geometry shared by the pitch and cyber knobs, built once per knob size.
struct PitchKnobGeometry
{
    int cachedWidth = 0, cachedHeight = 0;
    juce::Rectangle<int> localBounds, captionArea, bodySquare, outerSquare;
    float radius = 0, centreX = 0, centreY = 0, arcLeft = 0, arcTop = 0, arcDiameter = 0;
    float pointerLength = 0, pointerWidth = 0, bracketThickness = 0;
    juce::Path trackPath, bodyPath, innerDiscPath, bracketPath;

    // Rebuilds when the size differs; the track width is then fixed until the
    // next size change, whatever suffix the knob carries meanwhile.
    void update (const juce::Slider&, int x, int y, int width, int height, float trackWidthFactor);

    // The outlines of the body's strokes, made once per size and pixel scale
    // (a stroke costs more to build than to fill, and a row has 16 knobs):
    // the pitch knob's shadow, edge and shine, the cyber knob's rim.
    juce::Path bodyShadowStroke, bodyEdgeStroke, bodyShineStroke, bodyRimStroke;
    void updateStrokes (float pixelScale);

private:
    float strokesPixelScale = 0.0f;
};

// The SEQ1 step pitch knob of the dark skin; suffix "dark" gives the darker
// track, "bipolar" the -/+ marks, name "bal" no caption.
class QelTrivexv2_CLAF_PitchKnob2 : public QelCLAF_Base
{
public:
    ~QelTrivexv2_CLAF_PitchKnob2() override = default;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    PitchKnobGeometry geometry;
};

// The same knob for the light skin: a ring and a raised cap.
class QelTrivexv2_CLAF_PitchKnob3 : public QelCLAF_Base
{
public:
    ~QelTrivexv2_CLAF_PitchKnob3() override = default;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    int cachedWidth = 0;
    float radius = 0, centreX = 0, centreY = 0, arcLeft = 0, arcTop = 0, arcDiameter = 0;
    float innerProportion = 0.93f, bracketThickness = 0;
    juce::Rectangle<int> localBounds;
    juce::Path ringPath, bodyPath, pointerPath, bracketPath;
    juce::Rectangle<float> shadowSquare, bodySquare;
    juce::Rectangle<int> captionArea;
};

// The SEQ2/SEQ3 value knob: the pitch knob's geometry drawn as outlines.
class QelTrivexv2_CLAF_CyberKnob : public QelCLAF_Base
{
public:
    ~QelTrivexv2_CLAF_CyberKnob() override = default;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    PitchKnobGeometry geometry;
};

// The bipolar depth knob of a mod-matrix row: a split ring and a wedge from
// the top centre.
class QelTrivexv2_CLAF_ModKnob : public QelCLAF_Base
{
public:
    ~QelTrivexv2_CLAF_ModKnob() override = default;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    float ringAngles[4] = { 3.2986722f, 6.1261058f, 6.4402652f, 9.2676983f };
    juce::Colour outlineColour, trackColour, highlightColour;
    float innerProportion = 0.74f, bracketThickness = 0;
    int cachedWidth = 0;
    float radius = 0, centreX = 0, centreY = 0, ringLeft = 0, ringTop = 0, ringDiameter = 0;
    juce::Path ringPath, bracketPath;
    juce::Rectangle<int> localBounds;
};
