#include "processor/PluginProcessor.h"

Qeltrivexv2AudioProcessor::Qeltrivexv2AudioProcessor() = default;

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new Qeltrivexv2AudioProcessor(); }
