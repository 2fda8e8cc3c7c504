#include "gui/shell/QelComboBoxAttachment.h"

QelComboBoxAttachment::QelComboBoxAttachment (juce::AudioProcessorValueTreeState& state,
                                              const juce::String& parameterID, juce::ComboBox& box)
    : comboBox (box)
{
    if (auto* parameter = state.getParameter (parameterID))
    {
        attachment = std::make_unique<juce::ParameterAttachment> (
            *parameter, [this] (float value) { showValue (value); }, state.undoManager);
        sendInitialUpdate();
        comboBox.addListener (this);
    }
    else
    {
        jassertfalse; // no parameter with that ID
    }
}

QelComboBoxAttachment::QelComboBoxAttachment (juce::RangedAudioParameter& parameter, juce::ComboBox& box,
                                              juce::UndoManager* undoManager)
    : comboBox (box),
      attachment (std::make_unique<juce::ParameterAttachment> (
          parameter, [this] (float value) { showValue (value); }, undoManager))
{
    sendInitialUpdate();
    comboBox.addListener (this);
}

QelComboBoxAttachment::~QelComboBoxAttachment()
{
    comboBox.removeListener (this);
}

void QelComboBoxAttachment::sendInitialUpdate()
{
    if (attachment != nullptr)
        attachment->sendInitialUpdate();
}

void QelComboBoxAttachment::showValue (float plainValue)
{
    const juce::ScopedValueSetter<bool> guard (showingValue, true);
    const int position = juce::roundToInt (plainValue);

    if (juce::isPositiveAndBelow (position, comboBox.getNumItems()))
        comboBox.setSelectedItemIndex (position, juce::dontSendNotification);
    else
        comboBox.setSelectedId (0, juce::dontSendNotification);
}

void QelComboBoxAttachment::comboBoxChanged (juce::ComboBox*)
{
    if (showingValue || attachment == nullptr)
        return;

    const int position = comboBox.getSelectedItemIndex();
    if (position >= 0)
        attachment->setValueAsCompleteGesture ((float) position);
}
