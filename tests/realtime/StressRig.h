#pragma once

#include "processor/PluginProcessor.h"
#include "processor/ParameterTables.h"
#include "host/TransportPlayHead.h"

#include <algorithm>
#include <array>
#include <cstdint>

// Plays the processor the way a busy live set does: every row on, both
// modulation units running (each engine in turn), all eight matrix slots
// routed, key notes changing snapshots, transposing and triggering, host
// automation of every parameter arriving on the audio thread, and a transport
// that starts, stops, relocates, changes tempo and wraps round a short loop.
//
// One thread calls betweenBlocks() and processBlock() alternately - the host's
// audio thread. The split lets a caller watch the two apart: betweenBlocks()
// is what a host does on that thread around the callback (automation, MIDI in,
// transport), processBlock() is the block callback alone.
// Everything is fixed-size after construction: no step allocates on its own.
class StressRig
{
public:
    static constexpr int blocksPerPhase = 40;
    static constexpr int numEngineKinds = 5;

    StressRig (Qeltrivexv2AudioProcessor& processorToPlay, double sampleRate, int blockSize, juce::uint32 seed = 1)
        : processor (processorToPlay),
          transport (sampleRate),
          maxBlockSize (juce::jmax (1, blockSize)),
          random ((juce::int64) seed)
    {
        const int channels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        audio.setSize (channels, maxBlockSize);
        // What JUCE's VST3 wrapper reserves for its MIDI buffer.
        midi.ensureSize (2048);

        int n = 0;
        for (int i = 0; i < ParameterTables::numParameters; ++i)
            if (! isPinned (i))
                freeParameters[(size_t) n++] = i;
        numFreeParameters = n;

        processor.setPlayHead (&transport);
        processor.setRateAndBufferSizeDetails (sampleRate, maxBlockSize);
        processor.prepareToPlay (sampleRate, maxBlockSize);

        transport.setTempo (120.0);
        transport.setPlaying (true);
    }

    ~StressRig()
    {
        processor.releaseResources();
        processor.setPlayHead (nullptr);
    }

    // A parameter change as a host's automation makes it (VST3 wrappers call
    // this from the audio thread).
    void automate (int index, float normalised)
    {
        if (auto* parameter = processor.getParameters()[index])
            parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
    }

    void automatePlain (int index, float plain)
    {
        automate (index, plain / processor.parameterTables.ranges[index].end);
    }

    // Rows on, every matrix slot routed, key control on, unit engines of phase 0.
    void makeEverythingActive()
    {
        for (const int row : { rowOnFirst, rowOnSecond, rowOnThird })
            automatePlain (row, 1.0f);

        for (int slot = 0; slot < 8; ++slot)
            routeMatrixSlot (slot, slot);

        automatePlain (keySnapshotChange, 1.0f);
        automatePlain (keyTranspose, 1.0f);
        automatePlain (keyTrigger, 0.0f);
        selectEngines (0);
    }

    // The unit engines of a phase: unit 1 runs engine p % 5, unit 2 (p + 2) % 5.
    void selectEngines (int phase)
    {
        automatePlain (ParamIndex::mod1First, (float) (phase % numEngineKinds));
        automatePlain (ParamIndex::mod2First, (float) ((phase + 2) % numEngineKinds));
    }

    // What the host does on its audio thread before a block: automation,
    // transport moves and the block's MIDI in. By default a block gets one
    // round of all that; with setEventsPerAudioTime a round falls due every
    // so many samples of audio, whatever the block size.
    void betweenBlocks()
    {
        if (samplesPerRound <= 0)
        {
            hostRound (blockCounter);
            midi.clear();
            const int length = nextBlockLength();
            midiIn (length);
            pendingLength = length;
            return;
        }

        int rounds = 0;
        for (; nextRoundSample <= samplesPlayed; nextRoundSample += samplesPerRound, ++rounds)
            hostRound (roundCounter++);

        midi.clear();
        const int length = nextBlockLength();
        for (int k = 0; k < rounds; ++k)
            midiIn (length);
        pendingLength = length;
    }

