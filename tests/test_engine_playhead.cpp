/*
 * Checks that PlayHeadAdapter gives a usable position for every block once a host has reported
 * one, even if the host then stays silent. Most tests drive a simulated transport, take its true
 * position, ask the adapter for the same block and only then advance the transport; swapping those
 * steps would compare different blocks. The remaining tests script single reports to cover
 * missing, continued and invalid positions.
 */
#include <gtest/gtest.h>

#include "engine/PlayHeadAdapter.h"
#include "host/TransportPlayHead.h"
#include "support/EngineRig.h"

#include <cmath>
#include <limits>

namespace
{
using PositionInfo = juce::AudioPlayHead::PositionInfo;

constexpr double sampleRate = 48000.0;
// A block lasts 10 ms, which is 0.02 quarter notes at 120 BPM and 0.015 at 90.
constexpr int blockSize = 480;
} // namespace

TEST (EnginePlayHeadAdapter, FollowsAHostThatReportsOnlyOnChange)
{
    TransportPlayHead transport (sampleRate);
    transport.setReporting (TransportPlayHead::Reporting::onChangeOnly);
    transport.setTempo (120.0);

    PlayHeadAdapter adapter;
    adapter.prepare (sampleRate);

    // Stopped at first (the first block reports), then started at 2.0.
    auto pos = adapter.nextBlock (&transport, blockSize);
    ASSERT_TRUE (pos.hasValue());
    EXPECT_FALSE (pos->getIsPlaying());
    transport.advance (blockSize);

    transport.setPositionPpq (2.0);
    transport.setPlaying (true);

    int silentBlocks = 0;

    for (int block = 0; block < 200; ++block)
    {
        if (! transport.hasPendingReport())
            ++silentBlocks;

        // Read before nextBlock and advance, so it is the position at the start of this block,
        // which is what the adapter must return.
        const double expected = transport.getPpqPosition();
        pos = adapter.nextBlock (&transport, blockSize);
        ASSERT_TRUE (pos.hasValue());
        EXPECT_TRUE (pos->getIsPlaying()) << "block " << block;
        EXPECT_NEAR (*pos->getPpqPosition(), expected, 1.0e-9) << "block " << block;
        EXPECT_EQ (*pos->getBpm(), transport.getTempo());
        transport.advance (blockSize);

        if (block == 100)
            transport.setTempo (90.0);   // reported once, then silence again at the new tempo
    }

    // Guards the test itself: if the transport reported in every block, the loop above would pass
    // without the adapter ever having to work out a position.
    EXPECT_GT (silentBlocks, 190);

    // A reported stop stops, and silent blocks after it stay stopped in place.
    transport.setPlaying (false);
    pos = adapter.nextBlock (&transport, blockSize);
    ASSERT_TRUE (pos.hasValue());
    EXPECT_FALSE (pos->getIsPlaying());
    const double stoppedAt = *pos->getPpqPosition();
    transport.advance (blockSize);

    for (int block = 0; block < 5; ++block)
    {
        pos = adapter.nextBlock (&transport, blockSize);
        ASSERT_TRUE (pos.hasValue());
        EXPECT_FALSE (pos->getIsPlaying());
        // Exact equality is intended, because a stopped position must not be advanced at all.
        EXPECT_EQ (*pos->getPpqPosition(), stoppedAt);
        transport.advance (blockSize);
    }
}

TEST (EnginePlayHeadAdapter, DerivesAMissingQuarterNotePositionFromTheSamplePosition)
{
    TransportPlayHead transport (sampleRate);
    transport.setReporting (TransportPlayHead::Reporting::onChangeOnly);
    transport.setReportsPpqPosition (false);
    transport.setTempo (150.0);
    // At 150 BPM a quarter note is 19200 samples, so 8.0 is sample 153600 and each block adds
    // 0.025. Positions stay on whole samples; being one sample off would already be about 5e-5,
    // far above the tolerance.
    transport.setPositionPpq (8.0);
    transport.setPlaying (true);

    PlayHeadAdapter adapter;
    adapter.prepare (sampleRate);

    for (int block = 0; block < 20; ++block)
    {
        const double expected = transport.getPpqPosition();
        const auto pos = adapter.nextBlock (&transport, blockSize);
        ASSERT_TRUE (pos.hasValue());
        ASSERT_TRUE (pos->getPpqPosition().hasValue());
        EXPECT_NEAR (*pos->getPpqPosition(), expected, 1.0e-6);
        transport.advance (blockSize);
    }
}

