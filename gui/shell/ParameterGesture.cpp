#include "gui/shell/ParameterGesture.h"

#include <algorithm>

QelParameterGesture::~QelParameterGesture()
{
    end();
}

void QelParameterGesture::write (juce::AudioProcessorValueTreeState* state, juce::RangedAudioParameter* parameter,
                                 const std::function<void()>& set)
{
    if (state == nullptr || parameter == nullptr)
    {
        if (set != nullptr)
            set();
        return;
    }

    // A stroke lives in one tree; a write to another closes it first.
    if (isOpen() && state != openState)
        end();

    if (! isOpen())
    {
        openState = state;
        if (state->undoManager != nullptr)
            state->undoManager->beginNewTransaction();
    }

    if (std::find (open.begin(), open.end(), parameter) == open.end())
    {
        open.reserve (32);
        open.push_back (parameter);
        parameter->beginChangeGesture();
    }

    if (set != nullptr)
        set();
}

void QelParameterGesture::end()
{
    if (! isOpen())
        return;

    auto* state = openState;
    const auto touched = std::move (open);
    open.clear();
    openState = nullptr;

    for (auto* parameter : touched)
    {
        // The framework copies a parameter into its tree (where undo works)
        // on a timer of its own, which would put the change into whatever
        // undo step is open by then. Copy it now, into this gesture's step.
        if (auto* raw = state->getRawParameterValue (parameter->paramID))
        {
            auto stored = state->getParameterAsValue (parameter->paramID);
            const float current = raw->load();
            if ((float) stored.getValue() != current)
                stored = (double) current;
        }
        parameter->endChangeGesture();
    }

    if (state->undoManager != nullptr)
        state->undoManager->beginNewTransaction();
}

void QelParameterGesture::writeOnce (juce::AudioProcessorValueTreeState* state, juce::RangedAudioParameter* parameter,
                                     const std::function<void()>& set)
{
    QelParameterGesture gesture;
    gesture.write (state, parameter, set);
    gesture.end();
}

void QelParameterGesture::setBoundSlider (juce::Slider& slider, double value)
{
    // An unchanged value writes nothing: no empty gesture either.
    if (slider.getValue() == value)
        return;

    const juce::Slider::ScopedDragNotification gesture (slider);
    slider.setValue (value, juce::sendNotificationSync);
}