    // One round of automation and transport moves, the n-th.
    void hostRound (int n)
    {
        const int phase = n / blocksPerPhase;
        const int inPhase = n % blocksPerPhase;

        if (inPhase == 0)
        {
            selectEngines (phase);
            // Trigger keys in some phases (toggle, held gate, one step per key).
            const bool trigger = phase % 3 == 1;
            automatePlain (keyTrigger, trigger ? 1.0f : 0.0f);
            automatePlain (keyTriggerMode, (float) (phase % 3));
            // Loop round a few blocks' length in every other phase.
            if (phase % 2 == 0)
            {
                const double start = 4.0 * random.nextInt (8);
                transport.setLoop (true, start, start + loopLengthPpq());
                transport.setPositionPpq (start + 0.5 * loopLengthPpq());
            }
            else
            {
                transport.setLoop (false);
            }
        }

        // Host automation: a handful of parameters every block, every
        // parameter in turn, with any value in its range.
        for (int k = 0; k < (automationOn ? 6 : 0); ++k)
        {
            const int index = freeParameters[(size_t) (automationCursor++ % numFreeParameters)];
            automate (index, random.nextFloat());
        }

        // Rows always on; a matrix slot gets new (still active) routing now and then.
        if (automationOn && n % 16 == 5)
            routeMatrixSlot (random.nextInt (8), random.nextInt (1000));

        // Snapshot selection by automation, as a host playing back a project does.
        if (snapshotAutomationOn && n % 53 == 17)
            automatePlain (ParamIndex::snapIndex, (float) random.nextInt (12));
        if (snapshotAutomationOn && n % 211 == 101)
            automatePlain (ParamIndex::snapBank, (float) random.nextInt (4));

        // Transport.
        if (n % 37 == 30)
            transport.setPlaying (false);
        else if (n % 37 == 33)
            transport.setPlaying (true);

        if (n % 23 == 11)
            transport.setPositionPpq (transport.isLooping() ? transport.getLoopStartPpq() + random.nextDouble() * loopLengthPpq()
                                                            : random.nextDouble() * 64.0);

        if (n % 29 == 7)
            transport.setTempo (40.0 + random.nextInt (200));

    }

    // MIDI in: key notes for snapshots, transpose and trigger, and controllers.
    void midiIn (int length)
    {
        if (keyNotesOn && random.nextInt (3) == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + random.nextInt (12), (juce::uint8) 100), random.nextInt (length));
        if (random.nextInt (4) == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + random.nextInt (25), (juce::uint8) 90), random.nextInt (length));
        if (random.nextInt (5) == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 80), random.nextInt (length));
        if (random.nextInt (5) == 0)
            midi.addEvent (juce::MidiMessage::noteOff (1, 48), random.nextInt (length));
        if (random.nextInt (3) == 0)
            midi.addEvent (juce::MidiMessage::noteOff (1, random.nextInt (128)), random.nextInt (length));
        if (controllersOn && random.nextInt (4) == 0)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, random.nextInt (120), random.nextInt (128)), random.nextInt (length));
    }

    // What a host does before a block when nothing changes: no automation,
    // no MIDI in, the transport rolling on.
    void betweenQuietBlocks()
    {
        midi.clear();
        pendingLength = nextBlockLength();
    }

    // The block callback, with the host's own steps around it.
    void processBlock()
    {
        sizeAudioForBlock();
        callProcessor();
        countOutput();
    }

    // The host's steps before and after the callback, and the callback alone
    // (the benchmark times only that).
    void sizeAudioForBlock() { audio.setSize (audio.getNumChannels(), pendingLength, false, false, true); }
    void callProcessor()     { processor.processBlock (audio, midi); }
    void countOutput()       { lastOutputEvents = midi.getNumEvents(); }

    // After the callback: the host moves its transport on.
    void afterBlock()
    {
        transport.advance (pendingLength);
        samplesPlayed += pendingLength;
        ++blockCounter;
    }

    void runBlock()
    {
        betweenBlocks();
        processBlock();
        afterBlock();
    }

    int getBlockCounter() const noexcept { return blockCounter; }
    int getLastOutputEvents() const noexcept { return lastOutputEvents; }
    int getLastBlockLength() const noexcept { return pendingLength; }
    int getMaximumBlockSize() const noexcept { return maxBlockSize; }
    TransportPlayHead& getTransport() noexcept { return transport; }
    juce::MidiBuffer& getMidi() noexcept { return midi; }

    // A round of host events (automation, transport, MIDI in) every
    // `samples` of audio instead of one per block: the same load per second
    // of audio at every block size. 0 goes back to one round per block.
    void setEventsPerAudioTime (int samples) noexcept { samplesPerRound = juce::jmax (0, samples); }

    // Fixed block lengths only (the benchmark wants equal blocks).
    void setVariableBlockLengths (bool shouldVary) noexcept { varyLengths = shouldVary; }
    // Without the random automation of every parameter (the unit engines, the
    // key switches and the transport still change).
    void setRandomAutomation (bool shouldAutomate) noexcept { automationOn = snapshotAutomationOn = shouldAutomate; }
    // Without automation of the snapshot selection (on the message thread it
    // recalls the snapshot at once, which is not audio-thread work).
    void setSnapshotAutomation (bool shouldAutomate) noexcept { snapshotAutomationOn = shouldAutomate; }
    // Without the snapshot keys in the MIDI in.
    void setSnapshotKeys (bool shouldSend) noexcept { keyNotesOn = shouldSend; }
    // Without the random controllers in the MIDI in.
    void setRandomControllers (bool shouldSend) noexcept { controllersOn = shouldSend; }

    static int indexOf (const char* id) { return ParameterTables::shared().indexOf (id); }

