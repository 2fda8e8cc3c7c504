/*
 * Moves MIDI events between standard MIDI files and the sample positions the driver works with.
 * Reading scales ticks by the render's quarter-note length, or seconds by the sample rate, and
 * merges the tracks into one list in time order. Writing goes from samples back to ticks and
 * closes the notes that are still open. describeEvent() gives a single event as a line of text.
 */
#include "host/MidiFileIO.h"
#include "processor/BoundedFileReader.h"

#include <array>
#include <cmath>

namespace midifileio
{
    std::optional<std::vector<TimedMidiMessage>> readMidiInput (const juce::File& file, double samplesPerQuarterNote,
                                                                double sampleRate, juce::String& error)
    {
        const auto name = "--midi-in '" + file.getFullPathName() + "': ";

        // Only a regular file, its size checked first: a pipe would block the
        // tool for ever.
        constexpr juce::int64 maxMidiFileBytes = 64 * 1024 * 1024;
        juce::MemoryBlock bytes;

        const auto outcome = BoundedFileReader::read (file, maxMidiFileBytes, bytes);
        if (outcome != BoundedFileReader::Outcome::ok)
        {
            error = name + BoundedFileReader::describeForTool (outcome, file, "the file is too large");
            return std::nullopt;
        }

        // The stream reads straight from bytes without a copy, so bytes has to outlive it.
        juce::MemoryInputStream stream (bytes, false);
        juce::MidiFile midiFile;

        // The false stops JUCE from adding note-offs for unmatched note-ons; the events stay as
        // the file has them.
        if (! midiFile.readFrom (stream, false))
        {
            error = name + "not a standard MIDI file";
            return std::nullopt;
        }

        const auto timeFormat = midiFile.getTimeFormat();

        // The time format is the divisor in the position formula below, so 0 has to be refused
        // first.
        if (timeFormat == 0)
        {
            error = name + "the file's time division is 0";
            return std::nullopt;
        }

        // A negative format means SMPTE timing. After this call the timestamps are seconds; with a
        // positive format they stay ticks. The position formula relies on this split.
        if (timeFormat < 0)
            midiFile.convertTimestampTicksToSeconds();

        std::vector<TimedMidiMessage> events;

        for (int t = 0; t < midiFile.getNumTracks(); ++t)
        {
            for (const auto* holder : *midiFile.getTrack (t))
            {
                const auto& message = holder->message;

                if (message.isMetaEvent())
                    continue;

                // At 96 ticks per quarter note and 24000 samples per quarter note, tick 144 is 1.5
                // quarter notes, which is sample 36000.
                const auto position = timeFormat > 0 ? message.getTimeStamp() / timeFormat * samplesPerQuarterNote
                                                     : message.getTimeStamp() * sampleRate;

                // Far beyond any render; keeps the conversion to integers defined.
                if (! std::isfinite (position) || position > 1.0e15)
                    continue;

                events.push_back ({ (int64_t) std::llround (std::max (0.0, position)), message });
            }
        }

        // The tracks were appended one after another, so the list is not yet in time order. The
        // stable sort keeps events at the same sample in track and file order, so a note-off
        // written before a note-on of the same note stays before it.
        std::stable_sort (events.begin(), events.end(),
                          [] (const TimedMidiMessage& a, const TimedMidiMessage& b) { return a.sample < b.sample; });
        return events;
    }

    bool writeMidiFile (const std::vector<TimedMidiMessage>& events, double bpm, int sigNumerator, int sigDenominator,
                        double sampleRate, juce::int64 endSample, juce::OutputStream& out)
    {
        // Ticks follow the tempo as written into the file (whole microseconds), so
        // a reader converting them back gets the render's sample times.
        const auto microsecondsPerQuarter = juce::jmax (1, (int) std::lround (60.0e6 / bpm));
        // At 120 bpm a quarter note is 500000 microseconds; at 48000 Hz that gives 0.04 ticks per
        // sample, so sample 24000 becomes tick 960. The lower limit of 1 above keeps the divisor
        // from becoming 0 at extreme tempos.
        const auto ticksPerSample = ticksPerQuarterNote * 1.0e6 / (microsecondsPerQuarter * sampleRate);

        juce::MidiMessageSequence tempoTrack;
        tempoTrack.addEvent (juce::MidiMessage::tempoMetaEvent (microsecondsPerQuarter), 0.0);
        tempoTrack.addEvent (juce::MidiMessage::timeSignatureMetaEvent (sigNumerator, sigDenominator), 0.0);

        juce::MidiMessageSequence eventTrack;
        // Open note-ons by channel and note number, starting at 0. Only whether a count is above 0
        // matters at the end, since one note-off sets it back to 0.
        std::array<std::array<int, 128>, 16> sounding {};

        for (const auto& e : events)
        {
            auto message = e.message;
            message.setTimeStamp ((double) std::llround ((double) e.sample * ticksPerSample));
            eventTrack.addEvent (message);

            // isNoteOn() is false for a note-on with velocity 0; isNoteOff (true) takes that
            // message as a note-off, so it closes the note here.
            if (message.isNoteOn())
                ++sounding[(size_t) message.getChannel() - 1][(size_t) message.getNoteNumber()];
            else if (message.isNoteOff (true))
                sounding[(size_t) message.getChannel() - 1][(size_t) message.getNoteNumber()] = 0;
        }

        double lastTick = 0.0;

        if (eventTrack.getNumEvents() > 0)
            lastTick = eventTrack.getEndTime();

        // The later of the last event and the end of the render, so that the closing note-offs and
        // the end-of-track marks cannot come before an event already in the track.
        lastTick = juce::jmax (lastTick, (double) std::llround ((double) endSample * ticksPerSample));

        for (int channel = 1; channel <= 16; ++channel)
            for (int note = 0; note < 128; ++note)
                if (sounding[(size_t) channel - 1][(size_t) note] > 0)
                    eventTrack.addEvent (juce::MidiMessage::noteOff (channel, note), lastTick);

        // addEvent() places a message after those with the same time, so adding the end marks last
        // keeps them behind the closing note-offs at lastTick.
        tempoTrack.addEvent (juce::MidiMessage::endOfTrack(), lastTick);
        eventTrack.addEvent (juce::MidiMessage::endOfTrack(), lastTick);

        juce::MidiFile file;
        file.setTicksPerQuarterNote (ticksPerQuarterNote);
        file.addTrack (tempoTrack);
        file.addTrack (eventTrack);
        return file.writeTo (out, 1);
    }

    std::optional<juce::String> describeEvent (const TimedMidiMessage& event)
    {
        const auto& m = event.message;
        const char* kind = nullptr;
        int number = 0, value = 0;

        // A note-on with velocity 0 fails the first test and is listed as "off" with value 0.
        // Pitch bend has no number of its own and shows 0; its value is the raw 14-bit position,
        // 8192 at the centre.
        if (m.isNoteOn())                { kind = "on";  number = m.getNoteNumber(); value = m.getVelocity(); }
        else if (m.isNoteOff (true))     { kind = "off"; number = m.getNoteNumber(); value = m.getVelocity(); }
        else if (m.isController())       { kind = "cc";  number = m.getControllerNumber(); value = m.getControllerValue(); }
        else if (m.isPitchWheel())       { kind = "pb";  number = 0; value = m.getPitchWheelValue(); }
        else                             return std::nullopt;

        return juce::String (event.sample) + "\t" + juce::String (m.getChannel()) + "\t" + kind
                 + "\t" + juce::String (number) + "\t" + juce::String (value);
    }
}