TEST (EnginePlayHeadAdapter, PassesAnEveryBlockHostThroughUnchanged)
{
    TransportPlayHead transport (sampleRate);
    transport.setTempo (133.0);
    // Playback covers 24000 samples, about 1.1 quarter notes from 5.0, so it stays inside the loop
    // and never wraps.
    transport.setLoop (true, 4.0, 8.0);
    transport.setPositionPpq (5.0);
    transport.setPlaying (true);

    PlayHeadAdapter adapter;
    adapter.prepare (sampleRate);

    for (int block = 0; block < 50; ++block)
    {
        const auto full = transport.getFullPosition();
        const auto pos = adapter.nextBlock (&transport, blockSize);
        ASSERT_TRUE (pos.hasValue());
        // Values from a reporting host must come through untouched, so these are compared exactly
        // and not within a tolerance.
        EXPECT_EQ (*pos->getPpqPosition(), *full.getPpqPosition());
        EXPECT_EQ (*pos->getBpm(), *full.getBpm());
        EXPECT_EQ (*pos->getTimeInSamples(), *full.getTimeInSamples());
        EXPECT_EQ (*pos->getPpqPositionOfLastBarStart(), *full.getPpqPositionOfLastBarStart());
        EXPECT_TRUE (pos->getIsLooping());
        EXPECT_EQ (pos->getLoopPoints()->ppqStart, 4.0);
        EXPECT_EQ (pos->getLoopPoints()->ppqEnd, 8.0);
        transport.advance (blockSize);
    }
}

TEST (EnginePlayHeadAdapter, NothingReportedMeansNoPosition)
{
    PlayHeadAdapter adapter;
    adapter.prepare (sampleRate);
    EXPECT_FALSE (adapter.nextBlock (nullptr, blockSize).hasValue());

    ScriptedPlayHead silent;
    EXPECT_FALSE (adapter.nextBlock (&silent, blockSize).hasValue());
    // Continuing a block needs an earlier report as well; without one there is nothing to advance
    // from.
    EXPECT_FALSE (adapter.continueBlock (blockSize).hasValue());

    // Once something was reported, reset forgets it.
    silent.next = playingAt (1.0, 120.0);
    EXPECT_TRUE (adapter.nextBlock (&silent, blockSize).hasValue());
    adapter.reset();
    // With the host silent again, a position here could only come from the report that reset must
    // have dropped.
    silent.next = juce::nullopt;
    EXPECT_FALSE (adapter.nextBlock (&silent, blockSize).hasValue());
}

TEST (EnginePlayHeadAdapter, ContinuesPiecesOfOneBlockAndRejectsNonsense)
{
    PlayHeadAdapter adapter;
    adapter.prepare (sampleRate);
    ScriptedPlayHead host;

    // Pieces of one long block continue from the report at its start.
    host.next = playingAt (4.0, 120.0);
    EXPECT_EQ (*adapter.nextBlock (&host, 24000)->getPpqPosition(), 4.0);
    // At 120 BPM, 24000 samples are one quarter note. Each call returns the start of its own
    // piece, advanced by the length of the piece before, so the 100 passed next does not affect
    // the 6.0 it returns.
    EXPECT_NEAR (*adapter.continueBlock (24000)->getPpqPosition(), 5.0, 1.0e-12);
    EXPECT_NEAR (*adapter.continueBlock (100)->getPpqPosition(), 6.0, 1.0e-12);

    // A tempo that is not a number above 0 is dropped; the last good one advances silent blocks.
    auto bad = playingAt (10.0, std::numeric_limits<double>::quiet_NaN());
    host.next = bad;
    auto pos = adapter.nextBlock (&host, 48000);
    EXPECT_FALSE (pos->getBpm().hasValue());
    host.next = juce::nullopt;
    // The 48000 samples of the block before last one second, or two quarter notes at the
    // remembered 120 BPM, which takes 10.0 to 12.0.
    EXPECT_NEAR (*adapter.nextBlock (&host, 48000)->getPpqPosition(), 12.0, 1.0e-12);

    bad = playingAt (std::numeric_limits<double>::infinity(), -5.0);
    host.next = bad;
    pos = adapter.nextBlock (&host, 100);
    ASSERT_TRUE (pos->getPpqPosition().hasValue());
    // An infinite position must be replaced by some finite one; the test leaves open which. The
    // negative tempo is dropped like the one that was not a number.
    EXPECT_TRUE (std::isfinite (*pos->getPpqPosition()));
    EXPECT_FALSE (pos->getBpm().hasValue());
}
