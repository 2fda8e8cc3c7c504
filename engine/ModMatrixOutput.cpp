#include "engine/ModMatrixOutput.h"
#include "engine/ModAssignState.h"

#include <algorithm>
#include <cmath>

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

    if (playing && (modWheelActive || pitchBendActive || numControllers > 0))
    {
        seq2Copy = seq2Output;
        seq3Copy = seq3Output;

        for (int i = 0; i < numSamples; ++i)
        {
            const int before = tickCountdown--;

            if (before <= 1)
            {
                tickCountdown = tickInterval;
                sendTick (out, slots, modBuffer, modWheelActive, pitchBendActive, numControllers, midiChannel, i);
            }
        }
    }

    const int last = numSamples - 1;

    if (modWheelSent && (! playing || ! modWheelActive))
    {
        modWheelSent = false;
        qelAddChannelMessage (out, 0xb0, midiChannel, 1, 0, last);
    }

    if (pitchBendSent && (! playing || ! pitchBendActive))
    {
        pitchBendSent = false;
        qelAddChannelMessage (out, 0xe0, midiChannel, 0, 64, last);
    }
}

void ModMatrixOutput::sendTick (juce::MidiBuffer& out, ModAssignState* const* slots,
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

        qelAddChannelMessage (out, 0xb0, midiChannel, 1, toControllerValue (amount), tick);
    }

    if (pitchBendActive)
    {
        pitchBendSent = true;
        float amount = 0.0f;

        for (int s = 0; s < numSlots; ++s)
            if (slots[s]->midiTargetActive.load() && slots[s]->midiTarget.load() == ModAssignState::midiPitchBend)
                amount = juce::jlimit (-1.0f, 1.0f, amount + contributionAt (*slots[s], tick, modBuffer));

        const int bend = juce::jlimit (0, 16383, (int) std::floor (amount * 8191.99f) + 8192);
        qelAddChannelMessage (out, 0xe0, midiChannel, bend & 0x7f, (bend >> 7) & 0x7f, tick);
    }

    for (int c = numControllers; --c >= 0;)
    {
        const int cc = controllers[(size_t) c];
        float amount = 0.0f;

        for (int s = 0; s < numSlots; ++s)
            if (slots[s]->ccTargetActive.load() && slots[s]->ccTarget.load() == cc)
                amount = juce::jlimit (0.0f, 1.0f, amount + contributionAt (*slots[s], tick, modBuffer));

        qelAddChannelMessage (out, 0xb0, midiChannel, cc, toControllerValue (amount), tick);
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
