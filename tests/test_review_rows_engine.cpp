// The rows as the engine main plays them: note times to the sample, lengths,
// pitches and velocities for a host that reports its position every block.
// Every expected number below was worked out by hand or with a separate model
// from the rules of the step clock (phase advanced before each sample, a step
// begins at the first sample whose phase x 15.999999 reaches it, the cycle
// lasts a millionth longer than 16 steps), not read back from this code.

#include <gtest/gtest.h>

#include "engine/QelTrivexv2_Engine_Main.h"
#include "engine/QelTrivexv2_SEQ1_Engine.h"
#include "engine/SharedScaleState.h"
#include "host/TransportPlayHead.h"

#include <set>
#include <tuple>
#include <vector>

namespace
{
struct Ev
{
    juce::int64 sample;
    int status, data1, data2;

    bool isNoteOn() const noexcept  { return (status & 0xf0) == 0x90 && data2 > 0; }
    bool isNoteOff() const noexcept { return (status & 0xf0) == 0x80 || ((status & 0xf0) == 0x90 && data2 == 0); }
};

// The engine main with a transport that advances block by block and ends a
// block at the loop end, as the command-line host does.
struct ReviewEngine
{
    ReviewEngine (double rate, double bpm, int block = 512)
        : sampleRate (rate), blockSize (block), transport (rate)
    {
        engine.prepareToPlay (rate, block);
        engine.setPlayHead (&transport);
        transport.setTempo (bpm);
        transport.setPlaying (true);
    }

    void set (const juce::String& id, float value) { engine.engineParameterChanged (id, value); }

    void setSteps (const juce::String& family, std::initializer_list<float> values)
    {
        int step = 1;
        for (auto v : values)
            set (family + juce::String (step++), v);
    }

    // One block of n samples with optional incoming MIDI (offsets in the block).
    void block (int n, const juce::MidiBuffer& in = {})
    {
        juce::MidiBuffer out;
        engine.processEngineBlock (in, out, keyboard, display1, display2, n);

        for (const auto meta : out)
        {
            EXPECT_GE (meta.samplePosition, 0);
            EXPECT_LT (meta.samplePosition, n);
            events.push_back ({ position + meta.samplePosition, meta.data[0], meta.data[1], meta.data[2] });
        }

        transport.advance (n);
        position += n;
    }

    void render (juce::int64 samples)
    {
        while (samples > 0)
        {
            auto n = juce::jmin ((juce::int64) blockSize, samples, (juce::int64) transport.samplesUntilLoopEnd());
            block ((int) n);
            samples -= n;
        }
    }

    std::vector<Ev> noteOns() const
    {
        std::vector<Ev> result;
        for (auto& e : events)
            if (e.isNoteOn())
                result.push_back (e);
        return result;
    }

    std::vector<juce::int64> noteOnTimes (size_t count) const
    {
        std::vector<juce::int64> times;
        for (auto& e : noteOns())
            if (times.size() < count)
                times.push_back (e.sample);
        return times;
    }

    // Note-ons and note-offs as (sample, on, note), in output order.
    std::vector<std::tuple<juce::int64, bool, int>> notes() const
    {
        std::vector<std::tuple<juce::int64, bool, int>> result;
        for (auto& e : events)
            if (e.isNoteOn() || e.isNoteOff())
                result.emplace_back (e.sample, e.isNoteOn(), e.data1);
        return result;
    }

    double sampleRate;
    int blockSize;
    std::shared_ptr<SharedScaleState> scale = std::make_shared<SharedScaleState>();
    QelTrivexv2_Engine_Main engine { scale };
    TransportPlayHead transport;
    juce::MidiKeyboardState keyboard;
    ModUnitDisplay display1, display2;
    juce::int64 position = 0;
    std::vector<Ev> events;
};

using Notes = std::vector<std::tuple<juce::int64, bool, int>>;
} // namespace

