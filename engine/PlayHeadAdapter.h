#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Stands between the host's play head and the engine.
//
// Some hosts report a position only when the transport changes (start, stop,
// relocation, tempo) - JUCE's LV2 wrapper, for one, gives a position only in
// blocks in which the host sent one - and some send the beat within the bar in
// place of the song position, which leaves the quarter-note position unset.
// Read literally, "no position" would mean "stopped" and the plug-in would
// fall silent. So the adapter keeps the last reported position and, in a block
// without a report, advances it by the previous block's length at the last
// tempo, still playing if it was playing. A reported stop stops. A missing
// quarter-note position is derived from the sample position and the tempo.
// Hosts that report every block pass through unchanged.
class PlayHeadAdapter
{
public:
    using PositionInfo = juce::AudioPlayHead::PositionInfo;

    void prepare (double sampleRate) noexcept;

    // Forgets every report: the next block without one counts as stopped.
    void reset() noexcept;

    // Called once per block on the audio thread. A null play head counts as a
    // block without a report. Returns no position only while nothing has ever
    // been reported. A returned position always has a finite quarter-note
    // position; its tempo, when present, is finite and above 0.
    juce::Optional<PositionInfo> nextBlock (juce::AudioPlayHead* hostPlayHead, int numSamples) noexcept;

    // For the second and later pieces of a block that is processed in pieces:
    // continues from the previous piece without asking the host again.
    juce::Optional<PositionInfo> continueBlock (int numSamples) noexcept;

private:
    juce::Optional<PositionInfo> fromLastReport (int numSamples) noexcept;
    void remember (const PositionInfo& info, int numSamples) noexcept;

    double sampleRate = 48000.0;
    bool hasPosition = false;
    PositionInfo expected;              // where the next block starts if the host stays silent
    double lastTempo = 120.0;           // last valid tempo, used to advance silent blocks
};
