/*
 * Checks the play head that stands in for a host's transport, by setting tempo, time signature,
 * loop or position, advancing it by block lengths and comparing what it reports with positions
 * worked out by hand. Positions are in quarter notes and block lengths in samples, so the tempo
 * and sample rate link the two. In the default mode a position can be read at any time. In the
 * change-only mode a read gives a value only when something other than steady playing has
 * happened, so the order of reads and advances is part of the test.
 */
#include <gtest/gtest.h>
#include "host/TransportPlayHead.h"
#include <cmath>

namespace
{
    using Reporting = TransportPlayHead::Reporting;

    // Returns an empty position after a failure, because dereferencing an Optional without a value
    // is undefined. The fields of that empty position are optional in turn, so a caller that
    // dereferences them still relies on the check having passed.
    juce::AudioPlayHead::PositionInfo positionOf (const TransportPlayHead& playHead)
    {
        const auto position = playHead.getPosition();
        EXPECT_TRUE (position.hasValue());
        return position.hasValue() ? *position : juce::AudioPlayHead::PositionInfo {};
    }
}

TEST (HostTransport, AdvancesByBlockLengthAtTheTempo)
{
    TransportPlayHead playHead (48000.0);   // 120 bpm: 24000 samples per quarter note
    playHead.setPlaying (true);

    playHead.advance (24000);
    auto info = positionOf (playHead);
    EXPECT_DOUBLE_EQ (*info.getPpqPosition(), 1.0);
    EXPECT_EQ (*info.getTimeInSamples(), 24000);
    EXPECT_DOUBLE_EQ (*info.getTimeInSeconds(), 0.5);
    EXPECT_DOUBLE_EQ (*info.getBpm(), 120.0);
    EXPECT_TRUE (info.getIsPlaying());
    EXPECT_FALSE (info.getIsLooping());

    // 192 blocks of 500 samples are 96000 samples, or 4 quarter notes, which takes the position
    // from 1 to 5. Small blocks would show an error that builds up with each advance.
    for (int i = 0; i < 4 * 24000 / 500; ++i)
        playHead.advance (500);

    info = positionOf (playHead);
    EXPECT_DOUBLE_EQ (*info.getPpqPosition(), 5.0);
    EXPECT_DOUBLE_EQ (*info.getPpqPositionOfLastBarStart(), 4.0);
    EXPECT_EQ (*info.getBarCount(), 1);

    // A tempo change bends the rate from the current position on.
    playHead.setTempo (60.0);
    // At 60 bpm a quarter note is 48000 samples, so this block adds only 0.5; the 5 quarters
    // already played keep their place.
    playHead.advance (24000);
    EXPECT_DOUBLE_EQ (playHead.getPpqPosition(), 5.5);

    // Stopped, nothing moves.
    playHead.setPlaying (false);
    playHead.advance (24000);
    info = positionOf (playHead);
    EXPECT_DOUBLE_EQ (*info.getPpqPosition(), 5.5);
    // The sample count includes the three stretches played and not the block passed while stopped.
    EXPECT_EQ (*info.getTimeInSamples(), 24000 + 96000 + 24000);
    EXPECT_FALSE (info.getIsPlaying());
}

TEST (HostTransport, BarStartFollowsTheTimeSignature)
{
    struct Case { int num, den; double ppq, barStart; juce::int64 bar; };

    // A bar lasts num * 4 / den quarter notes: 3.5 in 7/8, so 7.1 lies in bar 2, which starts at
    // 7. Bars count from 0. Before the start the division must round down: -1 / 4 gives bar -1,
    // starting at -4, where cutting off the fraction would give bar 0.
    for (const auto& c : { Case { 4, 4, 3.99, 0.0, 0 }, Case { 4, 4, 4.0, 4.0, 1 }, Case { 3, 4, 3.5, 3.0, 1 },
                           Case { 6, 8, 6.2, 6.0, 2 },  Case { 7, 8, 7.1, 7.0, 2 },  Case { 5, 4, 14.9, 10.0, 2 },
                           Case { 2, 2, 4.5, 4.0, 1 },  Case { 4, 4, -1.0, -4.0, -1 } })
    {
        TransportPlayHead playHead;
        playHead.setTimeSignature (c.num, c.den);
        playHead.setPositionPpq (c.ppq);
        const auto info = positionOf (playHead);
        EXPECT_EQ (info.getTimeSignature()->numerator, c.num);
        EXPECT_EQ (info.getTimeSignature()->denominator, c.den);
        EXPECT_DOUBLE_EQ (*info.getPpqPositionOfLastBarStart(), c.barStart) << c.num << "/" << c.den << " at " << c.ppq;
        EXPECT_EQ (*info.getBarCount(), c.bar) << c.num << "/" << c.den << " at " << c.ppq;
    }
}

