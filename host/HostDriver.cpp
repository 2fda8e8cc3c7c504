/*
 * Plays the part of a plug-in host for one processor: queued MIDI is cut into blocks by sample
 * position, the processor runs on a silent buffer, and the MIDI it leaves behind is collected with
 * absolute times. processBlock() and render() choose the block lengths; processPiece() runs one
 * block and then moves samplePosition and the play head forward by the same amount. prepare() has
 * to come first, because both loops do nothing while the driver is unprepared.
 */
#include "host/HostDriver.h"
#include <algorithm>

HostDriver::HostDriver (juce::AudioProcessor& processorToDrive, TransportPlayHead& transport)
    : processor (processorToDrive), playHead (transport)
{
}

HostDriver::~HostDriver()
{
    release();
}

void HostDriver::prepare (double sampleRate, int maximumBlockSize)
{
    jassert (sampleRate > 0.0 && maximumBlockSize > 0);

    release();

    maxBlockSize = std::max (1, maximumBlockSize);
    playHead.setSampleRate (sampleRate);

    const auto numChannels = std::max (processor.getTotalNumInputChannels(),
                                       processor.getTotalNumOutputChannels());
    audioBuffer.setSize (numChannels, maxBlockSize);
    midiBuffer.ensureSize (4096);

    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (sampleRate, maxBlockSize);
    processor.prepareToPlay (sampleRate, maxBlockSize);

    samplePosition = 0;
    prepared = true;
}

void HostDriver::release()
{
    // The destructor and prepare() call this unconditionally, so a release without a matching
    // prepare must do nothing.
    if (! prepared)
        return;

    processor.releaseResources();
    processor.setPlayHead (nullptr);
    prepared = false;
}

//==============================================================================
void HostDriver::addMidiInput (int64_t position, const juce::MidiMessage& message)
{
    // The search starts at nextMidiInput, so a late event cannot land among those already played
    // and shift that index. upper_bound goes past equal positions: B added at 100 after A at 100
    // plays after A.
    const auto insertAt = std::upper_bound (midiInput.begin() + (std::ptrdiff_t) nextMidiInput, midiInput.end(), position,
                                            [] (int64_t p, const TimedMidiMessage& e) { return p < e.sample; });
    midiInput.insert (insertAt, TimedMidiMessage { position, message });
}

void HostDriver::addMidiInput (const std::vector<TimedMidiMessage>& events)
{
    for (const auto& e : events)
        addMidiInput (e.sample, e.message);
}

//==============================================================================
void HostDriver::processBlock (int numSamples)
{
    jassert (prepared);

    while (prepared && numSamples > 0)
    {
        const auto piece = std::min (numSamples, maxBlockSize);
        processPiece (piece);
        numSamples -= piece;
    }
}

void HostDriver::render (int64_t numSamples)
{
    jassert (prepared);

    while (prepared && numSamples > 0)
    {
        auto n = std::min (numSamples, (int64_t) maxBlockSize);

        // With blocks of 512 and 200 samples left in the loop, this piece is 200 long. The loop
        // needs at least 1 here, or numSamples would not shrink.
        if (splitAtLoopEnd)
            n = std::min (n, playHead.samplesUntilLoopEnd());

        processPiece ((int) n);
        numSamples -= n;
    }
}

void HostDriver::processPiece (int numSamples)
{
    const auto blockEnd = samplePosition + numSamples;

    midiBuffer.clear();

    while (nextMidiInput < midiInput.size() && midiInput[nextMidiInput].sample < blockEnd)
    {
        const auto& e = midiInput[nextMidiInput++];
        // With samplePosition 512, an event at 700 gets offset 188; one at 500 is overdue and gets
        // 0.
        midiBuffer.addEvent (e.message, (int) std::max ((int64_t) 0, e.sample - samplePosition));
    }

    // The processor takes the block length from the buffer, so it must be exactly numSamples. The
    // last argument keeps the allocation when shrinking.
    audioBuffer.setSize (audioBuffer.getNumChannels(), numSamples, false, false, true);
    audioBuffer.clear();

    {
        const juce::ScopedLock callbackLock (processor.getCallbackLock());

        // Without the clear, the input of a suspended processor would be collected below as its
        // output.
        if (processor.isSuspended())
            midiBuffer.clear();
        else
            processor.processBlock (audioBuffer, midiBuffer);
    }

    for (const auto metadata : midiBuffer)
    {
        const auto sample = samplePosition + metadata.samplePosition;
        midiOutput.push_back ({ sample, metadata.getMessage().withTimeStamp ((double) sample) });
    }

    // Moved only after the processor has run, so that during the call the play head still stands
    // at the start of the block.
    playHead.advance (numSamples);
    samplePosition = blockEnd;
}
