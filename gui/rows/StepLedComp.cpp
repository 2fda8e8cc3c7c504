/*
 * Setters store their state at once and leave drawing to one queued repaint, so several changes
 * before the message loop runs again cost a single repaint.
 */
#include "gui/rows/StepLedComp.h"

StepLedComp::StepLedComp() = default;

StepLedComp::~StepLedComp()
{
    cancelPendingUpdate();
}

void StepLedComp::setOn (bool shouldBeOn)
{
    if (on == shouldBeOn)
        return;

    on = shouldBeOn;
    scheduleRepaint();
}

void StepLedComp::setOnColour (juce::Colour colour)
{
    onColour = colour;
    scheduleRepaint();
}

void StepLedComp::scheduleRepaint()
{
    cancelPendingUpdate();
    triggerAsyncUpdate();
}

void StepLedComp::paint (juce::Graphics& g)
{
    g.setColour (on ? onColour : offColour);
    g.fillRoundedRectangle (ledArea, 4.0f);
}

void StepLedComp::resized()
{
    // Leaves a one-pixel margin all round; a component under two pixels gets an empty lamp, not a
    // negative size.
    ledArea = { 1.0f, 1.0f,
                (float) juce::jmax (getWidth() - 2, 0),
                (float) juce::jmax (getHeight() - 2, 0) };
}

void StepLedComp::handleAsyncUpdate()
{
    repaint();
}
