/*
 * Paints a number box in layers: background, text from formatRowBox, then a frame that reacts to
 * the mouse. The bracket geometry sits in the style's NumberBoxFrame, which must be updated before
 * the frame is drawn.
 */
#include "NumberBoxStyle.h"

#include "NumberBoxFormat.h"
#include "StyleHelpers.h"

void NumberBoxFrame::update (const juce::Slider& s, int width, int height)
{
    // Size is the only key, so anything else that shapes the brackets would have to be added to
    // this test.
    if (width == cachedWidth && height == cachedHeight)
        return;

    cachedWidth = width;
    cachedHeight = height;

    const auto sw = (float) s.getWidth(), sh = (float) s.getHeight();
    localBounds = s.getLocalBounds();

    // Cut to whole pixels: a height of 25 gives 7.5, so the legs are 7 long.
    const auto leg = (float) (int) (0.3f * sh);
    bracketPath.clear();
    qelstyle::addCornerMarks (bracketPath, 0.0f, 0.0f, sw, sh, leg);
    bracketThickness = juce::jmax (0.09f * (float) height, 1.0f);
}

void QelTrivexv2_CLAF_NumbBoxSlider::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float, float, float,
                                                       juce::Slider& s)
{
    frame.update (s, width, height);

    g.fillAll (s.findColour (juce::Slider::backgroundColourId));

    const auto name = s.getName();
    const auto sh = (float) s.getHeight();
    const auto box = qelnumbox::formatRowBox (name, s.getValue());

    g.setColour (s.findColour (juce::Slider::textBoxTextColourId));
    g.setFont (g.getCurrentFont().withPointHeight (juce::jmax (0.0f, box.pointHeightFactor * sh)));
    qelstyle::drawCentredLine (g, box.text, s.getLocalBounds());

    const bool hovered = qelstyle::isMouseOverOrDragging (s);

    // This box has no brackets: it shows a thin rectangle under the mouse and nothing otherwise,
    // hence the early return.
    if (name == "Smth")
    {
        if (hovered)
        {
            g.setColour (qelstyle::withAlphaByte (s.findColour (juce::Slider::textBoxTextColourId), 0x73));
            g.drawRect (frame.localBounds.toFloat(), 1.0f);
        }

        return;
    }

    g.setColour (s.findColour (juce::Slider::textBoxOutlineColourId).withAlpha (hovered ? 1.0f : 0.4f));
    // The hover factor is applied here and not stored, so the cached thickness stays valid: 1.8 at
    // height 20 becomes 3.51.
    qelstyle::strokeMitered (g, frame.bracketPath, frame.bracketThickness * (hovered ? 1.95f : 1.0f));
}
