/*
 * Carries values both ways between a parameter and a combo box. Parameter changes arrive in
 * showValue, which selects an item silently, and choices arrive in comboBoxChanged, which writes
 * the item's position back. The showingValue flag keeps the first path from setting off the
 * second.
 */
#include "gui/shell/QelComboBoxAttachment.h"

#include <cmath>

QelComboBoxAttachment::QelComboBoxAttachment (juce::AudioProcessorValueTreeState& state,
                                              const juce::String& parameterID, juce::ComboBox& box,
                                              Position rule)
    : comboBox (box), positionRule (rule)
{
    if (auto* parameter = state.getParameter (parameterID))
    {
        attachment = std::make_unique<juce::ParameterAttachment> (
            *parameter, [this] (float value) { showValue (value); }, state.undoManager);
        // The box shows the parameter's value before this starts listening, so the first display
        // cannot return as a choice.
        sendInitialUpdate();
        comboBox.addListener (this);
    }
    else
    {
        jassertfalse; // no parameter with that ID
    }
}

QelComboBoxAttachment::QelComboBoxAttachment (juce::RangedAudioParameter& parameter, juce::ComboBox& box,
                                              juce::UndoManager* undoManager, Position rule)
    : comboBox (box),
      positionRule (rule),
      attachment (std::make_unique<juce::ParameterAttachment> (
          parameter, [this] (float value) { showValue (value); }, undoManager))
{
    sendInitialUpdate();
    comboBox.addListener (this);
}

QelComboBoxAttachment::~QelComboBoxAttachment()
{
    // The box is held by reference, so it must outlive this object.
    comboBox.removeListener (this);
}

void QelComboBoxAttachment::sendInitialUpdate()
{
    if (attachment != nullptr)
        attachment->sendInitialUpdate();
}

int QelComboBoxAttachment::positionForValue (float plainValue, Position rule) noexcept
{
    // Infinities give -1 as well as NaN.
    if (! std::isfinite (plainValue))
        return -1;

    // Held well inside int before the conversion; such values have no item anyway.
    const float v = juce::jlimit (-1.0e6f, 1.0e6f, plainValue);
    // 2.7 shows item 3 by nearest and item 2 by whole part. Truncation goes towards zero, so -0.3
    // gives 0, the first item.
    return rule == Position::wholePart ? (int) std::trunc (v) : juce::roundToInt (v);
}

void QelComboBoxAttachment::showValue (float plainValue)
{
    const juce::ScopedValueSetter<bool> guard (showingValue, true);
    const int position = positionForValue (plainValue, positionRule);

    // With 9 items, a value of 9 has no item, as positions end at 8. Id 0 means no selection.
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
    // Position -1, nothing selected, writes nothing. The fourth item writes the plain value 3.
    if (position >= 0)
        attachment->setValueAsCompleteGesture ((float) position);
}