//==============================================================================
TEST (ReviewRows, NoteTimesForSpeedsTemposAndSampleRates)
{
    struct Case { double bpm, rate; int speed; juce::int64 samples; std::vector<juce::int64> ons; juce::int64 firstOff; };

    const Case cases[] = {
        // The default step: a sixteenth of 5512.5 samples, note-off after trunc (5512.5 x 0.5).
        { 120.0, 44100.0, 3, 30000, { 0, 5512, 11025, 16537 }, 2756 },
        { 120.0, 44100.0, 0, 12000, { 0, 2756, 5512, 8268 }, 1378 },              // "1/32"
        { 97.3, 48000.0, 1, 30000, { 0, 4933, 9866, 14799 }, 2466 },              // "1/16T"
        { 174.0, 96000.0, 5, 60000, { 0, 12413, 24827, 37241 }, 6206 },           // "1/16D" (factor 0.666667)
        { 61.7, 22050.0, 9, 120000, { 0, 21442, 42884, 64327 }, 10721 },          // "1/4"
        { 120.0, 48000.0, 15, 300000, { 0, 96000, 192000, 288000 }, 48000 },      // "1/1": a step per bar
        { 120.0, 48000.0, 17, 440000, { 0, 144000, 288000, 432000 }, 71999 },     // "1/1D": 24 sixteenths
        { 120.0, 48000.0, 20, 600000, { 0, 288000, 576000 }, 143999 },            // "2/1D": 48 sixteenths
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bpm) + " bpm, " + juce::String (c.rate) + " Hz, speed " + juce::String (c.speed));
        ReviewEngine rig (c.rate, c.bpm);
        rig.set ("seqrow1_seqspd", (float) c.speed);
        rig.render (c.samples);

        EXPECT_EQ (rig.noteOnTimes (c.ons.size()), c.ons);

        const auto ons = rig.noteOns();
        ASSERT_FALSE (ons.empty());
        EXPECT_EQ (ons[0].status, 0x90);
        EXPECT_EQ (ons[0].data1, 48);
        EXPECT_EQ (ons[0].data2, 100);   // round (0.7890625 x 127)

        const auto notes = rig.notes();
        ASSERT_GE (notes.size(), 2u);
        EXPECT_EQ (notes[1], std::make_tuple (c.firstOff, false, 48));
    }
}

TEST (ReviewRows, GateLengthsAndTheTenSampleFloor)
{
    // 120 bpm at 44.1 kHz, blocks of 512. Gate 0 and 0.01 end 10 samples
    // into the block after the note-on; gate 1.0 ends one sample before the
    // next step (trunc (5512.5) = 5512).
    ReviewEngine rig (44100.0, 120.0);
    rig.setSteps ("seqrow1_stp_gate", { 0.0f, 0.25f, 0.5f, 1.0f, 0.01f, 0.999f });
    rig.render (6 * 5513);

    const Notes expected {
        { 0, true, 48 }, { 522, false, 48 },
        { 5512, true, 48 }, { 6890, false, 48 },
        { 11025, true, 48 }, { 13781, false, 48 },
        { 16537, true, 48 }, { 22049, false, 48 },
        { 22050, true, 48 }, { 22538, false, 48 },
        { 27562, true, 48 }, { 33068, false, 48 },
        { 33075, true, 48 },
    };

    EXPECT_EQ (rig.notes(), expected);
}

TEST (ReviewRows, TiesMutesAndFailedProbability)
{
    // Knob range 12 (the row's value at construction): pitch 0.25, 0.5, 0.75
    // give 3, 6, 9 semitones above 48.
    ReviewEngine rig (44100.0, 120.0);
    rig.setSteps ("seqrow1_stp_ptch", { 0.0f, 0.0f, 0.5f, 0.25f, 0.75f, 0.75f, 0.5f, 0.5f, 0.25f, 0.0f });
    rig.setSteps ("seqrow1_stp_tie", { 1, 0, 1, 0, 1, 0, 1, 0, 0, 0 });
    rig.set ("seqrow1_stp_mute6", 1.0f);
    rig.set ("seqrow1_stp_prob8", 0.0f);
    rig.render (10 * 5513);

    const Notes expected {
        { 0, true, 48 },        // tied into step 2, same note: no second note-on,
        { 8268, false, 48 },    // it ends by step 2's own length
        { 11025, true, 54 },    // tied (two steps), overlapped by step 4's note:
        { 16537, true, 51 },    // cut to half the new note's length counted from the next block
        { 18094, false, 54 },
        { 19293, false, 51 },
        { 22050, true, 57 },    // tied, step 6 muted: stretched to two steps from step 6
        { 33075, true, 54 },    // tied; step 8 fails its probability: stretched to two steps from step 8,
        { 38587, false, 57 },
        { 44100, true, 51 },    // then step 9's note cuts it to half its length
        { 45700, false, 54 },
        { 46856, false, 51 },
        { 49612, true, 48 },
        { 52368, false, 48 },
        { 55125, true, 48 },
    };

    EXPECT_EQ (rig.notes(), expected);
}

