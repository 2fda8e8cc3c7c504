/*
 * Checks and loads what the options refer to: output folders, the state file, the MIDI file and
 * parameter IDs. readFiles() tests the output paths before it opens any input; resolveSettings()
 * needs a processor to look the IDs up in. Both stop at the first problem and return its message.
 * What was filled in before that stays in the output argument, so it is complete only when the
 * result is empty.
 */
#include "host/RenderInputs.h"
#include "host/HostStateFile.h"
#include "host/ParameterListing.h"

namespace renderinputs
{
    namespace
    {
        // An output path must name a file in an existing folder.
        juce::String checkOutputPath (const juce::String& option, const juce::String& path)
        {
            // Tested as text first, because an empty path would resolve to the working folder
            // itself.
            if (path.isEmpty())
                return option + ": empty file name";

            const auto file = fileFromArgument (path);

            // A file that already exists passes; a directory or a missing parent folder does not.
            if (file.isDirectory())
                return option + " '" + path + "': is a directory";

            if (! file.getParentDirectory().isDirectory())
                return option + " '" + path + "': the folder does not exist";

            return {};
        }
    }

    juce::File fileFromArgument (const juce::String& path)
    {
        // getChildFile() returns an absolute path as it is, so both kinds of path work here.
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    juce::String readFiles (const RenderOptions& options, const juce::String& stateTag, Files& files)
    {
        // An empty name means that the option was not given; the command-line parser refuses an
        // empty value.
        if (options.outFile.isNotEmpty())
            if (auto error = checkOutputPath ("--out", options.outFile); error.isNotEmpty())
                return error;

        if (options.saveStateFile.isNotEmpty())
            if (auto error = checkOutputPath ("--save-state", options.saveStateFile); error.isNotEmpty())
                return error;

        if (options.stateFile.isNotEmpty())
        {
            juce::String error;
            const auto block = hoststate::loadStateFile (fileFromArgument (options.stateFile), stateTag, error);

            if (! block)
                return error;

            files.stateBlock = *block;
        }

        if (options.midiInFile.isNotEmpty())
        {
            juce::String error;
            // Ticks are placed with the render's own tempo and sample rate, so the options have to
            // be final before this call.
            const auto events = midifileio::readMidiInput (fileFromArgument (options.midiInFile),
                                                           options.getSamplesPerQuarterNote(), options.sampleRate, error);
            if (! events)
                return error;

            files.midiInput = *events;
        }

        return {};
    }

    juce::String resolveSettings (const RenderOptions& options, const juce::AudioProcessor& processor,
                                  std::vector<Setting>& settings)
    {
        // An ID given twice yields two entries, in command-line order.
        for (const auto& s : options.settings)
        {
            auto* parameter = parameterlisting::findParameter (processor, s.id);

            if (parameter == nullptr)
                return "--set '" + s.text + "': unknown parameter ID '" + s.id + "'";

            const auto normalised = parameterlisting::normaliseIfInRange (*parameter, s.value);

            if (! normalised)
                return "--set '" + s.text + "': value outside the range "
                       + parameterlisting::describeRange (*parameter) + " of '" + s.id + "'";

            // The pointer belongs to the processor, so an entry is valid only as long as the
            // processor keeps that parameter.
            settings.emplace_back (parameter, *normalised);
        }

        return {};
    }
}
