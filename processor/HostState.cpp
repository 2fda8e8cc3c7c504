// Placeholder until the state XML lands.
#include "processor/PluginProcessor.h"

void Qeltrivexv2AudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void Qeltrivexv2AudioProcessor::setStateInformation (const void*, int) {}
juce::AudioProcessorValueTreeState* Qeltrivexv2AudioProcessor::writeExtraStateProperties() { return valueTreeState.get(); }
