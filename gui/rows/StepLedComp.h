#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// One step light of a row panel: a rounded lamp, lit while its step plays.
// Every change repaints through the light's own asynchronous update, so a
// step change costs at most two small repaints on the message thread.
class StepLedComp : public juce::Component,
                    public juce::AsyncUpdater
{
public:
    StepLedComp();
    ~StepLedComp() override;

    // Switching to the other state stores it and schedules a repaint;
    // the same state again does nothing.
    void setOn (bool shouldBeOn);
    bool isOn() const noexcept                       { return on; }

    // A new lit colour schedules a repaint.
    void setOnColour (juce::Colour colour);
    // The dark colour is only stored: owners set it together with the lit
    // colour, which repaints.
    void setOffColour (juce::Colour colour) noexcept { offColour = colour; }

    juce::Colour getOnColour() const noexcept        { return onColour; }
    juce::Colour getOffColour() const noexcept       { return offColour; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void handleAsyncUpdate() override;

private:
    void scheduleRepaint();

    bool on = false;
    juce::Colour onColour { 0xff909090 };
    juce::Colour offColour { 0xff181818 };
    juce::Rectangle<float> ledArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepLedComp)
};
