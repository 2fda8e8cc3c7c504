#pragma once
#include "host/TransportPlayHead.h"
#include <vector>

/** A MIDI message at an absolute sample position on the driver's timeline
    (sample 0 is the start of the first block after prepare()). */
struct TimedMidiMessage
{
    int64_t sample = 0;
    juce::MidiMessage message;
};

/** Drives a juce::AudioProcessor the way a plug-in host does: prepares it,
    hands it the play head, and runs blocks with the host's MIDI in placed at
    the right sample offsets; collects the MIDI the processor hands back with
    absolute sample times.

    Uses only the generic juce::AudioProcessor interface. All calls come from
    one thread, which plays the host's audio thread. */
class HostDriver
{
public:
    HostDriver (juce::AudioProcessor& processorToDrive, TransportPlayHead& transport);
    ~HostDriver();

    /** Sets the play head, sample rate and block size, then calls prepareToPlay.
        Preparing again restarts the timeline at sample 0. */
    void prepare (double sampleRate, int maximumBlockSize);
    void release();
    bool isPrepared() const noexcept { return prepared; }
    int getMaximumBlockSize() const noexcept { return maxBlockSize; }

    /** When on (the default), render() ends a block at the transport's loop end,
        so the wrap falls exactly on a block boundary, as hosts that split their
        blocks at the loop do. */
    void setSplitBlocksAtLoopEnd (bool shouldSplit) noexcept { splitAtLoopEnd = shouldSplit; }

    /** Queues incoming MIDI at an absolute sample position. An event at a
        position that has already been played arrives at the start of the next block. */
    void addMidiInput (int64_t samplePosition, const juce::MidiMessage& message);
    void addMidiInput (const std::vector<TimedMidiMessage>& events);

    /** One host block of numSamples; a block longer than the prepared size is
        handed over in pieces of at most that size. Advances the transport. */
    void processBlock (int numSamples);

    /** Runs blocks of the prepared size (shorter at the loop end when
        splitting) until numSamples have been processed. */
    void render (int64_t numSamples);

    int64_t getSamplePosition() const noexcept { return samplePosition; }
    const std::vector<TimedMidiMessage>& getMidiOutput() const noexcept { return midiOutput; }
    void clearMidiOutput() { midiOutput.clear(); }

private:
    void processPiece (int numSamples);

    juce::AudioProcessor& processor;
    TransportPlayHead& playHead;

    bool prepared = false;
    bool splitAtLoopEnd = true;
    int maxBlockSize = 0;
    int64_t samplePosition = 0;

    juce::AudioBuffer<float> audioBuffer;
    juce::MidiBuffer midiBuffer;

    std::vector<TimedMidiMessage> midiInput;   // sorted by sample, equal times in the order added
    size_t nextMidiInput = 0;
    std::vector<TimedMidiMessage> midiOutput;

    JUCE_DECLARE_NON_COPYABLE (HostDriver)
};
