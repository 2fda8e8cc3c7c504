/*
 * Keeps the two thumbs of a slider and two parameters in step in both directions. A parameter
 * change arrives in parameterChanged on any thread, is stored per ID and ends in setValue on the
 * message thread; a thumb move goes back to the tree through writeThumbsToParameters. The
 * ignoreCallbacks flag breaks the loop between the two: while setValue moves a thumb, the slider's
 * own callback writes nothing.
 */
#include "gui/modulation/TwoValueSliderAttachment.h"

MultiValueAttachedControlBase::MultiValueAttachedControlBase (juce::AudioProcessorValueTreeState& stateToUse,
                                                              const juce::StringArray& parameterIDs)
    : state (stateToUse),
      paramIDs (parameterIDs),
      lastValues (std::make_unique<LastValue[]> ((size_t) parameterIDs.size()))
{
    // Registered only once lastValues exists, because a change may arrive from another thread
    // straight away.
    for (auto& id : paramIDs)
        state.addParameterListener (id, this);
}

MultiValueAttachedControlBase::~MultiValueAttachedControlBase()
{
    removeParameterListeners();
    cancelPendingUpdate();
}

void MultiValueAttachedControlBase::removeParameterListeners()
{
    // The derived destructor calls this and the base destructor calls it again; the flag makes the
    // second call do nothing.
    if (listenersRemoved)
        return;

    listenersRemoved = true;
    for (auto& id : paramIDs)
        state.removeParameterListener (id, this);
}

void MultiValueAttachedControlBase::sendInitialValues()
{
    // parameterChanged expects plain values while getValue is normalised, hence the conversion.
    // IDs without a parameter are skipped.
    for (auto& id : paramIDs)
        if (auto* parameter = state.getParameter (id))
            parameterChanged (id, parameter->convertFrom0to1 (parameter->getValue()));
}

void MultiValueAttachedControlBase::parameterChanged (const juce::String& parameterID, float newValue)
{
    const int index = paramIDs.indexOf (parameterID);
    if (index < 0)
        return;

    auto& last = lastValues[(size_t) index];
    last.value.store (newValue);
    last.hasValue.store (true);

    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        cancelPendingUpdate();
        setValue (parameterID, newValue);
    }
    else
    {
        // Repeated triggers merge into one update: if a parameter goes to 0.2, 0.3 and 0.4 before
        // it runs, only 0.4 reaches the control.
        triggerAsyncUpdate();
    }
}

void MultiValueAttachedControlBase::handleAsyncUpdate()
{
    for (int i = 0; i < paramIDs.size(); ++i)
    {
        auto& last = lastValues[(size_t) i];
        setValue (paramIDs[i], last.hasValue.load() ? last.value.load() : 0.0f);
    }
}

//==============================================================================
TwoValueSliderAttachment::TwoValueSliderAttachment (juce::AudioProcessorValueTreeState& state,
                                                    const juce::String& minParameterID,
                                                    const juce::String& maxParameterID,
                                                    juce::Slider& twoValueSlider)
    : pimpl (std::make_unique<Pimpl> (state, minParameterID, maxParameterID, twoValueSlider))
{
}

TwoValueSliderAttachment::~TwoValueSliderAttachment() = default;

TwoValueSliderAttachment::Pimpl::Pimpl (juce::AudioProcessorValueTreeState& stateToUse,
                                        const juce::String& minParameterID,
                                        const juce::String& maxParameterID,
                                        juce::Slider& twoValueSlider)
    : MultiValueAttachedControlBase (stateToUse, juce::StringArray { minParameterID, maxParameterID }),
      minParamID (minParameterID),
      maxParamID (maxParameterID),
      slider (twoValueSlider)
{
    const auto lowerRange = rangeOf (minParamID);
    const auto upperRange = rangeOf (maxParamID);

    // Spans from the lower parameter's start to the upper one's end, with the upper one's step and
    // skew: ranges 0..100 and 0..127 give 0..127. This comes before the initial values, which the
    // slider would otherwise limit to its old range.
    slider.setRange ((double) lowerRange.start, (double) upperRange.end, (double) upperRange.interval);
    slider.setSkewFactor ((double) upperRange.skew, false);

    sendInitialValues();

    // Last, so that the initial thumb moves write nothing back.
    slider.addListener (this);
}

