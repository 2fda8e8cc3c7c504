/*
 * Builds, styles and lays out two push buttons side by side over a plain background. Clicks pass
 * straight to the listener handed to setRndRstButtonIDs; until that call the buttons have neither
 * an ID nor a listener from here.
 */
#include "gui/modulation/QelMod_RndRstButton.h"
#include "gui/shell/LayoutScaling.h"

QelMod_RndRstButton::QelMod_RndRstButton()
{
    const std::pair<juce::TextButton*, std::pair<const char*, const char*>> buttons[] {
        { &randomizeButton, { "R", "Randomize  :   randomize target param velues" } },
        { &clearButton, { "C", "Clear  :   initialize target param velues" } },
    };

    for (auto& [button, textAndTooltip] : buttons)
    {
        addAndMakeVisible (*button);
        button->setLookAndFeel (&buttonStyle);
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        // The on and off backgrounds are the same grey, so the two states differ in their text
        // colour.
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffdddddd));
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xffdddddd));
        button->setColour (juce::TextButton::textColourOnId, juce::Colour (0xff080808));
        button->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffdddddd));
        button->setButtonText (textAndTooltip.first);
        button->setTooltip (textAndTooltip.second);
    }

    setOpaque (true);
}

QelMod_RndRstButton::~QelMod_RndRstButton() = default;

void QelMod_RndRstButton::setRndRstButtonIDs (juce::Button::Listener* listener, const char* suffix)
{
    // A suffix of "2" gives "rnd_2" and "rst_2".
    randomizeButton.setComponentID (juce::String ("rnd_") + suffix);
    clearButton.setComponentID (juce::String ("rst_") + suffix);
    randomizeButton.addListener (listener);
    clearButton.addListener (listener);
}

void QelMod_RndRstButton::resized()
{
    const int w = getWidth(), h = getHeight();
    const int gap = juce::jmax (scaleAndTruncate (w, 0.05f), 1);
    const int bw = scaleAndTruncate (w, 0.48f);

    const int x1 = scaleAndTruncate (w - 2 * bw - gap, 0.5f);
    randomizeButton.setBounds (x1, 0, bw, h);

    // Two widths of 0.48 and a gap of 0.05 add up to 1.01 of the width, so the second button takes
    // what is left up to the right edge instead of bw; the jmin keeps that width from going
    // negative.
    const int x2 = juce::jmin (x1 + bw + gap, w);
    clearButton.setBounds (x2, 0, w - x2, h);
}

void QelMod_RndRstButton::paint (juce::Graphics& g)
{
    g.fillAll (panelColours[3]);
}
