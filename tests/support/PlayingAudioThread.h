#pragma once

#include "host/TransportPlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>

// A host's audio thread for a processor under test: from start() to stop() it
// plays the processor with a running transport (120 bpm, 4/4), block after
// block, on a thread of its own while the test works the editor on the
// message thread. Blocks come somewhat faster than real time, with a short
// pause between them so a 2-core machine keeps up.
class PlayingAudioThread : private juce::Thread
{
public:
    explicit PlayingAudioThread (juce::AudioProcessor& p, double rate = 48000.0, int samplesPerBlock = 512)
        : juce::Thread ("test audio"), processor (p), sampleRate (rate), blockSize (samplesPerBlock), transport (rate)
    {
    }

    ~PlayingAudioThread() override { stop(); }

    void start()
    {
        transport.setTempo (120.0);
        transport.setTimeSignature (4, 4);
        transport.setPlaying (true);
        processor.setPlayHead (&transport);
        processor.prepareToPlay (sampleRate, blockSize);
        startThread();
    }

    void stop()
    {
        if (isThreadRunning())
            stopThread (5000);
        processor.setPlayHead (nullptr);
    }

    int64_t blocksPlayed() const noexcept { return blocks.load(); }

private:
    void run() override
    {
        const int channels = juce::jmax (1, processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        juce::AudioBuffer<float> audio (channels, blockSize);
        juce::MidiBuffer midi;

        while (! threadShouldExit())
        {
            audio.clear();
            midi.clear();
            {
                const juce::ScopedLock lock (processor.getCallbackLock());
                processor.processBlock (audio, midi);
            }
            transport.advance (blockSize);
            ++blocks;
            wait (3);
        }
    }

    juce::AudioProcessor& processor;
    const double sampleRate;
    const int blockSize;
    TransportPlayHead transport;
    std::atomic<int64_t> blocks { 0 };
};
