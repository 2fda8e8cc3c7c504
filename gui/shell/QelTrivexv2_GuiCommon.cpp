/*
 * Common services for the panels: the section colour, the size check that lets a layout be
 * skipped, and the standard knob set-up.
 */
#include "gui/shell/QelTrivexv2_GuiCommon.h"

QelTrivexv2_GuiCommon::QelTrivexv2_GuiCommon() = default;

QelTrivexv2_GuiCommon::~QelTrivexv2_GuiCommon()
{
    // The derived panel is already destroyed here, so a panel whose callbacks use its children
    // must also stop them in its own destructor.
    cancelPendingUpdate();
    stopTimer();
}

void QelTrivexv2_GuiCommon::setBaseColour (const juce::Colour& colour)
{
    panelColours[sectionColourIndex] = colour;
    updateColours();
}

bool QelTrivexv2_GuiCommon::updateCachedBounds()
{
    const juce::Rectangle<int> bounds (0, 0, getWidth(), getHeight());
    if (bounds == cachedBounds)
        return false;
    cachedBounds = bounds;
    cachedBoundsF = bounds.toFloat();
    return true;
}

void QelTrivexv2_GuiCommon::setupRotarySlider (juce::Slider& slider, juce::LookAndFeel* style,
                                               const juce::String& name, const juce::String& tooltip)
{
    addAndMakeVisible (slider);
    slider.setName (name);
    slider.setTooltip (tooltip);
    slider.setLookAndFeel (style);
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 20);
    // Angles run clockwise from the top: 216 to 504 degrees, a sweep of 288 with the gap at the
    // bottom.
    slider.setRotaryParameters (1.2f * juce::MathConstants<float>::pi,
                                2.8f * juce::MathConstants<float>::pi, false);
    slider.setRange (0.0, 1.0, 0.0);
    slider.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xff000000));
    slider.setColour (juce::Slider::textBoxOutlineColourId, panelColours[1]);
    // The slider keeps these colours as they are now; after a palette change the panel has to set
    // them again.
    slider.setColour (juce::Slider::thumbColourId, getBaseColour().darker (0.1f));
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffcccccc));
}
