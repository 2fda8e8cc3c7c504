// qel-jack-transport: a JACK client that takes the transport as timebase
// master at a fixed tempo in 4/4, rolls it from the start for a given number
// of frames, stops it and holds still for a while. Prints the frames at which
// the transport started and stopped rolling:
//   rolled<TAB>START<TAB>STOP
// START is the frame of the first rolling cycle and STOP the end of the last
// one, both as its own process callback sees them, so they are exact however
// late this client's main thread runs; a listener that tells rolling cycles
// from stopped ones by the transport state in its own process callback sees
// the same span. Every wait only ends a hang (the wait for the roll ends when
// the transport stops moving for the timeout, not after a total time); on any
// failure it says why on stderr and exits 1.

#include <jack/jack.h>
#include <jack/transport.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace
{
    struct Options
    {
        std::string clientName = "qel_transport";
        double bpm = 120.0;
        long rollFrames = 4 * 48000;
        int holdMs = 1000;
        int timeoutMs = 60000;
    };

    constexpr int beatsPerBar = 4;
    constexpr double ticksPerBeat = 1920.0;

    double tempo = 120.0;

    // The rolling span as the process callback sees it, from the first cycle
    // after main arms it. Written by the process callback only.
    jack_client_t* client = nullptr;
    std::atomic<bool> armed { false }, rolled { false }, stopped { false }, skipped { false };
    std::atomic<jack_nframes_t> startFrame { 0 }, endFrame { 0 }, stoppedFrame { 0 };

    int process (jack_nframes_t nframes, void*)
    {
        if (! armed.load() || stopped.load())
            return 0;

        jack_position_t pos;
        const auto state = jack_transport_query (client, &pos);

        if (state == JackTransportRolling)
        {
            if (! rolled.load())
                startFrame.store (pos.frame);
            else if (pos.frame != endFrame.load())
                skipped.store (true);   // a cycle this client was not given: the span would not be exact

            endFrame.store (pos.frame + nframes);
            rolled.store (true);
        }
        else if (rolled.load() && state == JackTransportStopped)
        {
            stoppedFrame.store (pos.frame);
            stopped.store (true);
        }

        return 0;
    }

    // Bars, beats and ticks from the frame alone, so a relocation needs no
    // memory of earlier cycles.
    void timebase (jack_transport_state_t, jack_nframes_t, jack_position_t* pos, int, void*)
    {
        const double framesPerBeat = pos->frame_rate * 60.0 / tempo;
        const double beats = (double) pos->frame / framesPerBeat;
        const double bar = std::floor (beats / beatsPerBar);
        const double beatInBar = beats - bar * beatsPerBar;
        const double beat = std::floor (beatInBar);

        pos->valid = JackPositionBBT;
        pos->bar = (int32_t) bar + 1;
        pos->beat = (int32_t) beat + 1;
        pos->tick = (int32_t) std::floor ((beatInBar - beat) * ticksPerBeat);
        pos->bar_start_tick = bar * beatsPerBar * ticksPerBeat;
        pos->beats_per_bar = (float) beatsPerBar;
        pos->beat_type = 4.0f;
        pos->ticks_per_beat = ticksPerBeat;
        pos->beats_per_minute = tempo;
    }

    bool parse (int argc, char** argv, Options& o)
    {
        for (int i = 1; i + 1 < argc; i += 2)
        {
            const std::string option = argv[i], value = argv[i + 1];

            if (option == "--name")            o.clientName = value;
            else if (option == "--bpm")        o.bpm = std::atof (value.c_str());
            else if (option == "--roll-frames") o.rollFrames = std::atol (value.c_str());
            else if (option == "--hold-ms")    o.holdMs = std::atoi (value.c_str());
            else if (option == "--timeout-ms") o.timeoutMs = std::atoi (value.c_str());
            else return false;
        }

        return argc % 2 == 1 && o.bpm > 0.0 && o.rollFrames > 0 && o.holdMs >= 0 && o.timeoutMs > 0;
    }

    // Polls until the condition holds; false once it has not held and the
    // transport has not moved for the whole timeout (a hang, not a slow machine).
    bool waitFor (int timeoutMs, const std::function<bool (jack_transport_state_t, const jack_position_t&)>& condition,
                  jack_position_t& pos)
    {
        const auto timeout = std::chrono::milliseconds (timeoutMs);
        auto deadline = std::chrono::steady_clock::now() + timeout;
        jack_nframes_t lastFrame = 0;

        for (;;)
        {
            const auto state = jack_transport_query (client, &pos);

            if (condition (state, pos))
                return true;

            const auto now = std::chrono::steady_clock::now();

            if (pos.frame != lastFrame)
            {
                lastFrame = pos.frame;
                deadline = now + timeout;
            }
            else if (now > deadline)
            {
                return false;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    int fail (const char* what)
    {
        std::fprintf (stderr, "qel-jack-transport: %s\n", what);

        if (client != nullptr)
        {
            jack_transport_stop (client);
            jack_client_close (client);
        }

        return 1;
    }
}

int main (int argc, char** argv)
{
    Options options;

    if (! parse (argc, argv, options))
    {
        std::fprintf (stderr, "usage: qel-jack-transport [--name N] [--bpm BPM] [--roll-frames F] [--hold-ms MS] [--timeout-ms MS]\n");
        return 2;
    }

    tempo = options.bpm;

    jack_status_t status {};
    client = jack_client_open (options.clientName.c_str(), JackNoStartServer, &status);

    if (client == nullptr)
        return fail ("cannot connect to the JACK server");

    if (jack_set_timebase_callback (client, 0, timebase, nullptr) != 0)
        return fail ("cannot become timebase master");

    if (jack_set_process_callback (client, process, nullptr) != 0)
        return fail ("cannot set the process callback");

    if (jack_activate (client) != 0)
        return fail ("cannot activate");

    jack_position_t pos {};
    jack_transport_stop (client);
    jack_transport_locate (client, 0);

    if (! waitFor (options.timeoutMs, [] (auto state, const auto& p)
                   { return state == JackTransportStopped && p.frame == 0 && (p.valid & JackPositionBBT) != 0; }, pos))
        return fail ("the transport did not settle stopped at frame 0");

    armed = true;
    jack_transport_start (client);

    if (! waitFor (options.timeoutMs, [] (auto, const auto&) { return rolled.load(); }, pos))
        return fail ("the transport did not start rolling");

    // It rolls from where it settled; a first rolling cycle elsewhere, or a
    // gap between rolling cycles, means this client missed a cycle.
    if (startFrame != 0)
        return fail ("the first rolling cycle this client saw was not at frame 0");

    const auto target = (jack_nframes_t) options.rollFrames;

    if (! waitFor (options.timeoutMs, [target] (auto, const auto&) { return endFrame.load() >= target; }, pos))
        return fail ("the transport stopped moving before it rolled far enough");

    jack_transport_stop (client);

    if (! waitFor (options.timeoutMs, [] (auto, const auto&) { return stopped.load(); }, pos))
        return fail ("the transport did not stop");

    if (skipped)
        return fail ("this client missed a rolling cycle");

    // Still time while stopped, so a listener can tell that nothing more plays.
    std::this_thread::sleep_for (std::chrono::milliseconds (options.holdMs));

    jack_position_t after {};

    if (jack_transport_query (client, &after) != JackTransportStopped || after.frame != stoppedFrame)
        return fail ("the transport moved after the stop");

    std::printf ("rolled\t%u\t%u\n", (unsigned) startFrame.load(), (unsigned) endFrame.load());
    std::fflush (stdout);

    jack_release_timebase (client);
    jack_deactivate (client);
    jack_client_close (client);
    return 0;
}
