#include "engine/ModMatrixOutput.h"
#include "engine/ModAssignState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// A row value that changed inside the block still holds its previous value up
// to and including the change sample.
float rowValueAt (const RowOutputRecord& row, int sample) noexcept
{
    if (row.changeSample >= 0 && sample <= row.changeSample)
        return row.previousValue;

    return row.value;
}

int toControllerValue (float amount) noexcept
{
    return juce::jlimit (0, 127, (int) std::floor (amount * 127.99f));
}
} // namespace

namespace
{
void writeEvent (juce::uint8* d, int time, const juce::uint8* bytes) noexcept
{
    // The buffer's own layout: the time (int32), the size (uint16), the bytes.
    juce::writeUnaligned<juce::int32> (d, (juce::int32) time);
    juce::writeUnaligned<juce::uint16> (d + sizeof (juce::int32), (juce::uint16) 3);
    std::memcpy (d + sizeof (juce::int32) + sizeof (juce::uint16), bytes, 3);
}

int eventTime (const juce::uint8* d) noexcept { return juce::readUnaligned<juce::int32> (d); }

int eventSize (const juce::uint8* d) noexcept
{
    return (int) (sizeof (juce::int32) + sizeof (juce::uint16)) + juce::readUnaligned<juce::uint16> (d + sizeof (juce::int32));
}
} // namespace

OrderedMidiAppender::OrderedMidiAppender (juce::MidiBuffer& buffer) noexcept
    : out (buffer)
{
}

OrderedMidiAppender::~OrderedMidiAppender()
{
    flush();
}

void OrderedMidiAppender::addChannelMessage (int kind, int midiChannel, int data1, int data2, int samplePosition)
{
    // A message out of order, or one too many: what is gathered goes in first,
    // which is what adding the messages one by one would give.
    if (numGathered == maxGathered || (numGathered > 0 && samplePosition < gathered[(size_t) numGathered - 1].time))
        flush();

    auto& g = gathered[(size_t) numGathered++];
    g.time = samplePosition;
    g.bytes[0] = qelChannelStatus (kind, midiChannel);
    g.bytes[1] = (juce::uint8) juce::jlimit (0, 127, data1);
    g.bytes[2] = (juce::uint8) juce::jlimit (0, 127, data2);
}

void OrderedMidiAppender::flush()
{
    if (numGathered == 0)
        return;

    const int count = numGathered;
    numGathered = 0;

    // Where the gathered messages begin: after every event at or before the first one's time.
    const int firstTime = gathered[0].time;
    const int oldSize = out.data.size();
    int split = 0;

    while (split < oldSize && eventTime (out.data.getRawDataPointer() + split) <= firstTime)
        split += eventSize (out.data.getRawDataPointer() + split);

    const int movedSize = oldSize - split;

    if (movedSize > maxMovedBytes)
    {
        // A long stretch of later events (not the engine's own output): one by one.
        for (int i = 0; i < count; ++i)
            out.addEvent (gathered[(size_t) i].bytes, 3, gathered[(size_t) i].time);
        return;
    }

    // An empty buffer has no storage at all: nothing to move, and memcpy must not see its null.
    if (movedSize > 0)
        std::memcpy (moved.data(), out.data.getRawDataPointer() + split, (size_t) movedSize);
    // Growing the array is the same as addEvent would do.
    out.data.insertMultiple (oldSize, 0, count * eventBytes);

    auto* d = out.data.getRawDataPointer() + split;
    int m = 0;

    // Equal times: the buffer's events first, as addEvent places a new one after them.
    for (int i = 0; i < count; ++i)
    {
        const auto& g = gathered[(size_t) i];

        while (m < movedSize && eventTime (moved.data() + m) <= g.time)
        {
            const int size = eventSize (moved.data() + m);
            std::memcpy (d, moved.data() + m, (size_t) size);
            d += size;
            m += size;
        }

        writeEvent (d, g.time, g.bytes);
        d += eventBytes;
    }

    std::memcpy (d, moved.data() + m, (size_t) (movedSize - m));
}

