/*
 * Keeps a musical position by counting samples from an anchor and converting them to quarter notes
 * at the current tempo and sample rate. Setters change the state between blocks; the driver asks
 * samplesUntilLoopEnd() how long the next block may be, the processor reads getPosition() during
 * it, and advance() then moves on and wraps the loop. Changes that on-change reporting must show
 * set a pending flag, which lasts until the next advance().
 */
#include "host/TransportPlayHead.h"
#include <cmath>
#include <limits>

namespace
{
    // n & (n - 1) clears the lowest set bit, so only a power of two gives zero: 8 & 7 is 0, but 6
    // & 5 is 4.
    bool isPowerOfTwoUpTo64 (int n) { return n >= 1 && n <= 64 && (n & (n - 1)) == 0; }

    // Keeps a position that lands a rounding error short of a bar line on that bar.
    constexpr double ppqTolerance = 1.0e-9;
}

TransportPlayHead::TransportPlayHead (double initialSampleRate)
    : sampleRate (initialSampleRate > 0.0 && std::isfinite (initialSampleRate) ? initialSampleRate : 48000.0)
{
}

//==============================================================================
void TransportPlayHead::reanchor()
{
    anchorPpq = getPpqPosition();
    samplesSinceAnchor = 0;
}

void TransportPlayHead::relocateTo (double ppq)
{
    anchorPpq = ppq;
    samplesSinceAnchor = 0;
    // Sample time is recomputed from the quarter-note position at the current tempo, so a loop
    // wrap moves it back too, and a negative position gives a negative time.
    timeInSamples = (int64_t) std::llround (ppq * getSamplesPerQuarterNote());
    reportPending = true;
}

void TransportPlayHead::setSampleRate (double newSampleRate)
{
    if (! (newSampleRate > 0.0 && std::isfinite (newSampleRate)) || newSampleRate == sampleRate)
        return;

    reanchor();
    sampleRate = newSampleRate;
}

void TransportPlayHead::setTempo (double bpm)
{
    if (! (bpm > 0.0 && std::isfinite (bpm)) || bpm == tempo)
        return;

    // Must come before the new tempo is stored, because getPpqPosition() converts the samples
    // since the anchor at the current tempo. After 24000 samples at 120 bpm and 48 kHz the
    // position is 1.0; a change to 60 bpm without a new anchor would make it 0.5.
    reanchor();
    tempo = bpm;
    reportPending = true;
}

void TransportPlayHead::setTimeSignature (int numerator, int denominator)
{
    if (numerator < 1 || numerator > 64 || ! isPowerOfTwoUpTo64 (denominator))
        return;

    if (numerator == sigNumerator && denominator == sigDenominator)
        return;

    sigNumerator = numerator;
    sigDenominator = denominator;
    reportPending = true;
}

void TransportPlayHead::setPlaying (bool shouldPlay)
{
    if (shouldPlay == playing)
        return;

    playing = shouldPlay;
    reportPending = true;
}

void TransportPlayHead::setPositionPpq (double ppq)
{
    if (std::isfinite (ppq))
        relocateTo (ppq);
}

void TransportPlayHead::setLoop (bool enabled, double loopStartPpq, double loopEndPpq)
{
    if (enabled && std::isfinite (loopStartPpq) && std::isfinite (loopEndPpq) && loopEndPpq > loopStartPpq)
    {
        looping = true;
        loopStart = loopStartPpq;
        loopEnd = loopEndPpq;
    }
    else
    {
        // Unusable loop points switch off a loop that was on, rather than leaving the earlier one
        // running.
        looping = false;
    }
}

void TransportPlayHead::setReporting (Reporting newReporting)   { reporting = newReporting; }
void TransportPlayHead::setReportsPpqPosition (bool shouldReport) { reportsPpq = shouldReport; }

//==============================================================================
double TransportPlayHead::getPpqPosition() const noexcept
{
    return anchorPpq + (double) samplesSinceAnchor / getSamplesPerQuarterNote();
}

