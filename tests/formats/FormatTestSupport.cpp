/*
 * Loads the built VST3 or LV2 bundle as a hosted plug-in, sets its parameters by table id, and
 * renders MIDI through it or through the command-line render tool. Both render paths end in lines
 * of text, so a test can compare them directly. Loading goes through one shared format manager,
 * created on first use and dropped by releaseFormats. A wrapper's parameters are first put into
 * the order of ParameterTables; applySettings and valuesOf then work on that vector. Problems are
 * recorded as non-fatal gtest failures, so callers still have to look at the returned optional.
 */
#include "tests/formats/FormatTestSupport.h"
#include "host/MidiFileIO.h"
#include <gtest/gtest.h>
#include <cmath>

namespace formattest
{
    namespace
    {
        // One per process: the LV2 format holds a lilv world with every bundle it has seen.
        std::unique_ptr<juce::AudioPluginFormatManager> sharedManager;

        // Built on the first call and reused afterwards, so the LV2 scan below is not repeated
        // while the manager lives.
        juce::AudioPluginFormatManager& formatManager()
        {
            if (sharedManager == nullptr)
            {
                sharedManager = std::make_unique<juce::AudioPluginFormatManager>();
                sharedManager->addFormat (new juce::VST3PluginFormat());

                // LV2 finds plug-ins by URI among the bundles in its search
                // path; the built bundle's folder is the only place ours can
                // come from (main() points HOME, and so ~/.lv2, at an empty
                // folder). Scanned once: lilv leaks what a rescan reloads.
                auto lv2 = std::make_unique<juce::LV2PluginFormat>();
                // The search path names the folder that holds the bundle, not the bundle itself.
                // The two flags turn off recursion and plug-ins that need asynchronous creation,
                // which suits the synchronous createPluginInstance call in loadBuiltPlugin.
                lv2->searchPathsForPlugins (juce::FileSearchPath (juce::File (QEL_LV2_BUNDLE).getParentDirectory().getFullPathName()),
                                            false, false);
                // The manager takes ownership of the format, hence release(); the search has to be
                // done before the pointer is given away.
                sharedManager->addFormat (lv2.release());
            }

            return *sharedManager;
        }

        // Null when no registered format has exactly this name, which loadBuiltPlugin reports as a
        // failure.
        juce::AudioPluginFormat* findFormat (const juce::String& name)
        {
            auto& manager = formatManager();

            for (int i = 0; i < manager.getNumFormats(); ++i)
                if (manager.getFormat (i)->getName() == name)
                    return manager.getFormat (i);

            return nullptr;
        }
    }

    void releaseFormats()
    {
        // A later loadBuiltPlugin would build the manager again and rescan the LV2 folder, so call
        // this after the last load.
        sharedManager.reset();
    }

    juce::String formatName (Format format)
    {
        // findFormat compares these strings with the formats' own getName(), so they must match
        // exactly; they also label the failure messages.
        return format == Format::vst3 ? "VST3" : "LV2";
    }

    std::optional<LoadedPlugin> loadBuiltPlugin (Format format, double sampleRate, int blockSize)
    {
        auto* pluginFormat = findFormat (formatName (format));

        if (pluginFormat == nullptr)
        {
            ADD_FAILURE() << "JUCE was built without hosting for " << formatName (format);
            return std::nullopt;
        }

        juce::OwnedArray<juce::PluginDescription> types;

        if (format == Format::vst3)
        {
            const juce::File bundle (QEL_VST3_BUNDLE);

            if (! bundle.isDirectory())
            {
                ADD_FAILURE() << "no VST3 bundle at " << bundle.getFullPathName();
                return std::nullopt;
            }

            pluginFormat->findAllTypesForFile (types, bundle.getFullPathName());
        }
        else
        {
            const juce::File bundle (QEL_LV2_BUNDLE);

            // The manifest is checked first so that an unbuilt bundle gives a clear message
            // instead of a count of zero types further down.
            if (! bundle.getChildFile ("manifest.ttl").existsAsFile())
            {
                ADD_FAILURE() << "no LV2 bundle (manifest.ttl) at " << bundle.getFullPathName();
                return std::nullopt;
            }

            // Looked up by URI, not by path as for VST3; the bundle's folder was already searched
            // when the manager was built.
            pluginFormat->findAllTypesForFile (types, QEL_LV2_URI);
        }

        // Exactly one type makes types[0] below both valid and unambiguous; an empty result ends
        // here too.
        if (types.size() != 1)
        {
            ADD_FAILURE() << formatName (format) << ": expected one plug-in in the bundle, found " << types.size();
            return std::nullopt;
        }

        juce::String error;
        auto instance = formatManager().createPluginInstance (*types[0], sampleRate, blockSize, error);

        if (instance == nullptr)
        {
            ADD_FAILURE() << formatName (format) << ": the plug-in could not be created: " << error;
            return std::nullopt;
        }

        return LoadedPlugin { std::move (instance), *types[0] };
    }

