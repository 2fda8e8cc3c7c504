// qel-trivexv2-render: runs the plug-in's processor in a small host of our own
// and renders its MIDI output (see README.md for the options).

#include "host/EditorPngRender.h"
#include "host/HostDriver.h"
#include "host/HostStateFile.h"
#include "host/MidiFileIO.h"
#include "host/ParameterListing.h"
#include "host/RenderOptions.h"
#include "processor/PluginProcessor.h"
#include "engine/QelTrivexv2_Engine_Main.h"
#include <cstdio>
#include <memory>


namespace
{
    constexpr int exitOk = 0;
    constexpr int exitFailed = 1;
    constexpr int exitBadInput = 2;

    // The root element of the plug-in's state XML.
    const char* const stateTag = "QELTRIVEXV2";

    struct BadInput
    {
        juce::String message;
    };

    int refuse (const juce::String& message)
    {
        std::fprintf (stderr, "qel-trivexv2-render: %s\n", message.replaceCharacters ("\r\n", "  ").toRawUTF8());
        return exitBadInput;
    }

    juce::File fileFromArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    // An output path must name a file in an existing folder; checked before rendering
    // so that bad input never leaves a half-made result behind.
    void checkOutputPath (const juce::String& option, const juce::String& path)
    {
        if (path.isEmpty())
            throw BadInput { option + ": empty file name" };

        const auto file = fileFromArgument (path);

        if (file.isDirectory())
            throw BadInput { option + " '" + path + "': is a directory" };

        if (! file.getParentDirectory().isDirectory())
            throw BadInput { option + " '" + path + "': the folder does not exist" };
    }

    void writeAll (std::FILE* stream, const juce::String& text)
    {
        std::fwrite (text.toRawUTF8(), 1, text.getNumBytesAsUTF8(), stream);
    }

    // Lets the processor finish work it hands to the message thread (deferred
    // parameter and state handling) before the next step.
    void runMessageLoopBriefly()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    // Key notes played during the render reach the processor through the
    // message thread: the engine echoes them to the keyboard state, whose
    // timers then transpose or change the snapshot. All of that runs before
    // the state is saved, so the saved state is what the render ended with.
    void runPendingTimers (Qeltrivexv2AudioProcessor& processor)
    {
        processor.engine->publishToMessageThread();

        const auto giveUp = juce::Time::getMillisecondCounter() + 5000;
        do
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        while (processor.hasPendingTimers() && juce::Time::getMillisecondCounter() < giveUp);
    }

    int run (const juce::StringArray& args)
    {
        const auto parsed = parseRenderOptions (args);

        if (parsed.error.isNotEmpty())
            return refuse (parsed.error);

        const auto& options = parsed.options;

        // Everything that can be checked without the processor comes first.
        if (options.outFile.isNotEmpty())        checkOutputPath ("--out", options.outFile);
        if (options.saveStateFile.isNotEmpty())  checkOutputPath ("--save-state", options.saveStateFile);

        juce::MemoryBlock stateBlock;

        if (options.stateFile.isNotEmpty())
        {
            juce::String error;
            const auto block = hoststate::loadStateFile (fileFromArgument (options.stateFile), stateTag, error);

            if (! block)
                return refuse (error);

            stateBlock = *block;
        }

        std::vector<TimedMidiMessage> midiInput;

        if (options.midiInFile.isNotEmpty())
        {
            juce::String error;
            const auto events = midifileio::readMidiInput (fileFromArgument (options.midiInFile),
                                                           options.getSamplesPerQuarterNote(), options.sampleRate, error);
            if (! events)
                return refuse (error);

            midiInput = *events;
        }

        auto processor = std::make_unique<Qeltrivexv2AudioProcessor>();

        std::vector<std::pair<juce::AudioProcessorParameter*, float>> settings;

        for (const auto& s : options.settings)
        {
            auto* parameter = parameterlisting::findParameter (*processor, s.id);

            if (parameter == nullptr)
                return refuse ("--set '" + s.text + "': unknown parameter ID '" + s.id + "'");

            const auto normalised = parameterlisting::normaliseIfInRange (*parameter, s.value);

            if (! normalised)
                return refuse ("--set '" + s.text + "': value outside the range "
                               + parameterlisting::describeRange (*parameter) + " of '" + s.id + "'");

            settings.emplace_back (parameter, *normalised);
        }

        if (options.listParameters)
        {
            juce::String listing;
            const auto& parameters = processor->getParameters();

            for (int i = 0; i < parameters.size(); ++i)
                listing << parameterlisting::describe (i, *parameters[i]) << "\n";

            writeAll (stdout, listing);
            return exitOk;
        }

        if (! stateBlock.isEmpty())
        {
            if (! processor->restoreHostBlock (stateBlock.getData(), (int) stateBlock.getSize()))
                return refuse ("--state '" + fileFromArgument (options.stateFile).getFullPathName()
                               + "': the plug-in does not accept this state");
            runMessageLoopBriefly();
        }

        for (const auto& [parameter, normalised] : settings)
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (normalised);
            parameter->endChangeGesture();
        }

