// qel-jack-check: exits 0 when the JACK server answers, 1 otherwise. The
// scripts poll it in place of jack_lsp, whose client is always named "lsp":
// a JACK client's notification socket is named after the client alone, not
// its server, so two jack_lsp runs at once on different servers can take
// each other's socket and wedge a server. This client's name is the caller's.

#include <jack/jack.h>

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: qel-jack-check CLIENT_NAME\n");
        return 2;
    }

    jack_status_t status {};
    auto* client = jack_client_open (argv[1], JackNoStartServer, &status);

    if (client == nullptr)
        return 1;

    jack_client_close (client);
    return 0;
}