double TransportPlayHead::getBarLengthPpq() const noexcept
{
    return sigNumerator * 4.0 / sigDenominator;
}

int64_t TransportPlayHead::getBarCount() const noexcept
{
    // floor rather than a cast, so positions before zero count downwards: in 4/4, -1.0 is in bar
    // -1, which starts at -4.0.
    return (int64_t) std::floor ((getPpqPosition() + ppqTolerance) / getBarLengthPpq());
}

double TransportPlayHead::getPpqOfLastBarStart() const noexcept
{
    return (double) getBarCount() * getBarLengthPpq();
}

int64_t TransportPlayHead::samplesUntilLoopEnd() const
{
    constexpr auto never = std::numeric_limits<int64_t>::max();

    if (! (playing && looping))
        return never;

    const auto samplesPerQuarter = getSamplesPerQuarterNote();
    const auto samplesToEnd = (loopEnd - getPpqPosition()) * samplesPerQuarter;

    // Within half a sample of the end counts as there (see advance()).
    if (samplesToEnd <= 0.5)
        return never;

    // Rounds to the nearest whole sample, matching the half-sample margin in advance(): 240.3
    // samples to the end give 240, and 240.6 give 241.
    const auto s = std::ceil (samplesToEnd - 0.5);
    return s >= (double) never ? never : std::max ((int64_t) 1, (int64_t) s);
}

void TransportPlayHead::advance (int numSamples)
{
    // Cleared before the early return, so a stopped transport also reports a change for one block
    // only. A wrap below sets it again through relocateTo().
    reportPending = false;

    if (numSamples <= 0 || ! playing)
        return;

    const auto halfSample = 0.5 / getSamplesPerQuarterNote();
    // Only a block that starts before the loop end can wrap; a transport placed at or past the end
    // plays on.
    const bool wasBeforeLoopEnd = looping && getPpqPosition() < loopEnd - halfSample;

    samplesSinceAnchor += numSamples;
    timeInSamples += numSamples;

    if (! wasBeforeLoopEnd)
        return;

    const auto ppq = getPpqPosition();

    if (ppq < loopEnd - halfSample)
        return;

    const auto loopLength = loopEnd - loopStart;
    // fmod handles a block longer than the loop: with a loop from 0 to 4, reaching 9 overshoots by
    // 5 and lands on 1. max turns a stop just short of the end into no overshoot.
    const auto overshoot = std::fmod (std::max (0.0, ppq - loopEnd), loopLength);
    relocateTo (loopStart + overshoot);
}

//==============================================================================
juce::AudioPlayHead::PositionInfo TransportPlayHead::getFullPosition() const
{
    PositionInfo info;
    info.setBpm (tempo);
    info.setTimeSignature (TimeSignature { sigNumerator, sigDenominator });
    info.setPpqPosition (getPpqPosition());
    info.setPpqPositionOfLastBarStart (getPpqOfLastBarStart());
    info.setBarCount (getBarCount());
    info.setTimeInSamples (timeInSamples);
    info.setTimeInSeconds ((double) timeInSamples / sampleRate);
    info.setIsPlaying (playing);
    info.setIsRecording (false);
    info.setIsLooping (looping);

    if (looping)
        info.setLoopPoints (LoopPoints { loopStart, loopEnd });

    return info;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> TransportPlayHead::getPosition() const
{
    if (reporting == Reporting::everyBlock)
        return getFullPosition();

    // Reading leaves the flag alone, so repeated calls within one block get the same answer.
    if (! reportPending)
        return {};

    // The fields JUCE's LV2 wrapper fills from an LV2 time:Position.
    PositionInfo info;
    info.setBpm (tempo);
    info.setTimeSignature (TimeSignature { sigNumerator, sigDenominator });

    if (reportsPpq)
        info.setPpqPosition (getPpqPosition());

    info.setIsPlaying (playing);
    info.setBarCount (getBarCount());
    info.setTimeInSamples (timeInSamples);
    info.setTimeInSeconds ((double) timeInSamples / sampleRate);
    return info;
}