void ModMatrixOutput::process (juce::MidiBuffer& out, ModAssignState* const* slots,
                               const RowOutputRecord& seq2Output, const RowOutputRecord& seq3Output,
                               const juce::AudioBuffer<float>& modBuffer, bool playing, int midiChannel, int numSamples)
{
    if (numSamples <= 0)
        return;

    // Only slots whose flags say they drive that kind of output count.
    bool modWheelActive = false, pitchBendActive = false;
    int numControllers = 0;

    for (int s = 0; s < numSlots; ++s)
    {
        const auto& slot = *slots[s];

        if (slot.midiTargetActive.load())
        {
            const int target = slot.midiTarget.load();
            modWheelActive = modWheelActive || target == ModAssignState::midiModWheel;
            pitchBendActive = pitchBendActive || target == ModAssignState::midiPitchBend;
        }

        if (slot.ccTargetActive.load())
        {
            const int cc = slot.ccTarget.load();

            if (cc >= 0 && cc <= 127
                && std::find (controllers.begin(), controllers.begin() + numControllers, cc) == controllers.begin() + numControllers)
                controllers[(size_t) numControllers++] = cc;
        }
    }

    std::sort (controllers.begin(), controllers.begin() + numControllers);

    OrderedMidiAppender appender (out);

    if (playing && (modWheelActive || pitchBendActive || numControllers > 0))
    {
        seq2Copy = seq2Output;
        seq3Copy = seq3Output;

        // The countdown runs down one per sample and fires when it was 1 or
        // less, then starts again at the interval: go from tick to tick.
        int i = 0;

        while (i < numSamples)
        {
            const int untilTick = juce::jmax (0, tickCountdown - 1);

            if (untilTick >= numSamples - i)
            {
                tickCountdown -= numSamples - i;
                break;
            }

            i += untilTick;
            tickCountdown = tickInterval;
            sendTick (appender, slots, modBuffer, modWheelActive, pitchBendActive, numControllers, midiChannel, i);
            ++i;
        }
    }

    const int last = numSamples - 1;

    if (modWheelSent && (! playing || ! modWheelActive))
    {
        modWheelSent = false;
        appender.addChannelMessage (0xb0, midiChannel, 1, 0, last);
    }

    if (pitchBendSent && (! playing || ! pitchBendActive))
    {
        pitchBendSent = false;
        appender.addChannelMessage (0xe0, midiChannel, 0, 64, last);
    }
}

void ModMatrixOutput::sendTick (OrderedMidiAppender& out, ModAssignState* const* slots,
                                const juce::AudioBuffer<float>& modBuffer, bool modWheelActive,
                                bool pitchBendActive, int numControllers, int midiChannel, int tick)
{
    if (modWheelActive)
    {
        modWheelSent = true;
        float amount = 0.0f;

        for (int s = 0; s < numSlots; ++s)
            if (slots[s]->midiTargetActive.load() && slots[s]->midiTarget.load() == ModAssignState::midiModWheel)
                amount = juce::jlimit (0.0f, 1.0f, amount + contributionAt (*slots[s], tick, modBuffer));

        out.addChannelMessage (0xb0, midiChannel, 1, toControllerValue (amount), tick);
    }

    if (pitchBendActive)
    {
        pitchBendSent = true;
        float amount = 0.0f;

        for (int s = 0; s < numSlots; ++s)
            if (slots[s]->midiTargetActive.load() && slots[s]->midiTarget.load() == ModAssignState::midiPitchBend)
                amount = juce::jlimit (-1.0f, 1.0f, amount + contributionAt (*slots[s], tick, modBuffer));

        const int bend = juce::jlimit (0, 16383, (int) std::floor (amount * 8191.99f) + 8192);
        out.addChannelMessage (0xe0, midiChannel, bend & 0x7f, (bend >> 7) & 0x7f, tick);
    }

    for (int c = numControllers; --c >= 0;)
    {
        const int cc = controllers[(size_t) c];
        float amount = 0.0f;

        for (int s = 0; s < numSlots; ++s)
            if (slots[s]->ccTargetActive.load() && slots[s]->ccTarget.load() == cc)
                amount = juce::jlimit (0.0f, 1.0f, amount + contributionAt (*slots[s], tick, modBuffer));

        out.addChannelMessage (0xb0, midiChannel, cc, toControllerValue (amount), tick);
    }
}

float ModMatrixOutput::contributionAt (const ModAssignState& slot, int sample,
                                       const juce::AudioBuffer<float>& modBuffer) const noexcept
{
    float x = 0.0f;

    switch (slot.source.load())
    {
        case ModAssignState::sourceSeq2: x = rowValueAt (seq2Copy, sample); break;
        case ModAssignState::sourceSeq3: x = rowValueAt (seq3Copy, sample); break;

        case ModAssignState::sourceMod1:
        case ModAssignState::sourceMod2:
        {
            const int channel = slot.source.load() == ModAssignState::sourceMod1 ? 0 : 1;

            if (channel < modBuffer.getNumChannels() && sample < modBuffer.getNumSamples())
                x = modBuffer.getSample (channel, sample);
            break;
        }

        default:
            return 0.0f;   // no source, no contribution
    }

    const float c = slot.contributionFor (x);
    return std::isfinite (c) ? c : 0.0f;
}