TEST (HostTransport, LoopWrapsBackToTheLoopStart)
{
    TransportPlayHead playHead (48000.0);
    playHead.setLoop (true, 0.0, 2.0);
    playHead.setPositionPpq (1.5);
    playHead.setPlaying (true);

    auto info = positionOf (playHead);
    EXPECT_TRUE (info.getIsLooping());
    EXPECT_DOUBLE_EQ (info.getLoopPoints()->ppqStart, 0.0);
    EXPECT_DOUBLE_EQ (info.getLoopPoints()->ppqEnd, 2.0);

    // A block that ends on the loop end wraps exactly.
    EXPECT_EQ (playHead.samplesUntilLoopEnd(), 12000);
    playHead.advance (12000);
    EXPECT_DOUBLE_EQ (playHead.getPpqPosition(), 0.0);
    // The sample position jumps back with the musical one instead of counting all samples played.
    EXPECT_EQ (playHead.getTimeInSamples(), 0);

    // A block that runs past it carries the rest over.
    playHead.setPositionPpq (1.5);
    // The loop end is 12000 samples away, so 8000 of the 20000 are played after the wrap, a third
    // of a quarter note.
    playHead.advance (20000);
    EXPECT_NEAR (playHead.getPpqPosition(), 8000.0 / 24000.0, 1.0e-12);

    // Starting beyond the loop end plays on without wrapping.
    playHead.setPositionPpq (3.0);
    // With no wrap ahead the distance is a huge number, so a caller can take the smaller of it and
    // its block size without a special case.
    EXPECT_GT (playHead.samplesUntilLoopEnd(), (juce::int64) 1 << 40);
    playHead.advance (48000);
    EXPECT_DOUBLE_EQ (playHead.getPpqPosition(), 5.0);

    // Stopped: no wrap is pending.
    playHead.setPositionPpq (1.5);
    playHead.setPlaying (false);
    EXPECT_GT (playHead.samplesUntilLoopEnd(), (juce::int64) 1 << 40);
}

TEST (HostTransport, LoopWrapIsExactOverManyBlocksAtAnOddTempo)
{
    TransportPlayHead playHead (44100.0);
    playHead.setTempo (133.0);
    playHead.setLoop (true, 1.0, 3.25);
    playHead.setPositionPpq (0.0);
    playHead.setPlaying (true);

    // A quarter note is about 19894.74 samples here, so the loop of 2.25 quarters is no whole
    // number of samples and a wrap cannot land exactly on its start.
    const auto halfSample = 0.5 / playHead.getSamplesPerQuarterNote();
    int wraps = 0;
    double last = playHead.getPpqPosition();

    for (int block = 0; block < 5000; ++block)
    {
        // Blocks are cut at the loop end. The distance must be at least 1, or the play head would
        // stop moving there.
        const auto n = (int) std::min<juce::int64> (512, playHead.samplesUntilLoopEnd());
        ASSERT_GE (n, 1);
        playHead.advance (n);

        const auto ppq = playHead.getPpqPosition();
        EXPECT_LT (ppq, 3.25 - halfSample);

        if (ppq < last)
        {
            ++wraps;
            // A smaller position than before means a wrap, which may land at most one sample away
            // from the loop start.
            EXPECT_NEAR (ppq, 1.0, halfSample * 2.0);
        }

        last = ppq;
    }

    // A pass takes 88 blocks, the last one shortened, so about 55 wraps are expected; the limit
    // only makes sure that the check above ran many times.
    EXPECT_GT (wraps, 20);
}

TEST (HostTransport, ChangeOnlyReportingLikeAnLv2Host)
{
    TransportPlayHead playHead (48000.0);
    playHead.setReporting (Reporting::onChangeOnly);
    playHead.setLoop (true, 0.0, 4.0);
    playHead.setPlaying (true);

    // The first block reports, with only the fields an LV2 host's position carries.
    auto info = positionOf (playHead);
    EXPECT_TRUE (info.getIsPlaying());
    EXPECT_DOUBLE_EQ (*info.getPpqPosition(), 0.0);
    EXPECT_DOUBLE_EQ (*info.getBpm(), 120.0);
    EXPECT_TRUE (info.getTimeInSamples().hasValue());
    EXPECT_FALSE (info.getPpqPositionOfLastBarStart().hasValue());
    EXPECT_FALSE (info.getLoopPoints().hasValue());

    playHead.advance (512);
    EXPECT_FALSE (playHead.getPosition().hasValue());
    playHead.advance (512);
    EXPECT_FALSE (playHead.getPosition().hasValue());

    struct Step { const char* what; std::function<void()> change; bool reports; };
    // The steps build on each other: "same tempo" needs the 90 bpm set before it, and "loop wrap"
    // needs the transport started again, since a stopped one gives a distance too large for an
    // int.
    const std::vector<Step> steps {
        { "tempo change",        [&] { playHead.setTempo (90.0); },         true },
        { "same tempo",          [&] { playHead.setTempo (90.0); },         false },
        { "time signature",      [&] { playHead.setTimeSignature (3, 4); }, true },
        { "relocation",          [&] { playHead.setPositionPpq (2.0); },    true },
        { "stop",                [&] { playHead.setPlaying (false); },      true },
        { "stop again",          [&] { playHead.setPlaying (false); },      false },
        { "start",               [&] { playHead.setPlaying (true); },       true },
        { "loop wrap",           [&] { playHead.advance ((int) playHead.samplesUntilLoopEnd()); }, true },
        { "nothing",             [] {},                                     false },
    };

    for (const auto& step : steps)
    {
        step.change();
        EXPECT_EQ (playHead.getPosition().hasValue(), step.reports) << step.what;
        // Moves on as a host does after each block, so a step that expects no report is tested
        // with the position changing.
        playHead.advance (64);
    }

    // Without the quarter-note position, as when the host sends only the beat in the bar.
    playHead.setReportsPpqPosition (false);
    // The relocation makes a report due; without a change, this mode would give no position to
    // look at.
    playHead.setPositionPpq (1.0);
    info = positionOf (playHead);
    EXPECT_FALSE (info.getPpqPosition().hasValue());
    EXPECT_EQ (*info.getTimeInSamples(), 32000);   // 90 bpm: 32000 samples per quarter note
}