TEST (ReviewRows, SwingAndClockCurvesBendTheStepTimes)
{
    // 120 bpm at 48 kHz: a straight step is 6000 samples. Swing 2.0 makes the
    // first step of each pair 1.5 steps long (the 128-point map rounds the
    // corner); swing 0.0 makes it 0.6 steps. A curve pulls the steps together
    // at one end of the cycle.
    struct Case { const char* name; std::vector<std::pair<const char*, float>> settings; std::vector<juce::int64> ons; };

    const Case cases[] = {
        { "straight", {}, { 0, 6000, 12000, 18000, 24000, 30000, 36000, 42000 } },
        { "swing 2.0", { { "seq1set_swing", 2.0f } }, { 0, 8891, 12060, 20820, 24113, 32797, 36157, 44805 } },
        { "swing 1.5", { { "seq1set_swing", 1.5f } }, { 0, 7613, 12037, 19647, 24068, 31591, 36091, 43558 } },
        { "swing 0.0", { { "seq1set_swing", 0.0f } }, { 0, 3690, 11905, 15725, 23858, 27749, 35842, 39757 } },
        { "curve 1, one point low left",
          { { "seqrow1_clkcurv", 1 }, { "curve1_x1", 0.1f }, { "curve1_y1", 0.1f } },
          { 0, 2586, 5498, 8752, 12370, 16375, 20791, 25647 } },
        { "curve 4, one point high right",
          { { "seqrow1_clkcurv", 4 }, { "curve4_x1", 0.9f }, { "curve4_y1", 0.9f } },
          { 0, 10894, 20836, 29922, 38236, 45848, 52816, 59194 } },
        { "curve 8 at the parameter ends",
          { { "seqrow1_clkcurv", 8 }, { "curve8_x1", 0.0f }, { "curve8_y1", 0.0f } },
          { 0, 636, 1673, 3150, 5104, 7578, 10624, 14301 } },
        { "curve 2, two points",
          { { "seqrow1_clkcurv", 2 }, { "curve2_mode", 1 }, { "curve2_x1", 0.2f }, { "curve2_y1", 0.2f },
            { "curve2_x2", 0.8f }, { "curve2_y2", 0.8f } },
          { 0, 5249, 10572, 15988, 21524, 27229, 33196, 39653 } },
        { "curve then swing",
          { { "seqrow1_clkcurv", 1 }, { "curve1_x1", 0.1f }, { "curve1_y1", 0.1f }, { "seq1set_swing", 2.0f } },
          { 0, 3948, 5529, 10406, 12442, 18382, 20913, 28077 } },
        { "selection 9 is no curve",
          { { "seqrow1_clkcurv", 9 }, { "curve1_x1", 0.0f }, { "curve8_x1", 0.0f } },
          { 0, 6000, 12000, 18000, 24000, 30000, 36000, 42000 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ReviewEngine rig (48000.0, 120.0);

        for (auto& [id, value] : c.settings)
            rig.set (id, value);

        rig.render (100000);
        EXPECT_EQ (rig.noteOnTimes (8), c.ons);
    }
}

TEST (ReviewRows, DirectionsOverStartAndSizeWindows)
{
    // The step for clock steps 0, 1, 2 .. of the first two passes.
    struct Case { int direction, start, size; std::vector<int> steps; };

    const Case cases[] = {
        { 0, 12, 7, { 12, 13, 14, 15, 0, 1, 2, 3, 12, 13, 14, 15, 0, 1, 2, 3, 12, 13, 14, 15 } },
        { 0, 0, 2, { 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1 } },   // the tick runs on over passes
        { 1, 0, 15, { 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12 } },
        { 1, 14, 3, { 1, 0, 15, 14, 1, 0, 15, 14, 1, 0, 15, 14, 1, 0, 15, 14, 1, 0, 15, 14 } },
        { 2, 0, 3, { 0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2, 1, 0, 1 } },
        { 3, 0, 3, { 0, 1, 2, 3, 3, 2, 1, 0, 0, 1, 2, 3, 3, 2, 1, 0, 0, 1, 2, 3 } },
        { 2, 10, 0, { 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10 } },
        { 3, 7, 0, { 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7 } },
        { 2, 13, 4, { 13, 14, 15, 0, 1, 0, 15, 14, 13, 14, 15, 0, 1, 0, 15, 14, 13, 14, 15, 0 } },
    };

    ReviewEngine rig (48000.0, 120.0);
    auto& row = *rig.engine.seq1;

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("direction " + juce::String (c.direction) + ", start " + juce::String (c.start)
                      + ", size " + juce::String (c.size));
        std::vector<int> steps;

        for (int i = 0; i < (int) c.steps.size(); ++i)
            steps.push_back (row.nextStepIndex (i % 16, c.direction, c.start, c.size + 1, i / 16, row.getStepWrap().data()));

        EXPECT_EQ (steps, c.steps);
    }

    // Random (4) and random walk (5) stay inside the window; the walk moves by one.
    row.setRandomSeed (5);

    for (int direction : { 4, 5 })
    {
        for (auto [start, size] : { std::pair { 12, 7 }, std::pair { 3, 0 }, std::pair { 0, 1 } })
        {
            std::set<int> window;
            for (int j = 0; j <= size; ++j)
                window.insert ((start + j) % 16);

            int last = -1;

            for (int i = 0; i < 200; ++i)
            {
                const int step = row.nextStepIndex (i % 16, direction, start, size + 1, i / 16, row.getStepWrap().data());
                EXPECT_EQ (window.count (step), 1u) << "direction " << direction << " step " << step;

                if (direction == 5 && last >= 0 && size > 0)
                {
                    EXPECT_TRUE ((step - last + 16) % 16 == 1 || (last - step + 16) % 16 == 1);
                }

                last = step;
            }
        }
    }
}

TEST (ReviewRows, HostLoopRestartsTheRowsAtTheLoopStart)
{
    // Loop from quarter note 1 to 3 at 120 bpm, 48 kHz: after the jump back
    // the row restarts on step 5 (index 4) at the first sample of the loop.
    // Pitch i / 15 on step i + 1 with knob range 12.
    ReviewEngine rig (48000.0, 120.0);

    for (int s = 1; s <= 16; ++s)
        rig.set ("seqrow1_stp_ptch" + juce::String (s), (float) (s - 1) / 15.0f);

    rig.transport.setLoop (true, 1.0, 3.0);
    rig.render (4 * 24000 + 30000);

    const std::vector<std::pair<juce::int64, int>> expected {
        { 0, 48 }, { 6000, 48 }, { 12000, 49 }, { 18000, 50 }, { 24000, 51 }, { 30000, 52 }, { 36000, 52 },
        { 42000, 53 }, { 48000, 54 }, { 54000, 55 }, { 60000, 56 }, { 66000, 56 },
        { 72000, 51 }, { 78000, 52 }, { 84000, 52 }, { 90000, 53 }, { 96000, 54 }, { 102000, 55 },
        { 108000, 56 }, { 114000, 56 }, { 120000, 51 },
    };

    std::vector<std::pair<juce::int64, int>> ons;
    for (auto& e : rig.noteOns())
        ons.emplace_back (e.sample, e.data1);

    EXPECT_EQ (ons, expected);
}

TEST (ReviewRows, StopStartTempoChangeAndRelocation)
{
    {
        // Stop after 12 blocks: the sounding note ends on the last sample of
        // the first stopped block, all 128 notes on sample 0 of the second.
        // Playing again resets the rows: the step under the (unmoved) host
        // position begins on the first sample.
        ReviewEngine rig (48000.0, 120.0);

        for (int s = 1; s <= 16; ++s)
            rig.set ("seqrow1_stp_ptch" + juce::String (s), (float) (s - 1) / 15.0f);

        rig.render (12 * 512);
        rig.transport.setPlaying (false);
        rig.render (3 * 512);
        rig.transport.setPlaying (true);
        rig.render (14 * 512);

        Notes notes = rig.notes();
        Notes allOff;
        Notes others;

        for (auto& n : notes)
            (std::get<0> (n) == 6656 && ! std::get<1> (n) ? allOff : others).push_back (n);

        EXPECT_EQ (allOff.size(), 128u);
        const Notes expected {
            { 0, true, 48 }, { 3000, false, 48 }, { 6000, true, 48 }, { 6655, false, 48 },
            { 7680, true, 48 }, { 10680, false, 48 }, { 13536, true, 49 },
        };
        EXPECT_EQ (others, expected);
    }

    {
        // 120 bpm, then 90 bpm from sample 10240 (quarter note 0.42667): step 3
        // begins at quarter note 0.5, 2346 samples of 90 bpm later.
        ReviewEngine rig (48000.0, 120.0);
        rig.render (20 * 512);
        rig.transport.setTempo (90.0);
        rig.render (30 * 512);
        EXPECT_EQ (rig.noteOnTimes (4), (std::vector<juce::int64> { 0, 6000, 12586, 20586 }));
    }

    {
        // A jump back to quarter note 1 starts step 5 on the block's first sample.
        ReviewEngine rig (48000.0, 120.0);

        for (int s = 1; s <= 16; ++s)
            rig.set ("seqrow1_stp_ptch" + juce::String (s), (float) (s - 1) / 15.0f);

        rig.render (30 * 512);
        rig.transport.setPositionPpq (1.0);
        rig.render (21 * 512);

        std::vector<std::pair<juce::int64, int>> ons;
        for (auto& e : rig.noteOns())
            ons.emplace_back (e.sample, e.data1);

        EXPECT_EQ (ons, (std::vector<std::pair<juce::int64, int>> { { 0, 48 }, { 6000, 48 }, { 12000, 49 },
                                                                     { 15360, 51 }, { 21360, 52 } }));
    }
}

TEST (ReviewRows, ScaleFittingAndTransposition)
{
    // The first step's note before fitting is 12 x octave + 24 + global octave
    // shift + the knob semitones; the table gives the note that sounds.
    struct Case
    {
        const char* name;
        int noteBefore;
        std::vector<std::pair<const char*, float>> settings;
        int expected;
    };

    const Case cases[] = {
        { "chromatic", 61, {}, 61 },
        { "major on C", 61, { { "nscale_scale", 1 } }, 60 },
        { "major on C, F sharp", 66, { { "nscale_scale", 1 } }, 65 },
        { "major on D, C sharp is its seventh", 61, { { "nscale_scale", 1 }, { "nscale_root", 2 } }, 61 },
        { "major on D, C", 60, { { "nscale_scale", 1 }, { "nscale_root", 2 } }, 59 },
        { "major on D, root shift", 60, { { "nscale_scale", 1 }, { "nscale_root", 2 }, { "nscale_rootshft", 1 } }, 62 },
        { "major on D, root shift, 61", 61, { { "nscale_scale", 1 }, { "nscale_root", 2 }, { "nscale_rootshft", 1 } }, 62 },
        { "major on D, root shift, 70", 70, { { "nscale_scale", 1 }, { "nscale_root", 2 }, { "nscale_rootshft", 1 } }, 83 },
        { "chromatic, root shift on E flat", 60, { { "nscale_root", 3 }, { "nscale_rootshft", 1 } }, 63 },
        { "Ryukyu moves 62 up", 62, { { "nscale_scale", 20 } }, 64 },
        { "Ryukyu moves 63 up", 63, { { "nscale_scale", 20 } }, 64 },
        { "below the root becomes the root", 3, { { "nscale_root", 5 } }, 5 },
        { "custom, only C", 71, { { "scale_mode", 1 }, { "cscale_b2", 0 }, { "cscale_b3", 0 }, { "cscale_b4", 0 },
                                  { "cscale_b5", 0 }, { "cscale_b6", 0 }, { "cscale_b7", 0 }, { "cscale_b8", 0 },
                                  { "cscale_b9", 0 }, { "cscale_b10", 0 }, { "cscale_b11", 0 }, { "cscale_b12", 0 } }, 60 },
        { "custom C sharp and D sharp, D goes up", 62,
          { { "scale_mode", 1 }, { "cscale_b1", 0 }, { "cscale_b3", 0 }, { "cscale_b5", 0 }, { "cscale_b6", 0 },
            { "cscale_b7", 0 }, { "cscale_b8", 0 }, { "cscale_b9", 0 }, { "cscale_b10", 0 }, { "cscale_b11", 0 },
            { "cscale_b12", 0 } }, 63 },
        { "custom C sharp and D sharp, G sharp wraps to C sharp", 68,
          { { "scale_mode", 1 }, { "cscale_b1", 0 }, { "cscale_b3", 0 }, { "cscale_b5", 0 }, { "cscale_b6", 0 },
            { "cscale_b7", 0 }, { "cscale_b8", 0 }, { "cscale_b9", 0 }, { "cscale_b10", 0 }, { "cscale_b11", 0 },
            { "cscale_b12", 0 } }, 61 },
        { "transpose +1 before a major scale", 61, { { "nscale_scale", 1 }, { "seq1set_transp", 13 } }, 62 },
        { "transpose +1 after a major scale", 61,
          { { "nscale_scale", 1 }, { "seq1set_transp", 13 }, { "seq1set_transp_prepost", 1 } }, 61 },
        { "transpose -12", 61, { { "seq1set_transp", 0 } }, 49 },
        { "global octave up two", 61, { { "seq1set_goct", 4 } }, 85 },
        { "a note above 127 is held at 127", 83,   // 24 + 59 + 48 + 24 = 155
          { { "seq1set_goct", 4 }, { "seq1set_kbrange", 4 }, { "seqrow1_stp_ptch1", 1.0f } }, 127 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ReviewEngine rig (48000.0, 120.0);

        // Global octave 0 (-24) and octave 0 reach the lowest notes, else
        // octave 3 with the global octave at its default (no shift).
        const bool low = c.noteBefore < 24;
        int octave = low ? 0 : juce::jmin (4, (c.noteBefore - 24) / 12);
        const int base = 12 * octave + 24 - (low ? 24 : 0);
        const int knob = c.noteBefore - base;
        ASSERT_TRUE (knob >= 0 && knob < 12) << knob;

        rig.set ("seq1set_kbrange", 0.0f);    // 11.9999 semitones
        rig.set ("seq1set_goct", low ? 0.0f : 2.0f);
        rig.set ("seqrow1_stp_oct1", (float) octave);
        rig.set ("seqrow1_stp_ptch1", ((float) knob + 0.5f) / 11.9999f);

        for (auto& [id, value] : c.settings)
            rig.set (id, value);

        rig.render (512);
        const auto ons = rig.noteOns();
        ASSERT_EQ (ons.size(), 1u);
        EXPECT_EQ (ons[0].data1, c.expected);
    }
}

TEST (ReviewRows, ValueRowTargetsDriveSeq1)
{
    // SEQ2 (or SEQ3) step 1 holds the value; SEQ1 step 1 is the default step
    // (note 48, velocity byte 100, 3000 samples at 120 bpm and 48 kHz).
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
        int note, velocity;      // note -1: no note-on
        juce::int64 length;
    };

    const Case cases[] = {
        { "no target", { { "seq2set_tar_main", 0 }, { "seqrow2_stp_val1", 1.0f } }, 48, 100, 3000 },
        { "octave", { { "seq2set_tar_main", 1 }, { "seqrow2_stp_val1", 0.8f } }, 60, 100, 3000 },   // trunc (0.8 x 4.99) = 3
        { "velocity", { { "seq2set_tar_main", 2 }, { "seqrow2_stp_val1", 0.25f } }, 48, 32, 3000 },
        { "velocity through minimum and range", { { "seq2set_tar_main", 2 }, { "seqrow2_stp_val1", 1.0f },
                                                  { "seq2set_min", 0.25f }, { "seq2set_rng", 0.5f } }, 48, 79, 3000 },   // 0.625
        { "gate", { { "seq2set_tar_main", 3 }, { "seqrow2_stp_val1", 0.25f } }, 48, 100, 1500 },
        // Tied into step 2, which plays the same note: one note, ended by step 2's own length.
        { "slur", { { "seq2set_tar_main", 5 }, { "seqrow2_stp_val1", 0.5f } }, 48, 100, 9000 },
        { "mute", { { "seq2set_tar_main", 6 }, { "seqrow2_stp_val1", 0.5f } }, -1, 0, 0 },
        { "not muted below 0.5", { { "seq2set_tar_main", 6 }, { "seqrow2_stp_val1", 0.49f } }, 48, 100, 3000 },
        { "knob range", { { "seq2set_tar_main", 9 }, { "seqrow2_stp_val1", 0.5f }, { "seqrow1_stp_ptch1", 0.5f } }, 65, 100, 3000 },
        { "SEQ3 alone", { { "seq3set_tar_main", 2 }, { "seqrow3_stp_val1", 0.25f } }, 48, 32, 3000 },
        { "SEQ2 wins over SEQ3", { { "seq2set_tar_main", 2 }, { "seqrow2_stp_val1", 0.25f },
                                   { "seq3set_tar_main", 2 }, { "seqrow3_stp_val1", 1.0f } }, 48, 32, 3000 },
        { "SEQ3 acts where SEQ2 has another target", { { "seq2set_tar_main", 1 }, { "seqrow2_stp_val1", 0.0f },
                                                      { "seq3set_tar_main", 6 }, { "seqrow3_stp_val1", 1.0f } }, -1, 0, 0 },
        { "a row that is off has no target", { { "seq2set_tar_main", 6 }, { "seqrow2_stp_val1", 1.0f },
                                               { "seqrow2_onoff", 0 } }, 48, 100, 3000 },
        { "a step that is off gives no value", { { "seq2set_tar_main", 6 }, { "seqrow2_stp_val1", 1.0f },
                                                 { "seqrow2_stp_onoff1", 0.5f } }, 48, 100, 3000 },
        { "targets 11 and 12 do nothing", { { "seq2set_tar_main", 11 }, { "seqrow2_stp_val1", 1.0f },
                                            { "seq3set_tar_main", 12 }, { "seqrow3_stp_val1", 1.0f } }, 48, 100, 3000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ReviewEngine rig (48000.0, 120.0);

        for (auto& [id, value] : c.settings)
            rig.set (id, value);

        rig.render (5000);
        const auto notes = rig.notes();

        if (c.note < 0)
        {
            EXPECT_TRUE (notes.empty());
            continue;
        }

        const auto ons = rig.noteOns();
        ASSERT_FALSE (ons.empty());
        EXPECT_EQ (ons[0].sample, 0);
        EXPECT_EQ (ons[0].data1, c.note);
        EXPECT_EQ (ons[0].data2, c.velocity);

        if (c.length < 5000)
        {
            ASSERT_GE (notes.size(), 2u);
            EXPECT_EQ (notes[1], std::make_tuple (c.length, false, c.note));
        }
        else
        {
            EXPECT_EQ (notes.size(), 1u);   // still sounding
            rig.render (12000);
            EXPECT_EQ (rig.notes()[1], std::make_tuple (c.length, false, c.note));
        }
    }

    // Size and direction from SEQ3 over a whole cycle (SEQ2 has no target):
    // value 0.5 on every SEQ3 step makes a window of trunc (15.99 x 0.5) + 1 = 8
    // steps; direction value 0.2 gives trunc (1.198) = 1, backward.
    for (auto [target, value, first] : { std::tuple { 10, 0.5f, std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3 } },
                                         std::tuple { 8, 0.2f, std::vector<int> { 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4 } } })
    {
        SCOPED_TRACE ("SEQ3 target " + juce::String (target));
        ReviewEngine rig (48000.0, 120.0);
        rig.set ("seq1set_kbrange", 1.0f);   // 23.9999: step s + 1 plays 48 + s
        for (int s = 1; s <= 16; ++s)
        {
            rig.set ("seqrow1_stp_ptch" + juce::String (s), ((float) s - 0.5f) / 23.9999f);
            rig.set ("seqrow3_stp_val" + juce::String (s), value);
        }
        rig.set ("seq3set_tar_main", (float) target);
        rig.render (12 * 6000 - 100);

        std::vector<int> steps;
        for (auto& e : rig.noteOns())
            steps.push_back (e.data1 - 48);
        EXPECT_EQ (steps, first);
    }
}

TEST (ReviewRows, KeyNotesTransposeAndStepTheRow)
{
    // Step 2 begins at sample 6000, 112 samples into the block at 5888.
    auto keyAt = [] (int note, int sample)
    {
        juce::MidiBuffer in;
        in.addEvent (juce::MidiMessage::noteOn (3, note, (juce::uint8) 100), sample);
        return in;
    };

    struct Case { const char* name; int keySample; bool transposeOn; std::vector<int> notes; };

    const Case cases[] = {
        { "key before the step", 100, true, { 48, 55, 55 } },
        { "key on the step", 112, true, { 48, 55, 55 } },
        { "key after the step is not taken in that block", 150, true, { 48, 48, 48 } },
        { "transpose keys switched off", 100, false, { 48, 48, 48 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ReviewEngine rig (48000.0, 120.0);
        rig.set ("key_transp", c.transposeOn ? 1.0f : 0.0f);
        rig.render (5888);
        rig.block (512, keyAt (79, c.keySample));   // 79 - 72 = +7
        rig.render (12000 - 6400 + 100);

        std::vector<int> notes;
        for (auto& e : rig.noteOns())
            notes.push_back (e.data1);
        EXPECT_EQ (notes, c.notes);
    }

    {
        // A snapshot key takes effect for the whole block it arrives in: step 2
        // at sample 112 already plays snapshot 2 (octave 4 there), though the
        // key comes at sample 300; the engine keeps the index afterwards.
        ReviewEngine rig (48000.0, 120.0);
        rig.set ("key_snapchange", 1.0f);
        for (int s = 1; s <= 16; ++s)
            rig.engine.seq1->setNoteRowParameter (0, 1, "seqrow1_stp_oct" + juce::String (s), 4.0f);

        rig.render (5888);
        rig.block (512, keyAt (37, 300));
        rig.render (6000);

        std::vector<int> notes;
        for (auto& e : rig.noteOns())
            notes.push_back (e.data1);
        EXPECT_EQ (notes, (std::vector<int> { 48, 72, 72 }));
        EXPECT_EQ (rig.engine.keySnapshotIndex.load(), 1);
    }

    {
        // One step per trigger key: each key press plays the next step at the
        // key's sample, whatever the clock does; a key in the block right after
        // a key is not taken (the row re-arms only in a block without the gate).
        ReviewEngine rig (48000.0, 120.0);
        rig.set ("seq1set_kbrange", 1.0f);
        for (int s = 1; s <= 16; ++s)
            rig.set ("seqrow1_stp_ptch" + juce::String (s), ((float) s - 0.5f) / 23.9999f);
        rig.set ("key_seqtrig", 1.0f);
        rig.set ("key_seqtrigmode", 2.0f);

        rig.block (512);
        rig.block (512, keyAt (48, 300));
        rig.block (512);
        rig.block (512, keyAt (48, 7));
        rig.block (512, keyAt (48, 511));
        rig.block (512);
        rig.block (512, keyAt (48, 100));

        std::vector<std::pair<juce::int64, int>> ons;
        for (auto& e : rig.noteOns())
            ons.emplace_back (e.sample, e.data1);
        EXPECT_EQ (ons, (std::vector<std::pair<juce::int64, int>> { { 812, 48 }, { 1543, 49 }, { 3172, 50 } }));
    }
}
