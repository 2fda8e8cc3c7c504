/*
 * Keeps two buttons and a slider, which is never added as a child, on the same value. choiceIndex
 * is the state both directions share: a click or a slider change acts only when it brings a
 * different index, which ends the loop between them. attach() must run before clicks can reach a
 * parameter.
 */
#include "gui/settings/QelTwoChoiceSwitch.h"

QelTwoChoiceSwitch::QelTwoChoiceSwitch (const juce::String& firstName, const juce::String& secondName,
                                        const juce::String& tooltip, int firstEdges, int secondEdges,
                                        const juce::String& sliderName)
{
    choiceNames.add (firstName);
    choiceNames.add (secondName);

    for (int i = 0; i < 2; ++i)
    {
        auto& b = choiceButtons[(size_t) i];
        addAndMakeVisible (b);
        b.setRadioGroupId (1000);
        b.setLookAndFeel (&choiceButtonStyle);
        b.setClickingTogglesState (true);
        b.setTooltip (tooltip);
        b.setButtonText (choiceNames[i]);
        b.addListener (this);
        b.setConnectedEdges (i == 0 ? firstEdges : secondEdges);
    }
    updateColours();

    choiceSlider.setName (sliderName);
    choiceSlider.addListener (this);
    choiceSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    choiceSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 20);
}

QelTwoChoiceSwitch::~QelTwoChoiceSwitch()
{
    cancelPendingUpdate();
    // The attachment goes before the slider, the buttons before their style.
    choiceAttachments.clear();
    for (auto& b : choiceButtons)
        b.setLookAndFeel (nullptr);
}

void QelTwoChoiceSwitch::attach (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID)
{
    choiceAttachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (state, parameterID, choiceSlider));
    // The attachment has already moved the slider to the parameter's value, so this reads the real
    // choice. The update that move may queue then finds the index unchanged.
    choiceIndex = juce::jlimit (0, 1, (int) choiceSlider.getValue());
    choiceButtons[(size_t) choiceIndex].setToggleState (true, juce::dontSendNotification);
}

void QelTwoChoiceSwitch::resized()
{
    // Nothing in this class fills choiceAreas itself, so computeLayout() has to do it before the
    // buttons are placed.
    computeLayout();
    for (size_t i = 0; i < 2; ++i)
        choiceButtons[i].setBounds (choiceAreas[i]);
}

void QelTwoChoiceSwitch::sliderValueChanged (juce::Slider*)
{
    cancelPendingUpdate();
    triggerAsyncUpdate();
}

void QelTwoChoiceSwitch::buttonClicked (juce::Button* button)
{
    // The radio group also reports the button it switches off; only the one now lit counts.
    if (button == nullptr || ! button->getToggleState())
        return;

    // The choice is found by its text, so the two names must differ: with equal names both buttons
    // would give 0.
    const int i = choiceNames.indexOf (button->getButtonText());
    if (i >= 0 && i != choiceIndex)
    {
        // Stored before the slider moves, so the update queued by that move finds nothing left to
        // do.
        choiceIndex = i;
        choiceSlider.setValue ((double) i, juce::sendNotificationSync);
    }
}

void QelTwoChoiceSwitch::handleAsyncUpdate()
{
    // Reads the slider only now, so quick changes from 0 to 1 and back to 0 leave the buttons
    // alone.
    const int i = (int) choiceSlider.getValue();
    if (i != choiceIndex && i >= 0 && i < 2)
    {
        choiceIndex = i;
        choiceButtons[(size_t) i].setToggleState (true, juce::dontSendNotification);
    }
}

void QelTwoChoiceSwitch::updateColours()
{
    for (auto& b : choiceButtons)
    {
        b.setColour (juce::TextButton::buttonOnColourId, panelColours[6]);
        b.setColour (juce::TextButton::buttonColourId, panelColours[1].brighter (0.13f));
        b.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff909090));
        b.setColour (juce::TextButton::textColourOnId, panelColours[9]);
    }
}
