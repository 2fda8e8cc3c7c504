/*
 * Turns a changing juce::Value into a running trace. A change queues an async update, which adds
 * one point to the sweep, moves the lit band to the sweep's index and asks for a repaint; paint
 * then only strokes the stored path with the stored gradient. Changes that arrive before the
 * queued update runs give one point, taken from the latest value. Points are placed in the area
 * that resized works out.
 */
#include "gui/modulation/QelSAH_WaveDispPanel.h"
#include "gui/shell/LayoutScaling.h"

#include "gui/modulation/qelModulator_GuiCommon.h"

QelSAH_WaveDispPanel::QelSAH_WaveDispPanel()
{
    setOpaque (true);
}

QelSAH_WaveDispPanel::~QelSAH_WaveDispPanel()
{
    cancelPendingUpdate();
    displayValue.removeListener (this);
}

void QelSAH_WaveDispPanel::resized()
{
    const float w = (float) getWidth(), h = (float) getHeight();

    localBounds = getLocalBounds();
    localBoundsF = localBounds.toFloat();
    traceArea = { 0.05f * w, 0.09f * h, juce::jmax (w - 2.0f * (0.05f * w), 0.0f), juce::jmax (h - 2.0f * (0.09f * h), 0.0f) };
    strokeThickness = juce::jmax (0.023f * h, 1.0f);
    traceOffset = { traceArea.getX(), 0.1f * traceArea.getHeight() };
    repaintArea = { 2, 2, juce::jmax (getWidth() - 4, 0), juce::jmax (getHeight() - 4, 0) };
}

void QelSAH_WaveDispPanel::valueChanged (juce::Value&)
{
    // Only the own visible flag counts: the trace runs on while an ancestor
    // hides it, as the engine keeps publishing.
    if (! isVisible())
        return;

    cancelPendingUpdate();
    triggerAsyncUpdate();
}

void QelSAH_WaveDispPanel::handleAsyncUpdate()
{
    // Turned over: a published 0 becomes level 1, a published 1 becomes level 0.
    const float level = 1.0f - qelmod::displayNumber (displayValue);

    sweep.addPoint (level, { traceArea.getX(), traceOffset.x, traceArea.getWidth(),
                             traceArea.getHeight(), traceOffset.y });

    const float w = (float) getWidth(), h = (float) getHeight();
    const float glowWidth = (float) scaleAndTruncate (localBounds.getWidth(), 0.43f);
    // 0.0078125 is 1/128, so index 64 in a width of 200 puts the band's centre at 100; half the
    // band width then leads back to its left edge.
    const float glowX = (float) sweep.getIndex() * 0.0078125f * w - glowWidth / 2.0f;

    // Both ends are transparent and a gradient holds its end colours beyond them, so the path
    // shows only inside the band.
    glowGradient = juce::ColourGradient (traceColour.withAlpha ((juce::uint8) 0), glowX, h / 2.0f,
                                         traceColour.withAlpha ((juce::uint8) 0), glowX + glowWidth, h / 2.0f, false);
    glowGradient.addColour (0.5, traceColour.brighter (0.85f));

    repaint (repaintArea);
}

void QelSAH_WaveDispPanel::paint (juce::Graphics& g)
{
    g.fillAll (panelColours[3]);

    // A band of no width would make a gradient of one point: nothing to light.
    if (glowGradient.point1 != glowGradient.point2)
    {
        g.setGradientFill (glowGradient);
        g.strokePath (sweep.getPath(), juce::PathStrokeType (strokeThickness, juce::PathStrokeType::mitered,
                                                             juce::PathStrokeType::butt));
    }

    g.setColour (juce::Colour (0xff383838));
    g.drawRect (localBounds, 1);
}
