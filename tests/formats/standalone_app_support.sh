# Sourced by the standalone application's window tests (run in a virtual X server):
# a private home, the virtual display made usable (or one of the test's own),
# and starting, finding, clicking in and closing the application. Every wait
# is for a condition, with a bound.

source "$(dirname "${BASH_SOURCE[0]}")/../support/private_home.sh"

# Sets $home (removed on exit) and points HOME and the XDG folders into it.
standalone_make_home()
{
    home="$(mktemp -d)"
    qel_private_home "$home"
    trap 'kill ${keeper:-} ${own_server:-} 2>/dev/null; rm -rf "$home"' EXIT
}

# Starts a virtual X server of the script's own and points DISPLAY at it:
# $own_server is its process id, and its log ($home/server.log) names every
# client that connects. Killing it ends nothing but the clients that asked for
# it. Its number is the first free one from :2000 up, far from those desktops
# take (from :0, which is also where the framework goes when DISPLAY is unset)
# and those the other tests' servers pick (from :0 as well, and :99 up for
# xvfb-run -a); the server's own lock file in /tmp
# settles the choice against anyone starting one at the same moment. It counts
# as ready when it says so itself (SIGUSR1 to its parent once it accepts
# clients, as xvfb-run waits for it), so a server that lost the number can
# never be taken for it. The handler stays: the server says so again after
# each reset (its last client gone).
standalone_own_display()
{
    local number
    trap 'own_server_ready=1' USR1
    for number in $(seq 2000 2099); do
        own_server_ready=""
        ( trap '' USR1; exec Xvfb ":$number" -audit 4 -screen 0 1280x1024x24 -nolisten tcp ) 2>"$home/server.log" &
        own_server=$!
        # Two minutes, which only end a hang: a loaded machine starts a server in seconds.
        for _ in $(seq 1 1200); do
            [ -z "$own_server_ready" ] && kill -0 "$own_server" 2>/dev/null || break
            sleep 0.1
        done
        if [ -n "$own_server_ready" ]; then
            export DISPLAY=":$number"
            return 0
        fi
        if kill -0 "$own_server" 2>/dev/null; then
            echo "no X server of its own within two minutes:"; cat "$home/server.log"; exit 1
        fi
        # Another server has the number: the next one.
        wait "$own_server" 2>/dev/null
    done
    echo "no free display from :2000 to :2099; the last server said:"; cat "$home/server.log"; exit 1
}

# A bare virtual X server runs no window manager, so the window-manager atoms
# the framework looks up "if they exist" do not, and it would set a property
# named by atom 0 (an X error that ends the program). A client that stays
# connected keeps the server from resetting while the atoms are made.
standalone_prepare_display()
{
    xprop -root -spy >/dev/null 2>&1 &
    keeper=$!
    for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW WM_CHANGE_STATE WM_STATE _NET_WM_PING \
                _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO _NET_WM_STATE \
                _NET_WM_STATE_HIDDEN _NET_WM_STATE_FULLSCREEN _NET_FRAME_EXTENTS _NET_WORKAREA \
                _NET_WM_ALLOWED_ACTIONS _NET_WM_ACTION_RESIZE _NET_WM_ACTION_FULLSCREEN \
                _NET_WM_ACTION_MINIMIZE _NET_WM_ACTION_CLOSE _MOTIF_WM_HINTS; do
        xprop -root -f "QEL_TEST_$atom" 32a -set "QEL_TEST_$atom" "$atom" >/dev/null 2>&1
    done
}

# Starts the application ($1) in the background: $pid, its output in
# $home/app.log. With "nohup" as $2 it starts with SIGHUP ignored; otherwise
# with SIGHUP handled as by default, whatever the run's own (a suite started
# through nohup ignores it, and the application keeps an ignored SIGHUP).
standalone_start()
{
    if [ "${2:-}" = nohup ]; then
        ( trap '' HUP; exec "$1" ) >"$home/app.log" 2>&1 &
    else
        env --default-signal=HUP sh -c 'exec "$@"' sh "$1" >"$home/app.log" 2>&1 &
    fi
    pid=$!
}

