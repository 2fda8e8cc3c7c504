// qel-trivexv2-render: runs the plug-in's processor in a small host of our own
// and renders its MIDI output (see README.md for the options).

#include "host/EditorPngRender.h"
#include "host/HostDriver.h"
#include "host/HostStateFile.h"
#include "host/MidiFileIO.h"
#include "host/ParameterListing.h"
#include "host/RenderInputs.h"
#include "host/RenderOptions.h"
#include "host/tools/RenderUsage.h"
#include "processor/PluginProcessor.h"
#include "processor/Utf8Text.h"
#include "engine/QelTrivexv2_Engine_Main.h"
#include <cstdio>
#include <cstring>
#include <memory>


namespace
{
    constexpr int exitOk = 0;
    constexpr int exitFailed = 1;
    constexpr int exitBadInput = 2;

    // The root element of the plug-in's state XML.
    const char* const stateTag = "QELTRIVEXV2";

    int refuse (const juce::String& message)
    {
        std::fprintf (stderr, "qel-trivexv2-render: %s\n", message.replaceCharacters ("\r\n", "  ").toRawUTF8());
        return exitBadInput;
    }

    using renderinputs::fileFromArgument;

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

    void listParameters (Qeltrivexv2AudioProcessor& processor)
    {
        juce::String listing;
        const auto& parameters = processor.getParameters();

        for (int i = 0; i < parameters.size(); ++i)
            listing << parameterlisting::describe (i, *parameters[i]) << "\n";

        writeAll (stdout, listing);
    }

    // The state file first, then the --set values over it, as a host restores
    // a project and then automates. Returns why the state is refused, or nothing.
    juce::String applyStateAndSettings (Qeltrivexv2AudioProcessor& processor, const RenderOptions& options,
                                        const juce::MemoryBlock& stateBlock,
                                        const std::vector<renderinputs::Setting>& settings)
    {
        if (! stateBlock.isEmpty())
        {
            if (! processor.restoreHostBlock (stateBlock.getData(), (int) stateBlock.getSize()))
                return "--state '" + fileFromArgument (options.stateFile).getFullPathName()
                       + "': the plug-in does not accept this state";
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

        return {};
    }

    std::vector<TimedMidiMessage> renderMidi (Qeltrivexv2AudioProcessor& processor, const RenderOptions& options,
                                              const std::vector<TimedMidiMessage>& midiInput)
    {
        TransportPlayHead playHead (options.sampleRate);
        playHead.setTempo (options.bpm);
        playHead.setTimeSignature (options.sigNumerator, options.sigDenominator);
        playHead.setPositionPpq (options.startPpq);
        playHead.setLoop (options.loop, options.loopStart, options.loopEnd);
        playHead.setPlaying (true);

        HostDriver driver (processor, playHead);
        driver.prepare (options.sampleRate, options.blockSize);
        driver.addMidiInput (midiInput);
        driver.render (options.getRenderLengthSamples());
        driver.release();

        return driver.getMidiOutput();
    }

    // Outputs go to temporary files first and replace their targets only when
    // everything has been written. Returns why an output failed, or nothing.
    juce::String writeOutputFiles (Qeltrivexv2AudioProcessor& processor, const RenderOptions& options,
                                   const std::vector<TimedMidiMessage>& events)
    {
        std::unique_ptr<juce::TemporaryFile> midiOut, stateOut;

        if (options.outFile.isNotEmpty())
        {
            midiOut = std::make_unique<juce::TemporaryFile> (fileFromArgument (options.outFile));
            juce::FileOutputStream stream (midiOut->getFile());

            if (! stream.openedOk()
                || ! midifileio::writeMidiFile (events, options.bpm, options.sigNumerator, options.sigDenominator,
                                                options.sampleRate, options.getRenderLengthSamples(), stream)
                || (stream.flush(), stream.getStatus().failed()))
                return "--out '" + options.outFile + "': cannot be written";
        }

        if (options.saveStateFile.isNotEmpty())
        {
            runPendingTimers (processor);

            juce::MemoryBlock hostState;
            processor.getStateInformation (hostState);
            const auto text = hoststate::stateTextForSaving (hostState);

            stateOut = std::make_unique<juce::TemporaryFile> (fileFromArgument (options.saveStateFile));

            if (! stateOut->getFile().replaceWithData (text.getData(), text.getSize()))
                return "--save-state '" + options.saveStateFile + "': cannot be written";
        }

        if (midiOut != nullptr && ! midiOut->overwriteTargetFileWithTemporary())
            return "--out '" + options.outFile + "': cannot be written";

        if (stateOut != nullptr && ! stateOut->overwriteTargetFileWithTemporary())
            return "--save-state '" + options.saveStateFile + "': cannot be written";

        return {};
    }

    void printEvents (const std::vector<TimedMidiMessage>& events)
    {
        juce::String lines;

        for (const auto& e : events)
            if (const auto line = midifileio::describeEvent (e))
                lines << *line << "\n";

        writeAll (stdout, lines);
    }

    int run (const juce::StringArray& args)
    {
        const auto parsed = parseRenderOptions (args);

        if (parsed.error.isNotEmpty())
            return refuse (parsed.error);

        const auto& options = parsed.options;

        // Everything that can be checked without the processor comes first.
        renderinputs::Files files;

        if (const auto error = renderinputs::readFiles (options, stateTag, files); error.isNotEmpty())
            return refuse (error);

        auto processor = std::make_unique<Qeltrivexv2AudioProcessor>();
        std::vector<renderinputs::Setting> settings;

        if (const auto error = renderinputs::resolveSettings (options, *processor, settings); error.isNotEmpty())
            return refuse (error);

        if (options.listParameters)
        {
            listParameters (*processor);
            return exitOk;
        }

        if (const auto error = applyStateAndSettings (*processor, options, files.stateBlock, settings); error.isNotEmpty())
            return refuse (error);

        const auto events = renderMidi (*processor, options, files.midiInput);

        if (const auto error = writeOutputFiles (*processor, options, events); error.isNotEmpty())
            return refuse (error);

        if (options.print)
            printEvents (events);

        processor.reset();
        return exitOk;
    }
}

int main (int argc, char* argv[])
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
    {
        const auto arg = Utf8Text::read (argv[i], std::strlen (argv[i]));
        if (! arg)
            return refuse ("argument " + juce::String (i) + " is not UTF-8 text");
        args.add (*arg);
    }

    if (renderusage::isRequested (args))
    {
        std::fputs (renderusage::text, stdout);
        return exitOk;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    try
    {
        if (editorpng::isRequested (args))
            return editorpng::run (args);

        return run (args);
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "qel-trivexv2-render: %s\n", e.what());
        return exitFailed;
    }
}
