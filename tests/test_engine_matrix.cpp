/*
 * Checks the controller and pitch bend events that ModMatrixOutput writes into a MidiBuffer, and
 * the OrderedMidiAppender that merges such events with ones already there. MatrixFixture turns
 * plain routing values into slot parameters, and each run passes the slots, both value rows and
 * the modulation buffer through process for one block. The output object lives as long as its
 * fixture, so what one run leaves behind affects the next and the order of runs inside a test
 * matters. Most expected values are computed with the scaling and clamping the output must follow.
 */
#include <gtest/gtest.h>

#include "engine/ModAssignState.h"
#include "engine/ModMatrixOutput.h"
#include "support/EngineRig.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Eight slots, two rows' outputs and a control buffer, as the engine hands them over.
struct MatrixFixture : EngineParts
{
    // depth is the slot's own -1..1 depth.
    void route (int slot, int source, int targetType, int target, float depth, float srcMin = 0.0f, float srcRange = 1.0f)
    {
        auto& s = *slots[(size_t) slot];
        s.setSlotParameter (ModAssignState::positionSource, (float) source);
        s.setSlotParameter (ModAssignState::positionSourceMin, srcMin);
        s.setSlotParameter (ModAssignState::positionSourceRange, srcRange);
        s.setSlotParameter (ModAssignState::positionTargetType, (float) targetType);

        // The controller parameter is stored one above the controller number, so controller 20 is
        // written as 21 and controller 0 as 1. The parameter of the other target type keeps its
        // earlier value.
        if (targetType == ModAssignState::targetMidi)
            s.setSlotParameter (ModAssignState::positionMidiTarget, (float) target);
        else if (targetType == ModAssignState::targetCc)
            s.setSlotParameter (ModAssignState::positionCcTarget, (float) (target + 1));

        // The parameter runs 0..1 with no depth in the middle: -1 becomes 0, 0 becomes 0.5 and
        // 0.25 becomes 0.625.
        s.setSlotParameter (ModAssignState::positionDepth, depth * 0.5f + 0.5f);
    }

    // Clears the buffer first so the result holds this block's events alone. The output member is
    // not reset, so a second call continues from the state the first one left.
    std::vector<MidiEvent> run (int numSamples, bool playing = true, int channel = 1)
    {
        out.clear();
        output.process (out, slotPointers.data(), out2, out3, modBuffer, playing, channel, numSamples);
        return eventsOf (out);
    }

    juce::MidiBuffer out;
    ModMatrixOutput output;
};

// Scaling by 127.99 gives the 128 values nearly equal shares of 0..1 while 1.0 still floors to
// 127; 0.5 gives 63 and 0.25 gives 31.
int ccValue (float amount) { return juce::jlimit (0, 127, (int) std::floor (amount * 127.99f)); }
} // namespace

TEST (EngineMatrixOutput, TicksFallEvery132SamplesAcrossBlocks)
{
    MatrixFixture f;
    f.fillUnit (0, 0.5f);
    f.route (0, ModAssignState::sourceMod1, ModAssignState::targetCc, 20, 1.0f);

    std::vector<int> ticks;
    int blockStart = 0;

    // The sizes include a single sample and one below, at and one above the period. Some blocks
    // hold no tick at all, so the count has to carry over several calls.
    for (int size : { 100, 50, 300, 7, 1, 131, 132, 133, 512, 64 })
    {
        f.out.clear();
        f.output.process (f.out, f.slotPointers.data(), f.out2, f.out3, f.modBuffer, true, 1, size);

        for (const auto& e : eventsOf (f.out, blockStart))
            ticks.push_back ((int) e.sample);

        blockStart += size;
    }

    ASSERT_FALSE (ticks.empty());

    for (size_t i = 0; i < ticks.size(); ++i)
        EXPECT_EQ (ticks[i], (int) i * 132);

    // The sizes add up to 1430 samples, so the last tick falls at 1320 and the formula gives 11.
    // The loop above would not notice ticks missing at the end.
    EXPECT_EQ ((int) ticks.size(), (blockStart - 1) / 132 + 1);
}