        if (! settings.empty())
            runMessageLoopBriefly();

        TransportPlayHead playHead (options.sampleRate);
        playHead.setTempo (options.bpm);
        playHead.setTimeSignature (options.sigNumerator, options.sigDenominator);
        playHead.setPositionPpq (options.startPpq);
        playHead.setLoop (options.loop, options.loopStart, options.loopEnd);
        playHead.setPlaying (true);

        HostDriver driver (*processor, playHead);
        driver.prepare (options.sampleRate, options.blockSize);
        driver.addMidiInput (midiInput);
        driver.render (options.getRenderLengthSamples());
        driver.release();

        const auto& events = driver.getMidiOutput();

        // Outputs go to temporary files first and replace their targets only
        // when everything has been written.
        std::unique_ptr<juce::TemporaryFile> midiOut, stateOut;

        if (options.outFile.isNotEmpty())
        {
            midiOut = std::make_unique<juce::TemporaryFile> (fileFromArgument (options.outFile));
            juce::FileOutputStream stream (midiOut->getFile());

            if (! stream.openedOk()
                || ! midifileio::writeMidiFile (events, options.bpm, options.sigNumerator, options.sigDenominator,
                                                options.sampleRate, options.getRenderLengthSamples(), stream)
                || (stream.flush(), stream.getStatus().failed()))
                return refuse ("--out '" + options.outFile + "': cannot be written");
        }

        if (options.saveStateFile.isNotEmpty())
        {
            runPendingTimers (*processor);

            juce::MemoryBlock hostState;
            processor->getStateInformation (hostState);
            const auto text = hoststate::stateTextForSaving (hostState);

            stateOut = std::make_unique<juce::TemporaryFile> (fileFromArgument (options.saveStateFile));

            if (! stateOut->getFile().replaceWithData (text.getData(), text.getSize()))
                return refuse ("--save-state '" + options.saveStateFile + "': cannot be written");
        }

        if (midiOut != nullptr && ! midiOut->overwriteTargetFileWithTemporary())
            return refuse ("--out '" + options.outFile + "': cannot be written");

        if (stateOut != nullptr && ! stateOut->overwriteTargetFileWithTemporary())
            return refuse ("--save-state '" + options.saveStateFile + "': cannot be written");

        if (options.print)
        {
            juce::String lines;

            for (const auto& e : events)
                if (const auto line = midifileio::describeEvent (e))
                    lines << *line << "\n";

            writeAll (stdout, lines);
        }

        processor.reset();
        return exitOk;
    }
}

int main (int argc, char* argv[])
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    try
    {
        if (editorpng::isRequested (args))
            return editorpng::run (args);

        return run (args);
    }
    catch (const BadInput& bad)
    {
        return refuse (bad.message);
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "qel-trivexv2-render: %s\n", e.what());
        return exitFailed;
    }
}
