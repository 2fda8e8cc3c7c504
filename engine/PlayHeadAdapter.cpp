/*
 * Hands out a play position for each block, even without a host report, once a first one has come.
 * nextBlock completes the host's report and passes it to remember, which stores the position where
 * the following block would begin; fromLastReport returns that stored position and steps it on
 * again. remember runs once for a block on either path, and asking twice for one block would
 * advance the position twice.
 */
#include "engine/PlayHeadAdapter.h"

#include <cmath>

void PlayHeadAdapter::prepare (double newSampleRate) noexcept
{
    // A rate that is not finite or not above zero leaves the former one in place, because sample
    // counts are divided by it.
    if (std::isfinite (newSampleRate) && newSampleRate > 0.0)
        sampleRate = newSampleRate;
}

void PlayHeadAdapter::reset() noexcept
{
    hasPosition = false;
    expected = {};
    lastTempo = 120.0;
}

juce::Optional<PlayHeadAdapter::PositionInfo> PlayHeadAdapter::nextBlock (juce::AudioPlayHead* hostPlayHead,
                                                                          int numSamples) noexcept
{
    juce::Optional<PositionInfo> reported;

    if (hostPlayHead != nullptr)
        reported = hostPlayHead->getPosition();

    if (! reported.hasValue())
        return fromLastReport (numSamples);

    PositionInfo info = *reported;

    if (const auto bpm = info.getBpm(); bpm.hasValue())
    {
        if (std::isfinite (*bpm) && *bpm > 0.0)
            lastTempo = *bpm;
        else
            info.setBpm (juce::nullopt);   // a nonsense tempo is no tempo
    }

    auto ppq = info.getPpqPosition();

    if (ppq.hasValue() && ! std::isfinite (*ppq))
        ppq = juce::nullopt;

    if (! ppq.hasValue())
    {
        // Example: 96000 samples at a rate of 48000 are 2 seconds, which at tempo 120 make 4
        // quarter notes. Without a sample count the expected position serves, then 0.
        if (const auto samples = info.getTimeInSamples(); samples.hasValue())
            ppq = (double) *samples / sampleRate * lastTempo / 60.0;
        else if (hasPosition)
            ppq = expected.getPpqPosition().orFallback (0.0);
        else
            ppq = 0.0;

        info.setPpqPosition (ppq);
    }

    remember (info, numSamples);
    return info;
}

juce::Optional<PlayHeadAdapter::PositionInfo> PlayHeadAdapter::continueBlock (int numSamples) noexcept
{
    return fromLastReport (numSamples);
}

juce::Optional<PlayHeadAdapter::PositionInfo> PlayHeadAdapter::fromLastReport (int numSamples) noexcept
{
    if (! hasPosition)
        return juce::nullopt;

    PositionInfo info = expected;
    remember (info, numSamples);
    return info;
}

void PlayHeadAdapter::remember (const PositionInfo& info, int numSamples) noexcept
{
    hasPosition = true;
    expected = info;

    // A stopped transport or an empty block leaves the expected position where it is.
    if (! info.getIsPlaying() || numSamples <= 0)
        return;

    // Where the next block starts if the host stays silent.
    const double seconds = (double) numSamples / sampleRate;
    // 480 samples at 48000 and tempo 120 add 0.01 * 120 / 60 = 0.02.
    expected.setPpqPosition (info.getPpqPosition().orFallback (0.0) + seconds * lastTempo / 60.0);

    if (const auto samples = info.getTimeInSamples(); samples.hasValue())
        expected.setTimeInSamples (*samples + numSamples);

    if (const auto time = info.getTimeInSeconds(); time.hasValue())
        expected.setTimeInSeconds (*time + seconds);

    // The bar start of a silent block is not known; leave it unset rather than stale.
    expected.setPpqPositionOfLastBarStart (juce::nullopt);
    expected.setBarCount (juce::nullopt);
    expected.setHostTimeNs (juce::nullopt);
}
