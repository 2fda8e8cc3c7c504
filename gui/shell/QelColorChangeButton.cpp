/*
 * Each click builds a new colour selector and gives it to a call-out box, and the selector's
 * change messages then bring the picked colour back into the button. The button owns neither, and
 * holds both through safe pointers that turn null once they are deleted.
 */
#include "gui/shell/QelColorChangeButton.h"

QelColorChangeButton::QelColorChangeButton() = default;

QelColorChangeButton::~QelColorChangeButton()
{
    // An open selector must never call back into a destroyed button.
    if (auto* s = selector.getComponent())
        s->removeChangeListener (this);
    if (auto* box = callOutBox.getComponent())
        box->dismiss();
}

void QelColorChangeButton::clicked()
{
    auto newSelector = std::make_unique<juce::ColourSelector> (juce::ColourSelector::showAlphaChannel
                                                                   | juce::ColourSelector::showColourAtTop
                                                                   | juce::ColourSelector::showSliders
                                                                   | juce::ColourSelector::showColourspace,
                                                               4, 7);
    newSelector->setName ("background");
    newSelector->setCurrentColour (currentColour, juce::sendNotification); // no listener yet
    newSelector->addChangeListener (this);
    newSelector->setColour (juce::ColourSelector::backgroundColourId, juce::Colour (0x00000000));
    newSelector->setSize (300, 400);

    // Only the newest selector may write the colour, so one left from an earlier click is
    // disconnected before its pointer is replaced.
    if (auto* oldSelector = selector.getComponent())
        oldSelector->removeChangeListener (this);

    // Taken before the move below, which leaves newSelector empty.
    selector = newSelector.get();
    callOutBox = &juce::CallOutBox::launchAsynchronously (std::move (newSelector), getScreenBounds(), nullptr);
}

void QelColorChangeButton::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* colourSelector = dynamic_cast<juce::ColourSelector*> (source);
    if (colourSelector == nullptr)
        return;

    currentColour = colourSelector->getCurrentColour();
    // Set after currentColour, so whoever is told finds the new colour there. Opaque 0xff121212
    // becomes the negative int -15592942.
    pickedValue = (int) currentColour.getARGB();
}
