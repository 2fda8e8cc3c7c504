#pragma once
#include "host/HostDriver.h"
#include "processor/ParameterTables.h"
#include <functional>
#include <optional>

// What the format tests share: loading the built bundles through JUCE's
// hosting classes, finding the table's parameters in a wrapper's parameter
// list, running the command-line host, and letting a loaded plug-in settle.
namespace formattest
{
    enum class Format { vst3, lv2 };

    juce::String formatName (Format format);

    // Frees the plug-in formats; main() calls it while JUCE is still up.
    void releaseFormats();

    struct LoadedPlugin
    {
        std::unique_ptr<juce::AudioPluginInstance> instance;
        juce::PluginDescription description;
    };

    // Loads the plug-in from the bundle the build made (never from an
    // installed copy). Fails the current test and gives nothing on error.
    std::optional<LoadedPlugin> loadBuiltPlugin (Format format, double sampleRate = 48000.0, int blockSize = 512);

    // The table's parameter ID of a wrapper's parameter: VST3 keeps the table
    // order (the wrapper's own IDs are hashes), LV2 carries the ID at the end
    // of the parameter's URI ("<plug-in URI>:<ID>").
    juce::String tableIdOf (Format format, const juce::AudioProcessorParameter& parameter, int indexInWrapper);

    // The wrapper's parameter for each table index (nullptr where missing).
    std::vector<juce::AudioProcessorParameter*> parametersInTableOrder (Format format, juce::AudioPluginInstance& instance);

    // A parameter setting in the parameter's own units, as the render tool's --set takes it.
    struct Setting
    {
        juce::String id;
        float value = 0.0f;
    };

    float normalisedValueOf (const Setting& setting);

    // Sets each parameter through the wrapper as a host's automation would.
    void applySettings (const std::vector<juce::AudioProcessorParameter*>& params, const std::vector<Setting>& settings);

    // On a prepared instance: runs stopped blocks and the message loop until
    // the condition holds or the time is up (wrappers hand parameter and state
    // changes over in the next block or on a message thread). Returns the
    // condition's last result.
    bool settleUntil (juce::AudioPluginInstance& instance, const std::function<bool()>& condition, int timeoutMs = 5000);

    // The normalised values of the table's parameters.
    std::vector<float> valuesOf (const std::vector<juce::AudioProcessorParameter*>& params);

    struct RenderSetup
    {
        double bpm = 120.0;
        int sigNumerator = 4, sigDenominator = 4;
        int blockSize = 512;
        double sampleRate = 48000.0;
        int bars = 4;
        std::vector<Setting> settings;
        juce::File midiIn;   // incoming MIDI as a standard MIDI file, when set

        int64_t lengthInSamples() const;
    };

    // The render tool's --print lines for this setup; fails the test and gives nothing on error.
    std::optional<juce::StringArray> renderWithCommandLineHost (const RenderSetup& setup);

    // Plays the setup's bars through a loaded wrapper with our transport and
    // driver (the settings must already be applied) and gives the same lines.
    juce::StringArray renderThroughWrapper (juce::AudioPluginInstance& instance, const RenderSetup& setup,
                                            TransportPlayHead::Reporting reporting = TransportPlayHead::Reporting::everyBlock,
                                            bool reportsPpq = true);

    juce::StringArray describeEvents (const std::vector<TimedMidiMessage>& events);
}
