// qel-jack-transport: a JACK client that takes the transport as timebase
// master at a fixed tempo in 4/4, rolls it from the start for a given number
// of frames, stops it and holds still for a while. Prints the frames at which
// the transport started and stopped rolling:
//   rolled<TAB>START<TAB>STOP
// Every wait is bounded; on any failure it says why on stderr and exits 1.

#include <jack/jack.h>
#include <jack/transport.h>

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

    // Polls the transport until the condition holds; false when time runs out.
    bool waitFor (jack_client_t* client, int timeoutMs, const std::function<bool (jack_transport_state_t, const jack_position_t&)>& condition,
                  jack_position_t& pos)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

        for (;;)
        {
            const auto state = jack_transport_query (client, &pos);

            if (condition (state, pos))
                return true;

            if (std::chrono::steady_clock::now() > deadline)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    int fail (jack_client_t* client, const char* what)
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
    auto* client = jack_client_open (options.clientName.c_str(), JackNoStartServer, &status);

    if (client == nullptr)
        return fail (nullptr, "cannot connect to the JACK server");

    if (jack_set_timebase_callback (client, 0, timebase, nullptr) != 0)
        return fail (client, "cannot become timebase master");

    if (jack_activate (client) != 0)
        return fail (client, "cannot activate");

    jack_position_t pos {};
    jack_transport_stop (client);
    jack_transport_locate (client, 0);

    if (! waitFor (client, options.timeoutMs, [] (auto state, const auto& p)
                   { return state == JackTransportStopped && p.frame == 0 && (p.valid & JackPositionBBT) != 0; }, pos))
        return fail (client, "the transport did not settle stopped at frame 0");

    jack_transport_start (client);

    if (! waitFor (client, options.timeoutMs, [] (auto state, const auto&) { return state == JackTransportRolling; }, pos))
        return fail (client, "the transport did not start rolling");

    const auto startFrame = pos.frame;
    const auto target = (jack_nframes_t) (startFrame + (jack_nframes_t) options.rollFrames);

    if (! waitFor (client, options.timeoutMs, [target] (auto, const auto& p) { return p.frame >= target; }, pos))
        return fail (client, "the transport did not roll far enough");

    jack_transport_stop (client);

    if (! waitFor (client, options.timeoutMs, [] (auto state, const auto&) { return state == JackTransportStopped; }, pos))
        return fail (client, "the transport did not stop");

    const auto stopFrame = pos.frame;

    // Still time while stopped, so a listener can tell that nothing more plays.
    std::this_thread::sleep_for (std::chrono::milliseconds (options.holdMs));

    jack_position_t after {};
    jack_transport_query (client, &after);

    if (after.frame != stopFrame)
        return fail (client, "the transport moved after the stop");

    std::printf ("rolled\t%u\t%u\n", (unsigned) startFrame, (unsigned) stopFrame);
    std::fflush (stdout);

    jack_release_timebase (client);
    jack_deactivate (client);
    jack_client_close (client);
    return 0;
}