TEST (EngineMatrixOutput, SumsAreClampedAfterEachSlotInSlotOrder)
{
    struct Case { float depthA, depthB, x; };

    // The second case shows the clamp order: -0.5 is clamped to 0 before 0.8 is added, giving 102,
    // whereas clamping only the final sum would leave 0.3 and give 38.
    for (const auto c : { Case { 0.7f, 0.6f, 1.0f }, Case { -0.5f, 0.8f, 1.0f }, Case { 0.8f, -0.5f, 1.0f },
                          Case { 0.3f, 0.2f, 0.5f } })
    {
        MatrixFixture f;
        f.fillUnit (1, c.x);
        f.route (2, ModAssignState::sourceMod2, ModAssignState::targetCc, 11, c.depthA);
        f.route (5, ModAssignState::sourceMod2, ModAssignState::targetCc, 11, c.depthB);

        // The depth is read back from the slot because the trip through the 0..1 parameter can
        // round it, and the floor in ccValue could then land on a neighbouring value.
        float a = juce::jlimit (0.0f, 1.0f, c.x * f.slots[2]->depth.load());
        a = juce::jlimit (0.0f, 1.0f, a + c.x * f.slots[5]->depth.load());

        const auto events = f.run (1);
        ASSERT_EQ (events.size(), 1u);
        EXPECT_EQ (events[0].status, 0xb0);
        EXPECT_EQ (events[0].data1, 11);
        EXPECT_EQ (events[0].data2, ccValue (a)) << c.depthA << " " << c.depthB;
    }

    // The mod wheel adds the same way; source minimum and range shape the value.
    MatrixFixture f;
    f.fillUnit (0, 0.5f);
    f.route (0, ModAssignState::sourceMod1, ModAssignState::targetMidi, ModAssignState::midiModWheel, 1.0f, 0.2f, 0.5f);
    // The source 0.5 is scaled by the span above the minimum and by the range, then lifted by the
    // minimum: 0.8 * 0.5 * 0.5 + 0.2 = 0.4, sent as 51.
    const float expected = ((1.0f - 0.2f) * 0.5f * 0.5f + 0.2f) * 1.0f;
    const auto events = f.run (1);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].data1, 1);
    EXPECT_EQ (events[0].data2, ccValue (expected));
}

TEST (EngineMatrixOutput, ControllersGoOutHighestFirstOncePerNumber)
{
    MatrixFixture f;
    f.fillUnit (0, 1.0f);
    f.route (0, ModAssignState::sourceMod1, ModAssignState::targetCc, 10, 0.5f);
    f.route (1, ModAssignState::sourceMod1, ModAssignState::targetCc, 74, 0.5f);
    f.route (2, ModAssignState::sourceMod1, ModAssignState::targetCc, 7, 0.5f);
    f.route (3, ModAssignState::sourceMod1, ModAssignState::targetCc, 74, 0.25f);
    f.route (4, ModAssignState::sourceMod1, ModAssignState::targetCc, 0, 1.0f);
    f.route (5, ModAssignState::sourceMod1, ModAssignState::targetCc, 127, 1.0f);

    // From a fresh start, 133 samples are the shortest block with two ticks, at 0 and 132. Six
    // slots drive five different controllers, hence ten events.
    const auto events = f.run (133);
    ASSERT_EQ (events.size(), 10u);

    const int order[] { 127, 74, 10, 7, 0 };

    for (int tick = 0; tick < 2; ++tick)
        for (int i = 0; i < 5; ++i)
        {
            const auto& e = events[(size_t) (tick * 5 + i)];
            EXPECT_EQ (e.sample, tick * 132);
            EXPECT_EQ (e.data1, order[i]);
        }

    // Slots 1 and 3 share controller 74, so its single event carries 0.5 + 0.25, which gives 95.
    EXPECT_EQ (events[1].data2, ccValue (0.75f));
}

TEST (EngineMatrixOutput, PitchBendBytes)
{
    struct Case { float depth; int expected; };

    // The floor rounds downwards for negative bends too, so -1 gives -8192 and ends at 0, while 1
    // gives 8191 and ends at 16383. A depth of 0.5 ends at 12287.
    for (const auto c : { Case { -1.0f, 0 }, Case { 1.0f, 16383 }, Case { 0.5f, (int) std::floor (0.5f * 8191.99f) + 8192 },
                          Case { -0.25f, (int) std::floor (-0.25f * 8191.99f) + 8192 } })
    {
        MatrixFixture f;
        f.fillUnit (0, 1.0f);
        f.route (6, ModAssignState::sourceMod1, ModAssignState::targetMidi, ModAssignState::midiPitchBend, c.depth);

        const auto events = f.run (1, true, 3);
        ASSERT_EQ (events.size(), 1u);
        // Channel 3 appears as 2 in the low status bits. The 14-bit value goes out with its low
        // seven bits first, so 12287 is sent as 127 and then 95.
        EXPECT_EQ (events[0].status, 0xe2);
        EXPECT_EQ (events[0].data1, c.expected & 0x7f);
        EXPECT_EQ (events[0].data2, c.expected >> 7);
    }

    // Two bends clamp to -1..1 after each addition.
    MatrixFixture f;
    f.fillUnit (0, 1.0f);
    f.route (0, ModAssignState::sourceMod1, ModAssignState::targetMidi, ModAssignState::midiPitchBend, 1.0f);
    f.route (1, ModAssignState::sourceMod1, ModAssignState::targetMidi, ModAssignState::midiPitchBend, -0.5f);
    const int expected = (int) std::floor (0.5f * 8191.99f) + 8192;
    const auto events = f.run (1);
    EXPECT_EQ (events[0].data1 | (events[0].data2 << 7), expected);
}

