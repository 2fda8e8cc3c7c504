/*
 * Runs HostDriver against a small recording processor and checks what the processor was handed,
 * block by block: sizes, MIDI offsets and the transport position. The recorder keeps one entry for
 * each processBlock call and swaps incoming notes for copies an octave higher, so one render shows
 * both how input reaches the plug-in and how its output is put back on the driver's timeline. Each
 * test builds the processor and play head before the driver that uses them, so the driver is
 * destroyed first.
 */
#include <gtest/gtest.h>
#include "host/HostDriver.h"

namespace
{
    /** A stand-in plug-in: records what each block brings and echoes incoming
        notes an octave up at the same offset. */
    class RecordingProcessor : public juce::AudioProcessor
    {
    public:
        struct Block
        {
            int numSamples = 0;
            std::vector<std::pair<int, juce::MidiMessage>> midiIn;
            juce::Optional<juce::AudioPlayHead::PositionInfo> position;
        };

        RecordingProcessor() : juce::AudioProcessor (BusesProperties()) {}

        using juce::AudioProcessor::processBlock;

        const juce::String getName() const override { return "Recorder"; }
        void prepareToPlay (double rate, int maximumBlockSize) override { preparedRate = rate; preparedBlockSize = maximumBlockSize; }
        void releaseResources() override { ++releases; }

        void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override
        {
            Block block;
            block.numSamples = audio.getNumSamples();

            // The position is copied during the call, because the driver moves the transport on
            // between blocks and a later look would give another place.
            if (auto* transport = getPlayHead())
                block.position = transport->getPosition();

            // Filled separately, since events must not be added to the buffer that the loop is
            // walking through. Messages other than notes are recorded but not echoed.
            juce::MidiBuffer out;

            for (const auto metadata : midi)
            {
                const auto message = metadata.getMessage();
                block.midiIn.emplace_back (metadata.samplePosition, message);

                if (message.isNoteOnOrOff())
                {
                    auto echoed = message;
                    echoed.setNoteNumber (message.getNoteNumber() + 12);
                    out.addEvent (echoed, metadata.samplePosition);
                }
            }

            // The echoes replace the input, so what the driver collects as output came from here
            // and not from the notes it sent in.
            midi.swapWith (out);
            blocks.push_back (std::move (block));
        }

        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return true; }
        bool producesMidi() const override { return true; }
        bool isMidiEffect() const override { return true; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}

        std::vector<Block> blocks;
        double preparedRate = 0.0;
        int preparedBlockSize = 0;
        int releases = 0;
    };

    juce::MidiMessage note (int number) { return juce::MidiMessage::noteOn (1, number, (juce::uint8) 100); }
}

TEST (HostDriver, PreparesAndReleasesTheProcessor)
{
    RecordingProcessor processor;
    TransportPlayHead playHead;

    {
        // The inner scope ends the driver while the processor and play head still exist, so the
        // checks after it see what its destructor did: one release and the play head taken off
        // again.
        HostDriver driver (processor, playHead);
        driver.prepare (44100.0, 256);
        EXPECT_EQ (processor.preparedRate, 44100.0);
        EXPECT_EQ (processor.preparedBlockSize, 256);
        EXPECT_EQ (processor.getSampleRate(), 44100.0);
        EXPECT_EQ (processor.getPlayHead(), &playHead);
        EXPECT_EQ (playHead.getSampleRate(), 44100.0);
    }

    EXPECT_EQ (processor.releases, 1);
    EXPECT_EQ (processor.getPlayHead(), nullptr);
}

