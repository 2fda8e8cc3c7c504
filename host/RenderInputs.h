#pragma once
#include "host/MidiFileIO.h"
#include "host/RenderOptions.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <utility>
#include <vector>

/** What qel-trivexv2-render reads and checks before it renders, so that bad
    input is refused before anything is written. Each step gives the message
    for the user (without the program's name), or an empty string when the
    input is good. */
namespace renderinputs
{
    struct Files
    {
        juce::MemoryBlock stateBlock;                // empty without --state
        std::vector<TimedMidiMessage> midiInput;
    };

    /** The output paths (--out, --save-state) name files in existing folders;
        the --state and --midi-in files are read and checked. */
    juce::String readFiles (const RenderOptions& options, const juce::String& stateTag, Files& files);

    using Setting = std::pair<juce::AudioProcessorParameter*, float>;

    /** Every --set names a parameter of the processor and a value in its range. */
    juce::String resolveSettings (const RenderOptions& options, const juce::AudioProcessor& processor,
                                  std::vector<Setting>& settings);

    /** A path given on the command line, relative to the working folder. */
    juce::File fileFromArgument (const juce::String& path);
}
