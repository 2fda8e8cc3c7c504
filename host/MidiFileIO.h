#pragma once
#include "host/HostDriver.h"
#include <optional>

/** Standard MIDI files in and out of the command-line host, and the text form of events. */
namespace midifileio
{
    /** The channel events of every track of a standard MIDI file, at sample
        positions from the start of the render: a file's quarter notes are the
        render's quarter notes at the render tempo (the file's own tempo events
        are not used); a file timed in SMPTE frames is placed by its seconds.
        Meta events are dropped. Nothing, with a one-line reason in error, when
        the file cannot be read or is not a standard MIDI file. */
    std::optional<std::vector<TimedMidiMessage>> readMidiInput (const juce::File& file, double samplesPerQuarterNote,
                                                                double sampleRate, juce::String& error);

    /** A type 1 file at 960 ticks per quarter note: a tempo track with the
        tempo and time signature, then one track of the events, their sample
        positions turned into ticks at that tempo. Notes still sounding when the
        render ends get their note-off at `endSample`, so no note hangs in the file. */
    bool writeMidiFile (const std::vector<TimedMidiMessage>& events, double bpm, int sigNumerator, int sigDenominator,
                        double sampleRate, juce::int64 endSample, juce::OutputStream& out);

    constexpr int ticksPerQuarterNote = 960;

    /** sample<TAB>channel<TAB>kind<TAB>number<TAB>value for note on/off,
        controller and pitch-bend messages; nothing for other messages. */
    std::optional<juce::String> describeEvent (const TimedMidiMessage& event);
}