TEST (HostDriver, PlacesMidiInAtTheRightBlockAndOffset)
{
    RecordingProcessor processor;
    TransportPlayHead playHead;
    HostDriver driver (processor, playHead);
    driver.prepare (48000.0, 100);

    // Added out of order; equal times keep the order in which they were added.
    driver.addMidiInput (250, note (63));
    // With blocks of 100 samples, time 250 is block 2 at offset 50. Times 99 and 100 lie on either
    // side of a block edge.
    driver.addMidiInput (0, note (60));
    driver.addMidiInput (99, note (61));
    driver.addMidiInput (100, note (62));
    driver.addMidiInput (250, note (64));
    driver.addMidiInput (299, note (65));
    driver.addMidiInput (300, note (66));    // after the render: never delivered

    // Covers samples 0 to 299, so note 66 at 300 stays queued and turns up in the next render.
    driver.render (300);

    using Expected = std::vector<std::pair<int, int>>;   // offset, note
    const std::vector<Expected> expected { { { 0, 60 }, { 99, 61 } }, { { 0, 62 } }, { { 50, 63 }, { 50, 64 }, { 99, 65 } } };

    ASSERT_EQ (processor.blocks.size(), expected.size());

    for (size_t b = 0; b < expected.size(); ++b)
    {
        EXPECT_EQ (processor.blocks[b].numSamples, 100);
        Expected seen;

        for (const auto& [offset, message] : processor.blocks[b].midiIn)
            seen.emplace_back (offset, message.getNoteNumber());

        EXPECT_EQ (seen, expected[b]) << "block " << b;
    }

    // The echoes come back with absolute sample times.
    std::vector<std::pair<int64_t, int>> out;

    for (const auto& e : driver.getMidiOutput())
        out.emplace_back (e.sample, e.message.getNoteNumber());

    // An output time is the block's start plus the offset: note 63 went in at 200 + 50 and returns
    // as 75 at 250.
    const std::vector<std::pair<int64_t, int>> expectedOut { { 0, 72 }, { 99, 73 }, { 100, 74 }, { 250, 75 }, { 250, 76 }, { 299, 77 } };
    EXPECT_EQ (out, expectedOut);
    EXPECT_EQ (driver.getSamplePosition(), 300);

    // An event for a time already played arrives at the start of the next block.
    driver.addMidiInput (10, note (70));
    driver.render (100);
    ASSERT_EQ (processor.blocks.back().midiIn.size(), 2u);
    EXPECT_EQ (processor.blocks.back().midiIn[0].first, 0);
    EXPECT_EQ (processor.blocks.back().midiIn[0].second.getNoteNumber(), 70);
    // Sample 300 is where this block starts, so note 66 also has offset 0. It follows note 70
    // because the queue goes by time, 10 before 300.
    EXPECT_EQ (processor.blocks.back().midiIn[1].first, 0);
    EXPECT_EQ (processor.blocks.back().midiIn[1].second.getNoteNumber(), 66);
}

TEST (HostDriver, LongBlocksAreHandedOverInPieces)
{
    RecordingProcessor processor;
    TransportPlayHead playHead;
    playHead.setPlaying (true);
    HostDriver driver (processor, playHead);
    driver.prepare (48000.0, 100);

    driver.addMidiInput (230, note (60));
    // More than the 100 samples prepared for, so the driver makes pieces of 100, 100 and 50. The
    // note at 230 falls 30 samples into the third, which starts at 200.
    driver.processBlock (250);

    ASSERT_EQ (processor.blocks.size(), 3u);
    EXPECT_EQ (processor.blocks[0].numSamples, 100);
    EXPECT_EQ (processor.blocks[1].numSamples, 100);
    EXPECT_EQ (processor.blocks[2].numSamples, 50);
    ASSERT_EQ (processor.blocks[2].midiIn.size(), 1u);
    EXPECT_EQ (processor.blocks[2].midiIn[0].first, 30);

    // Each piece sees the transport where that piece starts.
    EXPECT_EQ (*processor.blocks[1].position->getTimeInSamples(), 100);
    EXPECT_EQ (*processor.blocks[2].position->getTimeInSamples(), 200);
    EXPECT_EQ (playHead.getTimeInSamples(), 250);
}

TEST (HostDriver, EndsBlocksAtTheLoopEnd)
{
    RecordingProcessor processor;
    TransportPlayHead playHead (48000.0);      // 24000 samples per quarter note
    playHead.setLoop (true, 0.0, 1.0);
    playHead.setPlaying (true);
    HostDriver driver (processor, playHead);
    driver.prepare (48000.0, 512);

    // Two passes of the loop and one more block. Each pass takes 46 full blocks and one of 448
    // samples.
    driver.render (2 * 24000 + 512);

    // 24000 = 46 * 512 + 448: the 47th block stops at the loop end, the next starts at the loop start.
    ASSERT_GT (processor.blocks.size(), 48u);
    EXPECT_EQ (processor.blocks[45].numSamples, 512);
    EXPECT_EQ (processor.blocks[46].numSamples, 448);
    EXPECT_DOUBLE_EQ (*processor.blocks[47].position->getPpqPosition(), 0.0);
    EXPECT_DOUBLE_EQ (*processor.blocks[46].position->getPpqPosition(), 46.0 * 512.0 / 24000.0);

    int64_t total = 0;
    for (const auto& b : processor.blocks)
        total += b.numSamples;
    // Splitting must neither drop nor repeat samples: the pieces still add up to 48512.
    EXPECT_EQ (total, 2 * 24000 + 512);

    // Without splitting, the wrap falls on the block boundary with the rest carried over.
    RecordingProcessor unsplit;
    TransportPlayHead playHead2 (48000.0);
    playHead2.setLoop (true, 0.0, 1.0);
    playHead2.setPlaying (true);
    HostDriver driver2 (unsplit, playHead2);
    driver2.setSplitBlocksAtLoopEnd (false);
    driver2.prepare (48000.0, 512);
    // 47 full blocks are 24064 samples, 64 past the loop end. The one sample more makes the driver
    // start block 47, whose position then shows those 64 samples carried into the next pass.
    driver2.render (47 * 512 + 1);

    for (const auto& b : unsplit.blocks)
        EXPECT_LE (b.numSamples, 512);
    EXPECT_NEAR (*unsplit.blocks[47].position->getPpqPosition(), 64.0 / 24000.0, 1.0e-12);
}