    //==============================================================================
    juce::String tableIdOf (Format format, const juce::AudioProcessorParameter& parameter, int indexInWrapper)
    {
        if (format == Format::lv2)
        {
            // JUCE's LV2 host prefixes the parameter's URI with a tag of its own ("des:").
            const juce::String uriPrefix = juce::String (QEL_LV2_URI) + ":";

            // The id is whatever follows the plug-in's URI and a colon: "des:<URI>:abc" gives
            // "abc". A parameter that is not hosted, or whose id lacks the URI, gives an empty
            // string.
            if (const auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter))
                if (hosted->getParameterID().contains (uriPrefix))
                    return hosted->getParameterID().fromFirstOccurrenceOf (uriPrefix, false, false);

            return {};
        }

        // For VST3 the id comes from the position alone, so this relies on the wrapper listing the
        // table's parameters first and in table order. An index outside the table gives an empty
        // string.
        const auto& table = ParameterTables::shared();
        return juce::isPositiveAndBelow (indexInWrapper, ParameterTables::numParameters) ? table.ids[indexInWrapper]
                                                                                          : juce::String();
    }

    // The result has one slot per table entry whatever the wrapper exposes. A slot stays null when
    // no parameter maps to it, and wrapper parameters the table does not know are left out.
    std::vector<juce::AudioProcessorParameter*> parametersInTableOrder (Format format, juce::AudioPluginInstance& instance)
    {
        const auto& table = ParameterTables::shared();
        std::vector<juce::AudioProcessorParameter*> result ((size_t) ParameterTables::numParameters, nullptr);
        const auto& params = instance.getParameters();

        for (int i = 0; i < params.size(); ++i)
        {
            const auto index = table.indexOf (tableIdOf (format, *params[i], i));

            if (index >= 0)
                result[(size_t) index] = params[i];
        }

        return result;
    }

    float normalisedValueOf (const Setting& setting)
    {
        const auto& table = ParameterTables::shared();
        const auto index = table.indexOf (setting.id);
        // The id must be in the table: the assertion is active in debug builds only, and the index
        // is used right after it. applySettings checks the id before calling this.
        jassert (index >= 0);
        return table.ranges[index].convertTo0to1 (setting.value);
    }

    // Expects params in table order, as parametersInTableOrder returns them. Settings hold real
    // values, which are normalised here; an unknown id is reported and the remaining settings are
    // still applied.
    void applySettings (const std::vector<juce::AudioProcessorParameter*>& params, const std::vector<Setting>& settings)
    {
        const auto& table = ParameterTables::shared();

        for (const auto& s : settings)
        {
            const auto index = table.indexOf (s.id);

            if (index < 0 || params[(size_t) index] == nullptr)
            {
                ADD_FAILURE() << "no wrapper parameter for " << s.id;
                continue;
            }

            params[(size_t) index]->setValue (normalisedValueOf (s));
        }
    }

    // Call on the message thread, as it runs the dispatch loop, and with an instance that is
    // already prepared. At least one block is processed before the condition is first tested, even
    // if it held from the start. The instance is left without a play head.
    bool settleUntil (juce::AudioPluginInstance& instance, const std::function<bool()>& condition, int timeoutMs)
    {
        // The buffer serves as both input and output, so it needs the larger of the two counts;
        // the minimum of one covers a plug-in without audio channels.
        const auto channels = juce::jmax (1, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
        juce::AudioBuffer<float> audio (channels, 64);
        juce::MidiBuffer midi;
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        for (;;)
        {
            // A stopped block hands queued parameter changes to the plug-in
            // and brings its changes back to the host's view.
            audio.clear();
            // The plug-in may have left its output in this buffer, which would otherwise go back
            // in as input with the next block.
            midi.clear();
            instance.setPlayHead (nullptr);
            instance.processBlock (audio, midi);

            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

            if (condition())
                return true;

            if (juce::Time::getMillisecondCounter() > deadline)
                return condition();
        }
    }

    std::vector<float> valuesOf (const std::vector<juce::AudioProcessorParameter*>& params)
    {
        std::vector<float> values;
        values.reserve (params.size());

        // A missing parameter reads as -1, outside the normalised range of 0 to 1, so indices stay
        // aligned with the table and a gap cannot pass for a real value.
        for (auto* p : params)
            values.push_back (p != nullptr ? p->getValue() : -1.0f);

        return values;
    }

    //==============================================================================
    int64_t RenderSetup::lengthInSamples() const
    {
        // Bar length in quarter notes: 6/8 gives 6 * 4.0 / 8 = 3. The 4.0 keeps the division out
        // of integers, so 7/8 gives 3.5.
        const auto barLengthPpq = sigNumerator * 4.0 / sigDenominator;
        // Two bars of 4/4 at 120 bpm and 48000 Hz give 2 * 4 * 48000 * 60 / 120 = 192000 samples.
        // Rounding avoids losing a sample when the product falls just below a whole number.
        return (int64_t) std::llround (bars * barLengthPpq * sampleRate * 60.0 / bpm);
    }

    std::optional<juce::StringArray> renderWithCommandLineHost (const RenderSetup& setup)
    {
        juce::StringArray args { QEL_RENDER_TOOL, "--print",
                                 "--bpm", juce::String (setup.bpm),
                                 "--sig", juce::String (setup.sigNumerator) + "/" + juce::String (setup.sigDenominator),
                                 "--block", juce::String (setup.blockSize),
                                 "--sample-rate", juce::String (setup.sampleRate),
                                 "--bars", juce::String (setup.bars) };

        // The tool gets real values, not the normalised ones applySettings hands to a wrapper.
        for (const auto& s : setup.settings)
            args.addArray ({ "--set", s.id + "=" + juce::String (s.value) });

        if (setup.midiIn != juce::File())
            args.addArray ({ "--midi-in", setup.midiIn.getFullPathName() });

        juce::ChildProcess tool;

        // Only standard output is captured, so what the tool writes to stderr cannot end up among
        // the event lines.
        if (! tool.start (args, juce::ChildProcess::wantStdOut))
        {
            ADD_FAILURE() << "the render tool did not start: " << QEL_RENDER_TOOL;
            return std::nullopt;
        }

        // Read until the output ends before waiting for the exit: a tool blocked on a full pipe
        // would never finish. The 60 seconds below therefore start only after that.
        const auto output = tool.readAllProcessOutput();

        if (! tool.waitForProcessToFinish (60000) || tool.getExitCode() != 0)
        {
            ADD_FAILURE() << "the render tool failed: " << args.joinIntoString (" ");
            return std::nullopt;
        }

        juce::StringArray lines;
        lines.addLines (output);
        lines.removeEmptyStrings();
        return lines;
    }

    // Does not apply setup.settings: the instance must already hold them, through applySettings
    // and settleUntil, for the result to match the command-line host's.
    juce::StringArray renderThroughWrapper (juce::AudioPluginInstance& instance, const RenderSetup& setup,
                                            TransportPlayHead::Reporting reporting, bool reportsPpq)
    {
        TransportPlayHead playHead (setup.sampleRate);
        playHead.setTempo (setup.bpm);
        playHead.setTimeSignature (setup.sigNumerator, setup.sigDenominator);
        playHead.setPositionPpq (0.0);
        playHead.setReporting (reporting);
        playHead.setReportsPpqPosition (reportsPpq);
        playHead.setPlaying (true);

        HostDriver driver (instance, playHead);
        driver.prepare (setup.sampleRate, setup.blockSize);

        if (setup.midiIn != juce::File())
        {
            // Read as the command-line host reads it, so both place every event alike.
            juce::String error;
            // The conversion uses the play head's samples per quarter note, so the tempo must be
            // set before this. If reading fails, the failure is recorded and the render goes on
            // without input.
            const auto events = midifileio::readMidiInput (setup.midiIn, playHead.getSamplesPerQuarterNote(),
                                                           setup.sampleRate, error);
            if (events)
                driver.addMidiInput (*events);
            else
                ADD_FAILURE() << error;
        }

        driver.render (setup.lengthInSamples());
        driver.release();

        return describeEvents (driver.getMidiOutput());
    }

    // Events for which describeEvent returns nothing are skipped, so there can be fewer lines than
    // events; the order is kept.
    juce::StringArray describeEvents (const std::vector<TimedMidiMessage>& events)
    {
        juce::StringArray lines;

        for (const auto& e : events)
            if (const auto line = midifileio::describeEvent (e))
                lines.add (*line);

        return lines;
    }
}
