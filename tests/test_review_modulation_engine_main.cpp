#include <gtest/gtest.h>

#include "engine/QelTrivexv2_Engine_Main.h"
#include "engine/SharedScaleState.h"
#include "host/TransportPlayHead.h"

#include <cmath>
#include <vector>

// The modulation units inside the engine main: smoothing of a unit's control
// signal, the matrix's mod-wheel, pitch-bend and controller messages driven by
// a unit across block boundaries, and the step LFO's restart at a transport start.
namespace
{
struct Event
{
    int sample, status, data1, data2;
};

struct ReviewEngine
{
    explicit ReviewEngine (int blockSize = 512)
    {
        engine.prepareToPlay (48000.0, blockSize);
        engine.setPlayHead (&transport);
        transport.setTempo (120.0);

        for (auto* id : { "seqrow1_onoff", "seqrow2_onoff", "seqrow3_onoff" })
            engine.engineParameterChanged (id, 0.0f);
    }

    void set (const char* id, float value) { engine.engineParameterChanged (id, value); }

    // Runs one block; events are returned at their position on the transport's timeline.
    std::vector<Event> run (int numSamples)
    {
        juce::MidiBuffer out;
        engine.processEngineBlock ({}, out, keyboard, display1, display2, numSamples);

        std::vector<Event> events;

        for (const auto meta : out)
            if (meta.numBytes == 3)
                events.push_back ({ meta.samplePosition + elapsed, meta.data[0], meta.data[1], meta.data[2] });

        transport.advance (numSamples);
        elapsed += numSamples;
        return events;
    }

    const float* unit (int index) const { return engine.getModulationBuffer().getReadPointer (index); }

    std::shared_ptr<SharedScaleState> scale = std::make_shared<SharedScaleState>();
    QelTrivexv2_Engine_Main engine { scale };
    TransportPlayHead transport { 48000.0 };
    juce::MidiKeyboardState keyboard;
    ModUnitDisplay display1, display2;
    int elapsed = 0;
};
} // namespace

// One-pole trapezoidal low-pass on the unit's channel: v = (x - s) G, y = s + v,
// s = y + v, with G = tan (pi fc / fs) / (1 + tan (pi fc / fs)) and
// fc = (1 - v^0.2) x 29.7 + 0.3 Hz.
TEST (ReviewModulationEngineMain, SmoothingFiltersTheUnitsChannel)
{
    struct Case { float smoothing; double coefficient; };

    for (const auto c : { Case { 1.0f, 1.96345686e-5 }, Case { 0.5f, 2.71193036e-4 }, Case { 0.0001f, 1.65267993e-3 } })
    {
        ReviewEngine e;
        e.set ("mod2_engine", 0.0f);
        e.set ("mod2_lfo_wave", 6.0f);    // RectDown: 1 for the first half cycle
        e.set ("mod2_lfo_rate", 0.0f);
        e.set ("mod2_smth", c.smoothing);
        e.run (512);

        const double g = c.coefficient;
        EXPECT_NEAR (e.unit (1)[0], g, g * 1e-3) << c.smoothing;
        EXPECT_NEAR (e.unit (1)[1], 3.0 * g - 2.0 * g * g, g * 1e-3) << c.smoothing;
        EXPECT_LT (e.unit (1)[511], 1.0f);
    }

    // Off: the channel passes unchanged.
    ReviewEngine e;
    e.set ("mod1_engine", 0.0f);
    e.set ("mod1_lfo_wave", 6.0f);
    e.set ("mod1_lfo_rate", 0.0f);
    e.set ("mod1_smth", 0.0f);
    e.run (512);
    EXPECT_EQ (e.unit (0)[0], 1.0f);
    EXPECT_EQ (e.unit (0)[511], 1.0f);
}