TwoValueSliderAttachment::Pimpl::~Pimpl()
{
    // Done here and not left to the base class: once this destructor ends, the setValue override
    // is gone and a late update could not reach it. The slider and the tree must still exist at
    // this point.
    slider.removeListener (this);
    removeParameterListeners();
    cancelPendingUpdate();
}

juce::NormalisableRange<float> TwoValueSliderAttachment::Pimpl::rangeOf (const juce::String& parameterID) const
{
    if (auto* parameter = state.getParameter (parameterID))
        return parameter->getNormalisableRange();

    return { 0.0f, 1.0f, 0.0f, 1.0f };
}

void TwoValueSliderAttachment::Pimpl::setValue (const juce::String& parameterID, float newValue)
{
    const juce::ScopedLock lock (selfCallbackMutex);
    // The notification is synchronous, so the slider's callback runs inside these calls with the
    // flag still set, and takes the same lock again, which CriticalSection allows within one
    // thread. The final true lets one thumb push the other: with thumbs at 20 and 60, a new
    // minimum of 70 moves the maximum to 70 as well.
    const juce::ScopedValueSetter<bool> ignore (ignoreCallbacks, true);

    if (parameterID == minParamID)
        slider.setMinValue ((double) newValue, juce::sendNotificationSync, true);
    else if (parameterID == maxParamID)
        slider.setMaxValue ((double) newValue, juce::sendNotificationSync, true);
}

void TwoValueSliderAttachment::Pimpl::writeThumbsToParameters()
{
    const juce::ScopedLock lock (selfCallbackMutex);

    if (ignoreCallbacks || rightButtonDrag || juce::ModifierKeys::currentModifiers.isRightButtonDown())
        return;

    // Both are written whichever thumb moved; setNewUnnormalisedValue drops a value that has not
    // changed.
    setNewUnnormalisedValue (minParamID, (float) slider.getMinValue());
    setNewUnnormalisedValue (maxParamID, (float) slider.getMaxValue());
}

void TwoValueSliderAttachment::Pimpl::sliderValueChanged (juce::Slider*)
{
    writeThumbsToParameters();
}

void TwoValueSliderAttachment::Pimpl::setNewUnnormalisedValue (const juce::String& parameterID, float newValue)
{
    auto* parameter = state.getParameter (parameterID);
    if (parameter == nullptr)
        return;

    const float normalised = parameter->getNormalisableRange().convertTo0to1 (newValue);

    if (parameter->getValue() != normalised)
        parameter->setValueNotifyingHost (normalised);
}

void TwoValueSliderAttachment::Pimpl::sliderDragStarted (juce::Slider*)
{
    rightButtonDrag = juce::ModifierKeys::currentModifiers.isRightButtonDown();

    // Opened for right-button drags too, because sliderDragEnded closes both gestures in either
    // case.
    for (auto* id : { &minParamID, &maxParamID })
        if (auto* parameter = state.getParameter (*id))
            parameter->beginChangeGesture();
}

void TwoValueSliderAttachment::Pimpl::sliderDragEnded (juce::Slider*)
{
    // The slider reports thumb drags asynchronously, so the drag's last step
    // may not have been written yet: write it now, inside the gestures. A
    // right-button drag instead puts the thumbs back on the parameters.
    if (rightButtonDrag)
    {
        rightButtonDrag = false;
        sendInitialValues();
    }
    else
    {
        writeThumbsToParameters();
    }

    for (auto* id : { &minParamID, &maxParamID })
        if (auto* parameter = state.getParameter (*id))
            parameter->endChangeGesture();
}
