#pragma once

#include "../realtime/TemporarySettingsHome.h"
#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

// One processor for the whole fuzzing run (building one costs far more than
// running an input). It lives on the fuzzer's thread, which is also the
// message thread, and its settings file lives in a temporary folder.
class FuzzProcessor
{
public:
    static Qeltrivexv2AudioProcessor& get()
    {
        static FuzzProcessor instance;
        return *instance.processor;
    }

private:
    FuzzProcessor()
    {
        processor = std::make_unique<Qeltrivexv2AudioProcessor>();
    }

    ~FuzzProcessor()
    {
        processor.reset();
    }

    TemporarySettingsHome settingsHome;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::unique_ptr<Qeltrivexv2AudioProcessor> processor;
};