// Unit 1 (LFO, Up, one cycle per bar at 120 bpm) drives the mod wheel at half
// depth, the pitch bend at depth -1 and controller 20 at full depth, with
// blocks of 500 samples: ticks every 132 samples on the running timeline.
TEST (ReviewModulationEngineMain, MatrixMessagesFromAUnitAcrossBlocks)
{
    ReviewEngine e (500);
    e.set ("mod1_engine", 0.0f);
    e.set ("mod1_lfo_wave", 2.0f);
    e.set ("mod1_lfo_sync", 1.0f);
    e.set ("mod1_lfo_rate", 8.5f / 27.0f);   // "1/1"

    auto route = [&e] (int slot, int main, int midi, int cc, float depthParameter)
    {
        const juce::String p = "modmtrx_u" + juce::String (slot);
        e.engine.engineParameterChanged (p + "_src", 3.0f);
        e.engine.engineParameterChanged (p + "_dstmain", (float) main);
        e.engine.engineParameterChanged (p + "_dstmidi", (float) midi);
        e.engine.engineParameterChanged (p + "_dstcc", (float) cc);
        e.engine.engineParameterChanged (p + "_dstdep", depthParameter);
    };

    route (1, 3, 0, 21, 1.0f);    // controller 20, depth 1
    route (2, 2, 1, 0, 0.75f);    // mod wheel, depth 0.5
    route (3, 2, 2, 0, 0.0f);     // pitch bend, depth -1

    e.transport.setPlaying (true);
    std::vector<Event> events;

    for (int b = 0; b < 40; ++b)
        for (const auto& ev : e.run (500))
            events.push_back (ev);

    ASSERT_EQ ((int) events.size(), 3 * ((40 * 500 - 1) / 132 + 1));

    for (size_t i = 0; i < events.size(); i += 3)
    {
        const int tick = (int) (i / 3) * 132;
        const double x = tick / 96000.0;   // the LFO's phase, Up

        ASSERT_EQ (events[i].sample, tick);
        EXPECT_EQ (events[i].status, 0xb0);
        EXPECT_EQ (events[i].data1, 1);
        EXPECT_NEAR (events[i].data2, std::floor (0.5 * x * 127.99), 1.0) << tick;

        EXPECT_EQ (events[i + 1].sample, tick);
        EXPECT_EQ (events[i + 1].status, 0xe0);
        const int bend = events[i + 1].data1 | (events[i + 1].data2 << 7);
        EXPECT_NEAR (bend, std::floor (-x * 8191.99) + 8192, 2.0) << tick;

        EXPECT_EQ (events[i + 2].sample, tick);
        EXPECT_EQ (events[i + 2].status, 0xb0);
        EXPECT_EQ (events[i + 2].data1, 20);
        EXPECT_NEAR (events[i + 2].data2, std::floor (x * 127.99), 1.0) << tick;
    }

    // Stopping: one reset of the wheel and the bend at the block's last sample,
    // nothing for the controller, and no ticks.
    e.transport.setPlaying (false);
    const auto stopped = e.run (500);
    const int last = e.elapsed - 1;
    std::vector<Event> resets;

    for (const auto& ev : stopped)
        if (ev.status == 0xb0 || ev.status == 0xe0)
            resets.push_back (ev);

    ASSERT_EQ (resets.size(), 2u);
    EXPECT_EQ (resets[0].sample, last);
    EXPECT_EQ (resets[0].data1, 1);
    EXPECT_EQ (resets[0].data2, 0);
    EXPECT_EQ (resets[1].sample, last);
    EXPECT_EQ (resets[1].status, 0xe0);
    EXPECT_EQ (resets[1].data1, 0);
    EXPECT_EQ (resets[1].data2, 64);
}

// The first playing block after a stop restarts the step LFO's cycle count,
// so the window is entered at start + (step mod window length) again.
TEST (ReviewModulationEngineMain, TransportStartRestartsTheStepLfo)
{
    ReviewEngine e (480);
    e.set ("mod1_engine", 3.0f);
    e.set ("mod1_slfo_spd", 9.0f);      // a quarter note per step
    e.set ("mod1_slfo_start", 2.0f);
    e.set ("mod1_slfo_size", 2.0f);     // window of 3: steps 2, 3, 4

    // A host start at ppq 5: step 5 of the cycle, 5 mod 3 = 2, so step 4.
    e.transport.setPositionPpq (5.0);
    e.transport.setPlaying (true);
    e.run (480);
    EXPECT_EQ (e.display1.step.load(), 4);

    // Play past a whole cycle of 16 steps, stop, start again at 0: step 2.
    while (e.transport.getPpqPosition() < 22.0)
        e.run (480);

    e.transport.setPlaying (false);
    e.run (480);
    e.transport.setPositionPpq (0.0);
    e.transport.setPlaying (true);
    e.run (480);
    EXPECT_EQ (e.display1.step.load(), 2);
}