private:
    static constexpr int rowOnFirst = 0, rowOnSecond = ParamIndex::seq2First, rowOnThird = ParamIndex::seq3First;

    // Parameters the rig holds itself; automation of random values would switch things off.
    static bool isPinned (int index)
    {
        return index == rowOnFirst || index == rowOnSecond || index == rowOnThird
            || index == ParamIndex::mod1First || index == ParamIndex::mod2First
            || (index >= ParamIndex::matrixFirst && index < ParamIndex::matrixFirst + 64)
            || (index >= 725 && index <= 731);
    }

    // Slot s from a pattern number: any source, any target kind, a depth well
    // away from zero.
    void routeMatrixSlot (int slot, int pattern)
    {
        const int base = ParamIndex::matrixFirst + 8 * slot;
        automatePlain (base + 0, (float) (1 + pattern % 4));          // source SEQ2, SEQ3, unit 1, unit 2
        automatePlain (base + 1, 0.1f * (float) (pattern % 3));      // source min
        automatePlain (base + 2, 1.0f - 0.1f * (float) (pattern % 4));
        automatePlain (base + 3, (float) (1 + (pattern + slot) % 3)); // SEQ1 target, MIDI target, controller
        automatePlain (base + 4, (float) (1 + pattern % 13));
        automatePlain (base + 5, (float) (1 + pattern % 2));          // mod wheel or pitch bend
        automatePlain (base + 6, (float) (1 + (pattern * 7) % 128));
        automatePlain (base + 7, pattern % 2 == 0 ? 0.9f : 0.15f);
    }

    double loopLengthPpq() const
    {
        const double blockPpq = (double) maxBlockSize / transport.getSamplesPerQuarterNote();
        return juce::jmax (0.25, 6.0 * blockPpq);
    }

    int nextBlockLength()
    {
        int length = maxBlockSize;

        // Hosts shorten blocks now and then (and the wrap falls on a block end).
        if (varyLengths && random.nextInt (7) == 0)
            length = 1 + random.nextInt (maxBlockSize);

        if (transport.isLooping() && transport.isPlaying())
            length = (int) std::min ((int64_t) length, transport.samplesUntilLoopEnd());

        return juce::jmax (1, length);
    }

    Qeltrivexv2AudioProcessor& processor;
    const int keySnapshotChange = indexOf ("key_snapchange"), keyTranspose = indexOf ("key_transp"),
              keyTrigger = indexOf ("key_seqtrig"), keyTriggerMode = indexOf ("key_seqtrigmode");
    TransportPlayHead transport;
    const int maxBlockSize;
    juce::Random random;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    std::array<int, ParameterTables::numParameters> freeParameters {};
    int numFreeParameters = 0;
    int automationCursor = 0;
    int blockCounter = 0;
    int roundCounter = 0;
    int samplesPerRound = 0;
    int64_t samplesPlayed = 0, nextRoundSample = 0;
    int pendingLength = 0;
    int lastOutputEvents = 0;
    bool varyLengths = true;
    bool automationOn = true;
    bool snapshotAutomationOn = true;
    bool controllersOn = true;
    bool keyNotesOn = true;
};
