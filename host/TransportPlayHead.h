#pragma once
#include <juce_audio_processors/juce_audio_processors.h>
#include <cstdint>

/** The transport of the command-line host and of the tests: a play head whose
    position the driver advances block by block.

    Between blocks the state describes the position at the start of the next
    block. The driver calls advance() after each block; while playing, the
    position moves by the block's length at the current tempo and, when a loop
    is on, wraps from the loop end back to the loop start (the part of the
    block past the loop end is carried over).

    Two ways of reporting:
    - everyBlock: every block gets the full position (what VST3 hosts and the
      standalone wrapper do).
    - onChangeOnly: a position only in blocks in which something changed
      (the first block, start, stop, relocation, loop wrap, tempo or time
      signature), and with only the fields that JUCE's LV2 wrapper fills
      (tempo, time signature, quarter-note position, playing, bar count,
      sample position, seconds); every other block reports no position at all,
      as LV2 hosts such as jalv do. The quarter-note position can be left out
      too, as the LV2 wrapper does when the host sends only the beat within
      the bar.

    Not thread-safe: set it up and advance it from the thread that runs the
    blocks (the processor only reads it from inside processBlock). */
class TransportPlayHead : public juce::AudioPlayHead
{
public:
    enum class Reporting { everyBlock, onChangeOnly };

    explicit TransportPlayHead (double sampleRate = 48000.0);

    //==============================================================================
    void setSampleRate (double newSampleRate);
    /** Tempo in quarter notes per minute; values that are not finite or not positive are ignored. */
    void setTempo (double bpm);
    /** Numerator 1..64 and denominator a power of two 1..64; anything else is ignored. */
    void setTimeSignature (int numerator, int denominator);
    void setPlaying (bool shouldPlay);
    /** Relocates the transport to a position in quarter notes. */
    void setPositionPpq (double ppq);
    /** Turns the host loop on (loopEndPpq must be greater than loopStartPpq) or off. */
    void setLoop (bool enabled, double loopStartPpq = 0.0, double loopEndPpq = 0.0);
    void setReporting (Reporting newReporting);
    /** In onChangeOnly mode: false leaves the quarter-note position out of the reported position. */
    void setReportsPpqPosition (bool shouldReport);

    //==============================================================================
    /** Number of samples from the current position to the loop end while the
        transport is playing towards it (at least 1), else a very large number.
        The driver ends a block there so the wrap falls on a block boundary. */
    int64_t samplesUntilLoopEnd() const;

    /** Moves the transport past a block of numSamples that has just been processed. */
    void advance (int numSamples);

    //==============================================================================
    double getSampleRate() const noexcept        { return sampleRate; }
    double getTempo() const noexcept             { return tempo; }
    bool isPlaying() const noexcept              { return playing; }
    bool isLooping() const noexcept              { return looping; }
    double getLoopStartPpq() const noexcept      { return loopStart; }
    double getPpqPosition() const noexcept;
    double getBarLengthPpq() const noexcept;
    double getPpqOfLastBarStart() const noexcept;
    int64_t getBarCount() const noexcept;
    int64_t getTimeInSamples() const noexcept     { return timeInSamples; }
    double getSamplesPerQuarterNote() const noexcept { return sampleRate * 60.0 / tempo; }
    /** True when the next block will report a position in onChangeOnly mode. */
    bool hasPendingReport() const noexcept       { return reportPending; }

    /** The full position of the transport now, whatever the reporting mode. */
    PositionInfo getFullPosition() const;

    juce::Optional<PositionInfo> getPosition() const override;

private:
    void relocateTo (double ppq);
    void reanchor();

    double sampleRate;
    double tempo = 120.0;
    int sigNumerator = 4, sigDenominator = 4;
    bool playing = false;
    bool looping = false;
    double loopStart = 0.0, loopEnd = 0.0;
    Reporting reporting = Reporting::everyBlock;
    bool reportsPpq = true;
    bool reportPending = true;

    // The position is kept as an anchor plus the samples played since it, so it
    // does not drift with the number of blocks.
    double anchorPpq = 0.0;
    int64_t samplesSinceAnchor = 0;
    int64_t timeInSamples = 0;

    JUCE_DECLARE_NON_COPYABLE (TransportPlayHead)
};
