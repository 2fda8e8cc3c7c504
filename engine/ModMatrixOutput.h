#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include "engine/EngineTypes.h"

#include <array>
#include <limits>

class ModAssignState;

// Status byte of a channel message: the kind (0x80 note-off, 0x90 note-on,
// 0xB0 controller, 0xE0 pitch bend) combined with channel - 1, limited to 0..15.
inline juce::uint8 qelChannelStatus (int kind, int midiChannel) noexcept
{
    return (juce::uint8) ((kind & 0xf0) | juce::jlimit (0, 15, midiChannel - 1));
}

// Adds channel messages to a buffer as `MidiBuffer::addEvent` would (after
// every event at or before their time), without its search from the buffer
// start for each one: messages in time order are gathered, then merged with
// the buffer's later events in one pass when the appender flushes (at the
// latest when it goes). Until then the buffer lacks them. Everything it needs
// is inside the object: no allocation but the buffer's own growth.
class OrderedMidiAppender
{
public:
    explicit OrderedMidiAppender (juce::MidiBuffer& buffer) noexcept;
    ~OrderedMidiAppender();

    void addChannelMessage (int kind, int midiChannel, int data1, int data2, int samplePosition);

    // Merges what was gathered into the buffer.
    void flush();

private:
    static constexpr int eventBytes = (int) (sizeof (juce::int32) + sizeof (juce::uint16) + 3);
    static constexpr int maxGathered = 256;
    static constexpr int maxMovedBytes = 4096;

    struct Gathered
    {
        int time;
        juce::uint8 bytes[3];
    };

    juce::MidiBuffer& out;
    std::array<Gathered, maxGathered> gathered;
    int numGathered = 0;
    // The buffer's events after a gathered time move behind it: their bytes wait here.
    std::array<juce::uint8, maxMovedBytes> moved;

    JUCE_DECLARE_NON_COPYABLE (OrderedMidiAppender)
};

// The matrix's MIDI output: mod wheel, pitch bend and controllers, computed on
// ticks every 132 samples while the host plays. The tick grid carries over
// from block to block. Audio thread only.
class ModMatrixOutput
{
public:
    static constexpr int numSlots = 8;

    // One block (or piece of a block): slots points at the eight matrix slots,
    // modBuffer holds unit 1 in channel 0 and unit 2 in channel 1.
    void process (juce::MidiBuffer& out, ModAssignState* const* slots,
                  const RowOutputRecord& seq2Output, const RowOutputRecord& seq3Output,
                  const juce::AudioBuffer<float>& modBuffer, bool playing, int midiChannel, int numSamples);

    int tickCountdown = 0;
    int tickInterval = 132;
    bool modWheelSent = false;
    bool pitchBendSent = false;

private:
    float contributionAt (const ModAssignState& slot, int sample, const juce::AudioBuffer<float>& modBuffer) const noexcept;
    void sendTick (OrderedMidiAppender& out, ModAssignState* const* slots, const juce::AudioBuffer<float>& modBuffer,
                   bool modWheelActive, bool pitchBendActive, int numControllers, int midiChannel, int tick);

    RowOutputRecord seq2Copy, seq3Copy;
    std::array<int, numSlots> controllers {};   // distinct controller numbers of the block, ascending
};