TEST (EngineMatrixOutput, ValueRowSourcesUseThePreviousValueUpToTheChange)
{
    MatrixFixture f;
    // As the checks below read it, this row holds 0.75 from sample 200 on and 0.25 before that.
    // The -1 in out3 marks no change, so 0.5 already applies at tick 0.
    f.out2 = { 0, 0.75f, 200, 0.25f };
    f.out3 = { 0, 0.5f, -1, 0.0f };
    f.route (0, ModAssignState::sourceSeq2, ModAssignState::targetCc, 1, 1.0f);
    f.route (1, ModAssignState::sourceSeq3, ModAssignState::targetCc, 2, 1.0f);

    const auto events = f.run (300);
    ASSERT_EQ (events.size(), 6u);   // ticks 0, 132, 264; controllers 2 then 1

    EXPECT_EQ (events[0].data1, 2);
    EXPECT_EQ (events[0].data2, ccValue (0.5f));
    EXPECT_EQ (events[1].data2, ccValue (0.25f));   // tick 0
    EXPECT_EQ (events[3].data2, ccValue (0.25f));   // tick 132
    EXPECT_EQ (events[5].sample, 264);
    EXPECT_EQ (events[5].data2, ccValue (0.75f));   // after the change
}

TEST (EngineMatrixOutput, OnlyActiveSlotsCountAndUnknownSourcesGiveNothing)
{
    MatrixFixture f;
    f.fillUnit (0, 1.0f);

    // MIDI destinations 3 and 4 and an unconfigured slot send nothing.
    f.route (0, ModAssignState::sourceMod1, ModAssignState::targetMidi, 3, 1.0f);
    f.route (1, ModAssignState::sourceMod1, ModAssignState::targetMidi, 4, 1.0f);
    EXPECT_TRUE (f.run (512).empty());

    // A slot set to the mod wheel but driving a controller does not add to the wheel.
    f.route (2, ModAssignState::sourceMod1, ModAssignState::targetMidi, ModAssignState::midiModWheel, 0.25f);
    f.slots[3]->setSlotParameter (ModAssignState::positionMidiTarget, 1.0f);
    f.route (3, ModAssignState::sourceMod1, ModAssignState::targetCc, 5, 0.5f);
    // The 512 samples before this are not a multiple of 132, yet events are expected in a
    // one-sample block. The tick phase must therefore not run on through blocks with nothing to
    // send.
    auto events = f.run (1);
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].data1, 1);
    // Adding slot 3 to the wheel would give 0.75 and send 95 instead of 31.
    EXPECT_EQ (events[0].data2, ccValue (0.25f));

    // A source code outside 1..4 contributes 0, not its minimum times depth.
    MatrixFixture g;
    g.route (0, ModAssignState::sourceMod1, ModAssignState::targetCc, 9, 1.0f, 0.5f);
    // This must follow route, which writes the source itself. With the minimum still at 0.5, a
    // source merely read as 0 would send 63.
    g.slots[0]->source.store (7);
    events = g.run (1);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].data2, 0);

    // A value that is not a number never reaches a MIDI byte.
    MatrixFixture h;
    // The expected result is the centre, 8192, so the bend stays neutral.
    h.fillUnit (0, std::numeric_limits<float>::quiet_NaN());
    h.route (0, ModAssignState::sourceMod1, ModAssignState::targetMidi, ModAssignState::midiPitchBend, 1.0f);
    events = h.run (1);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].data1 | (events[0].data2 << 7), 8192);
}

