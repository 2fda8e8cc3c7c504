// qel-jack-midi-recorder: a JACK client that records what arrives on its MIDI
// input together with the transport at that moment, until SIGTERM or SIGINT,
// then writes one line per event:
//   TRANSPORT_FRAME<TAB>ROLLING(1/0)<TAB>CHANNEL<TAB>KIND<TAB>NUMBER<TAB>VALUE
// TRANSPORT_FRAME is the transport position of the event (the cycle's
// transport frame plus the event's offset in the cycle); KIND is on, off, cc,
// pb or other. It connects itself to a source port once the port is there
// and touches a file once the connection stands, so a script can wait for it.

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/transport.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace
{
    struct RecordedEvent
    {
        jack_nframes_t transportFrame;
        bool rolling;
        unsigned char bytes[3];
        size_t size;
    };

    // Filled by the process callback only; fixed storage, no allocation there.
    constexpr size_t capacity = 1 << 16;
    std::array<RecordedEvent, capacity> events;
    std::atomic<size_t> numEvents { 0 };
    std::atomic<bool> overflowed { false };

    // Where the last rolling cycle ended, to tell a rolling cycle this client
    // was not given (its events would be missing, not misplaced).
    jack_nframes_t rollingEnd = 0;
    bool wasRolling = false;
    std::atomic<bool> skippedCycle { false };

    jack_port_t* inputPort = nullptr;
    volatile std::sig_atomic_t stopRequested = 0;

    void onSignal (int) { stopRequested = 1; }

    int process (jack_nframes_t nframes, void* arg)
    {
        auto* client = static_cast<jack_client_t*> (arg);
        jack_position_t pos;
        const bool rolling = jack_transport_query (client, &pos) == JackTransportRolling;

        if (rolling && wasRolling && pos.frame != rollingEnd)
            skippedCycle = true;

        wasRolling = rolling;
        rollingEnd = pos.frame + nframes;

        auto* buffer = jack_port_get_buffer (inputPort, nframes);
        const auto count = jack_midi_get_event_count (buffer);

        for (uint32_t i = 0; i < count; ++i)
        {
            jack_midi_event_t event;

            if (jack_midi_event_get (&event, buffer, i) != 0)
                continue;

            const auto n = numEvents.load (std::memory_order_relaxed);

            if (n >= capacity)
            {
                overflowed = true;
                break;
            }

            auto& e = events[n];
            e.transportFrame = pos.frame + event.time;
            e.rolling = rolling;
            e.size = event.size < 3 ? event.size : 3;
            std::memset (e.bytes, 0, sizeof (e.bytes));
            std::memcpy (e.bytes, event.buffer, e.size);
            numEvents.store (n + 1, std::memory_order_release);
        }

        return 0;
    }

    void describe (const RecordedEvent& e, FILE* out)
    {
        const int status = e.bytes[0] & 0xf0, channel = (e.bytes[0] & 0x0f) + 1;
        const int data1 = e.size > 1 ? e.bytes[1] : 0, data2 = e.size > 2 ? e.bytes[2] : 0;
        const char* kind = "other";
        int number = data1, value = data2;

        if (status == 0x90 && data2 > 0)               kind = "on";
        else if (status == 0x80 || status == 0x90)     kind = "off";
        else if (status == 0xb0)                       kind = "cc";
        else if (status == 0xe0)                       { kind = "pb"; number = 0; value = data1 | (data2 << 7); }

        std::fprintf (out, "%u\t%d\t%d\t%s\t%d\t%d\n", (unsigned) e.transportFrame, e.rolling ? 1 : 0, channel, kind, number, value);
    }
}

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::fprintf (stderr, "usage: qel-jack-midi-recorder CLIENT_NAME SOURCE_PORT OUT_FILE READY_FILE\n");
        return 2;
    }

    const std::string clientName = argv[1], source = argv[2], outPath = argv[3], readyPath = argv[4];

    std::signal (SIGTERM, onSignal);
    std::signal (SIGINT, onSignal);

    jack_status_t status {};
    auto* client = jack_client_open (clientName.c_str(), JackNoStartServer, &status);

    if (client == nullptr)
    {
        std::fprintf (stderr, "qel-jack-midi-recorder: cannot connect to the JACK server\n");
        return 1;
    }

    inputPort = jack_port_register (client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);

    if (inputPort == nullptr || jack_set_process_callback (client, process, client) != 0 || jack_activate (client) != 0)
    {
        std::fprintf (stderr, "qel-jack-midi-recorder: cannot set up the MIDI input\n");
        jack_client_close (client);
        return 1;
    }

    // Waiting for the port within this one client, rather than a script
    // opening a client for each look, keeps the server free of that churn.
    // The port is there before its client is active, and only then can it
    // be connected.
    while (! stopRequested && (jack_port_by_name (client, source.c_str()) == nullptr
                               || jack_connect (client, source.c_str(), jack_port_name (inputPort)) != 0))
        std::this_thread::sleep_for (std::chrono::milliseconds (50));

    if (stopRequested)
    {
        std::fprintf (stderr, "qel-jack-midi-recorder: stopped before %s could be connected\n", source.c_str());
        jack_client_close (client);
        return 1;
    }

    if (FILE* ready = std::fopen (readyPath.c_str(), "w"))
        std::fclose (ready);

    while (! stopRequested)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    jack_deactivate (client);
    jack_client_close (client);

    FILE* out = std::fopen (outPath.c_str(), "w");

    if (out == nullptr)
    {
        std::fprintf (stderr, "qel-jack-midi-recorder: cannot write %s\n", outPath.c_str());
        return 1;
    }

    const auto n = numEvents.load (std::memory_order_acquire);

    for (size_t i = 0; i < n; ++i)
        describe (events[i], out);

    std::fclose (out);

    if (overflowed)
    {
        std::fprintf (stderr, "qel-jack-midi-recorder: more than %zu events, the rest were dropped\n", capacity);
        return 1;
    }

    if (skippedCycle)
    {
        std::fprintf (stderr, "qel-jack-midi-recorder: JACK skipped a rolling cycle of this client\n");
        return 1;
    }

    return 0;
}
