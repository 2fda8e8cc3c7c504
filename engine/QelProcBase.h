#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "engine/EngineTypes.h"

// The engine shares the framework's processor interface so the plug-in can
// drive it like one, but it is never handed to a host: every framework slot
// gets a trivial answer here and the engine overrides only its own hooks.
class QelProcBase : public juce::AudioProcessor
{
public:
    QelProcBase();
    ~QelProcBase() override = 0;

    const juce::String getName() const override { return JucePlugin_Name; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // The engine's own hooks.
    virtual void createCurvesAndMatrixUnits() = 0;
    virtual void processEngineBlock (const juce::MidiBuffer& in, juce::MidiBuffer& out,
                                     juce::MidiKeyboardState& keyboardState,
                                     ModUnitDisplay& unit1Display, ModUnitDisplay& unit2Display,
                                     int numSamples);
    virtual void setTempo (float newTempo) { tempo = newTempo; }
    virtual void createEngines() {}

protected:
    // The tempo until a playing host gives one: the lowest the modulation
    // engines take, so the first tempo a host reports differs from it and is
    // handed on to the rows and engines.
    static constexpr float startingTempo = 10.0f;
    float tempo = startingTempo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelProcBase)
};
