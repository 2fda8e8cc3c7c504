// The plain plug-in the idle-cost measurement (idle_host_cost.sh) sets beside
// ours: a MIDI effect in the same framework, built with the same flags, that
// lets its MIDI through and has no parameters, no editor and no timers of its
// own, so whatever the host pays for it is the framework's share.
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
class PlainMidiEffect final : public juce::AudioProcessor
{
public:
    PlainMidiEffect() : juce::AudioProcessor (BusesProperties()) {}

    const juce::String getName() const override { return JucePlugin_Name; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.clear(); }
    using juce::AudioProcessor::processBlock;
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return true; }

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PlainMidiEffect();
}
