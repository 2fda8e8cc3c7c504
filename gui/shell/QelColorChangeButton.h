#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

// The small button with which the user picks a section colour. A click opens
// a colour selector in a call-out box on the desktop, starting from the colour
// picked last with this button (0xff121212 at first). Every colour set in the
// selector becomes currentColour and is published in pickedValue as the int
// holding its ARGB pattern; setting the same colour again notifies nobody.
//
// The owner gives it its look-and-feel (QelCLAF_ColorPickButton) and tooltip,
// listens to a juce::Value referring to pickedValue and, when told, reads
// currentColour (not the value) as its new section colour.
//
// Destroying the button while its selector is open is safe: it stops
// listening to the selector and dismisses the box.
class QelColorChangeButton : public juce::TextButton,
                             public juce::ChangeListener
{
public:
    QelColorChangeButton();
    ~QelColorChangeButton() override;

    using juce::TextButton::clicked;
    void clicked() override;
    // Ignores every broadcaster that is not a juce::ColourSelector.
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    juce::Value pickedValue;
    juce::Colour currentColour { 0xff121212 };

    // The open selector and its box, or nullptr (for the owner's tests and
    // to close it early).
    juce::ColourSelector* getOpenSelector() const noexcept { return selector.getComponent(); }
    juce::CallOutBox* getOpenCallOutBox() const noexcept { return callOutBox.getComponent(); }

private:
    juce::Component::SafePointer<juce::ColourSelector> selector;
    juce::Component::SafePointer<juce::CallOutBox> callOutBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelColorChangeButton)
};