TEST (EngineMatrixOutput, ResetsOnceAtTheLastSampleWhenAnOutputStops)
{
    MatrixFixture f;
    f.fillUnit (0, 1.0f);
    f.route (0, ModAssignState::sourceMod1, ModAssignState::targetMidi, ModAssignState::midiModWheel, 1.0f);
    f.route (1, ModAssignState::sourceMod1, ModAssignState::targetMidi, ModAssignState::midiPitchBend, 1.0f);

    // This run leaves both outputs active, which is what gives the stopped block something to
    // reset.
    EXPECT_EQ (f.run (64, true, 2).size(), 2u);

    // Stopped: no ticks, one reset of each at the last sample.
    auto events = f.run (64, false, 2);
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].sample, 63);
    EXPECT_EQ (events[0].status, 0xb1);
    EXPECT_EQ (events[0].data1, 1);
    EXPECT_EQ (events[0].data2, 0);
    EXPECT_EQ (events[1].sample, 63);
    EXPECT_EQ (events[1].status, 0xe1);
    EXPECT_EQ (events[1].data1, 0);
    // A bend resets to its centre, 64 << 7 = 8192; two zero bytes would be the lowest bend.
    EXPECT_EQ (events[1].data2, 64);
    EXPECT_TRUE (f.run (64, false, 2).empty());

    // Playing again, then the wheel's slot turns inactive: only the wheel resets.
    EXPECT_FALSE (f.run (200, true, 2).empty());
    // A parameter of 0.5 is a depth of 0, which makes the slot inactive.
    f.slots[0]->setSlotParameter (ModAssignState::positionDepth, 0.5f);
    events = f.run (100, true, 2);
    ASSERT_FALSE (events.empty());
    EXPECT_EQ (events.back().sample, 99);
    EXPECT_EQ (events.back().status, 0xb1);
    EXPECT_EQ (events.back().data2, 0);
    EXPECT_EQ (std::count_if (events.begin(), events.end(), [] (const MidiEvent& e) { return e.status == 0xb1; }), 1);
    // A block of 100 samples holds at most one tick, so a second bend event could only be an
    // unwanted reset.
    EXPECT_EQ (std::count_if (events.begin(), events.end(), [] (const MidiEvent& e) { return e.status == 0xe1; }), 1);
}

TEST (EngineMatrixOutput, ChannelBitsAreLimited)
{
    // The channel is limited to 1..16 before one is subtracted. Without the limit, a channel such
    // as 40 would spill into the bits that hold the message kind.
    for (const auto& [channel, bits] : { std::pair { 0, 0 }, std::pair { -3, 0 }, std::pair { 1, 0 }, std::pair { 16, 15 }, std::pair { 40, 15 } })
    {
        MatrixFixture f;
        f.route (0, ModAssignState::sourceMod1, ModAssignState::targetCc, 3, 1.0f);
        const auto events = f.run (1, true, channel);
        ASSERT_EQ (events.size(), 1u);
        EXPECT_EQ (events[0].status, 0xb0 | bits);
    }
}

// The controller stream is gathered and merged with the buffer in one pass; the
// result must be the buffer addEvent would build, also when notes of the rows
// are already in it at later samples.
TEST (EngineMatrixOutput, MergedWritesBuildTheBufferAddEventBuilds)
{
    struct Event { int kind, data1, data2, time; };
    // Samples 0, 200 and 511 also occur in the added lists, which tests the order at equal times:
    // addEvent places a new event after those already at that sample.
    const std::vector<Event> existing { { 0x90, 60, 100, 0 }, { 0x80, 60, 0, 200 }, { 0x90, 62, 90, 200 }, { 0x80, 62, 0, 511 } };
    const std::vector<Event> ordered { { 0xb0, 1, 5, 0 }, { 0xb0, 7, 6, 132 }, { 0xb0, 7, 7, 200 }, { 0xe0, 0, 64, 264 },
                                       { 0xb0, 1, 8, 396 }, { 0xb0, 1, 9, 511 }, { 0xb0, 2, 10, 511 }, { 0xb0, 3, 11, 600 } };
    // More than it gathers at once, with steps back in time (a new run, or the
    // all-notes-off at sample 0 after later events).
    std::vector<Event> manyWithStepsBack;
    // Times climb to 598, start again from 0 and climb to 597, then stay at 0 for the last 200
    // events. The modulo keeps both data bytes within seven bits.
    for (int i = 0; i < 700; ++i)
        manyWithStepsBack.push_back ({ 0xb0, i % 120, i % 128, i < 300 ? i * 2 : (i < 500 ? (i - 300) * 3 : 0) });

    const std::vector<const std::vector<Event>*> lists { &ordered, &manyWithStepsBack };

    for (const auto* added : lists)
    {
        for (const bool withNotes : { false, true })
        {
            juce::MidiBuffer expected, actual;

            if (withNotes)
                for (auto* buffer : { &expected, &actual })
                    for (const auto& e : existing)
                        buffer->addEvent (juce::MidiMessage (e.kind | 2, e.data1, e.data2), e.time);   // channel 3

            {
                // No call finishes the merge explicitly, so the appender must be destroyed at the
                // end of this scope before actual is compared.
                OrderedMidiAppender appender (actual);

                for (const auto& e : *added)
                {
                    expected.addEvent (juce::MidiMessage (e.kind | 2, e.data1, e.data2), e.time);
                    appender.addChannelMessage (e.kind, 3, e.data1, e.data2, e.time);
                }
            }

            ASSERT_EQ (actual.data.size(), expected.data.size());
            // Comparing the raw bytes covers times, message sizes and order at once.
            EXPECT_TRUE (std::equal (actual.data.begin(), actual.data.end(), expected.data.begin()))
                << "with notes " << withNotes << ", " << added->size() << " added";
            EXPECT_EQ (actual.getNumEvents(), (int) (added->size() + (withNotes ? existing.size() : 0)));
        }
    }
}
