#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

// Listens to several parameters of a parameter tree and brings their changes
// to the message thread: a change made there is applied at once, a change
// from any other thread (host automation) is recorded and applied by one
// asynchronous update, so controls are only ever touched on the message thread.
class MultiValueAttachedControlBase : public juce::AudioProcessorValueTreeState::Listener,
                                      public juce::AsyncUpdater
{
public:
    MultiValueAttachedControlBase (juce::AudioProcessorValueTreeState& stateToUse,
                                   const juce::StringArray& parameterIDs);
    ~MultiValueAttachedControlBase() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;

    // Moves the control of one parameter (message thread).
    virtual void setValue (const juce::String& parameterID, float newValue) = 0;

protected:
    // Applies each parameter's current value, as a change would (construction).
    void sendInitialValues();
    void removeParameterListeners();

    juce::AudioProcessorValueTreeState& state;
    juce::StringArray paramIDs;

private:
    // Written by whichever thread changed the parameter, read by the message
    // thread: one value and one "has value" flag per ID, both lock-free.
    struct LastValue
    {
        std::atomic<float> value { 0.0f };
        std::atomic<bool> hasValue { false };
    };
    std::unique_ptr<LastValue[]> lastValues;
    bool listenersRemoved = false;

    JUCE_DECLARE_NON_COPYABLE (MultiValueAttachedControlBase)
};

// Binds the lower and upper thumbs of a two-value juce::Slider to two
// parameters, as the tree's SliderAttachment binds a single value: parameter
// changes move the thumbs, a thumb moved by the user writes its parameter
// inside change gestures of both parameters.
class TwoValueSliderAttachment
{
public:
    TwoValueSliderAttachment (juce::AudioProcessorValueTreeState& state,
                              const juce::String& minParameterID,
                              const juce::String& maxParameterID,
                              juce::Slider& twoValueSlider);
    ~TwoValueSliderAttachment();

    class Pimpl;

private:
    std::unique_ptr<Pimpl> pimpl;

    JUCE_DECLARE_NON_COPYABLE (TwoValueSliderAttachment)
};

class TwoValueSliderAttachment::Pimpl : private MultiValueAttachedControlBase,
                                        private juce::Slider::Listener
{
public:
    Pimpl (juce::AudioProcessorValueTreeState& state,
           const juce::String& minParameterID,
           const juce::String& maxParameterID,
           juce::Slider& twoValueSlider);
    ~Pimpl() override;

private:
    void setValue (const juce::String& parameterID, float newValue) override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    // Writes both thumbs' values to their parameters unless the change came
    // from setValue or the right button is down.
    void writeThumbsToParameters();
    void setNewUnnormalisedValue (const juce::String& parameterID, float newValue);
    juce::NormalisableRange<float> rangeOf (const juce::String& parameterID) const;

    juce::String minParamID, maxParamID;
    juce::Slider& slider;
    bool ignoreCallbacks = false;
    // A drag begun with the right button writes nothing, including its last
    // steps, which the slider reports after the button is up.
    bool rightButtonDrag = false;
    juce::CriticalSection selfCallbackMutex;

    JUCE_DECLARE_NON_COPYABLE (Pimpl)
};