# Waits until a window named "QEL-Trivexv2" is on the display (at most
# $1 seconds) and the application is still running a second later. Prints
# how long the window took. Fails (exit 1) otherwise, with $2 naming the case.
standalone_expect_window()
{
    local limit="$1" label="$2" started found=0
    started=$(date +%s%N)
    while (( ($(date +%s%N) - started) / 1000000000 < limit )); do
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "$label: the application ended early:"; cat "$home/app.log"; exit 1
        fi
        if xwininfo -root -tree 2>/dev/null | grep -q '"QEL-Trivexv2"'; then
            found=1; break
        fi
        sleep 0.1
    done

    if [ "$found" -ne 1 ]; then
        echo "$label: no window named QEL-Trivexv2 within $limit s"; cat "$home/app.log"; kill -KILL "$pid"; exit 1
    fi
    echo "$label: window after $(( ($(date +%s%N) - started) / 1000000 )) ms"

    sleep 1
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "$label: the application ended after showing its window:"; cat "$home/app.log"; exit 1
    fi
}

# Waits until the application catches signal $1 (its bit in SigCgt; two
# minutes at most, which only ends a hang): on a loaded machine the window
# can show before it has taken the signals over, and a logout comes at any
# time after that.
standalone_wait_until_caught()
{
    local number mask
    number="$(kill -l "$1")"
    for _ in $(seq 1 1200); do
        mask="$(awk '/^SigCgt:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)"
        [ -n "$mask" ] && (( (16#$mask >> (number - 1)) & 1 )) && return 0
        sleep 0.1
    done
}

# Sends signal $1 (a name: TERM, INT, HUP) once the application catches it,
# and expects it to quit by itself with status 0, with no leak report or
# assertion in its output.
standalone_close_with()
{
    local signal="$1"
    standalone_wait_until_caught "$signal"

    kill -"$signal" "$pid"
    standalone_expect_end "SIG$signal"
    [ "$status" -eq 0 ] || { echo "SIG$signal: exit status $status"; cat "$home/app.log"; exit 1; }
}

# The standalone's own settings file (the framework's place for it).
standalone_settings_file()
{
    echo "$home/.config/QEL-Trivexv2.settings"
}

# The plug-in's state as the standalone saved it in its settings file (empty
# when it saved none).
standalone_saved_state()
{
    grep -o 'name="filterState" val="[^"]*"' "$(standalone_settings_file)" 2>/dev/null
}

# Clicks SEQ2's first step switch (on to off) in the window with the click
# program ($1, tests/formats/x_click.cpp), and waits until the preset's name
# shows the state changed (a "*" after it).
standalone_switch_a_step_off()
{
    local window
    window="$(xwininfo -root -tree | awk '/"QEL-Trivexv2"/ { print $1; exit }')"
    "$1" "$window" 183 311 381 41 || { echo "the click on the step switch was not taken:"; cat "$home/app.log"; exit 1; }
}

# Waits until the application has ended by itself and sets $status to its
# exit status. Fails if it printed a leak report or an assertion, or if it
# still runs a minute later ($1 names the case). The minute only ends a
# hang: a quit right after the window shows, while the application still
# sets itself up, takes over 15 s in the sanitizer tree on a core shared
# by six.
standalone_expect_end()
{
    for _ in $(seq 1 600); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "$1: still running 60 s later"; kill -KILL "$pid"; exit 1
    fi
    wait "$pid"
    status=$?
    if grep -q -i 'leak' "$home/app.log"; then
        echo "$1: leak report:"; cat "$home/app.log"; exit 1
    fi
    if grep -q 'JUCE Assertion failure' "$home/app.log"; then
        echo "$1: assertion:"; cat "$home/app.log"; exit 1
    fi
}
