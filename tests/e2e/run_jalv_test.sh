#!/usr/bin/env bash
# End-to-end test in a real LV2 host: the built LV2 bundle runs in jalv on a
# private JACK server with the dummy driver (no sound card). Our transport
# client is timebase master (120 bpm, then 93 bpm), rolls the transport from
# the start for a little over two bars and stops it; our recorder takes the
# plug-in's MIDI output with the transport position of every event. While
# rolling, the plug-in must play its default sequence exactly as the
# command-line host renders it for the same span and tempo (within a few
# samples); once stopped it must start no note and leave none hanging.
# With --state-dir jalv starts from a saved state folder (jalv -l), and with
# --render-state the command-line host renders that state file instead of the
# defaults.
#
# Everything this script starts it stops again by process id, on any exit.
# Every wait only ends a hang (a minute or more), so a slow or busy machine
# makes the test slow, not red.
set -euo pipefail

usage()
{
    echo "usage: $0 --bundle-dir DIR.lv2 --plugin-uri URI --render-tool PATH --transport PATH --recorder PATH --jack-check PATH" \
         "[--state-dir DIR] [--render-state FILE]" >&2
    exit 2
}

bundle_dir="" plugin_uri="" render_tool="" transport="" recorder="" jack_check="" state_dir="" render_state=()

while [ "$#" -gt 0 ]; do
    case "$1" in
        --bundle-dir)  bundle_dir="${2:-}"; shift 2 ;;
        --plugin-uri)  plugin_uri="${2:-}"; shift 2 ;;
        --render-tool) render_tool="${2:-}"; shift 2 ;;
        --transport)   transport="${2:-}"; shift 2 ;;
        --recorder)    recorder="${2:-}"; shift 2 ;;
        --jack-check)  jack_check="${2:-}"; shift 2 ;;
        --state-dir)   state_dir="${2:-}"; shift 2 ;;
        --render-state) render_state=(--state "${2:-}"); shift 2 ;;
        *) usage ;;
    esac
done

[ -n "$bundle_dir" ] && [ -n "$plugin_uri" ] && [ -n "$render_tool" ] && [ -n "$transport" ] && [ -n "$recorder" ] \
    && [ -n "$jack_check" ] || usage

readonly plugin_uri
readonly sample_rate=48000
readonly period=512
# How far (in samples) an event may sit from where the command-line host puts it.
readonly tolerance=2

fail()
{
    echo "run_jalv_test: $*" >&2
    exit 1
}

for tool in jackd jalv awk timeout flock; do
    command -v "$tool" >/dev/null || fail "'$tool' is not installed"
done

[ -f "$bundle_dir/manifest.ttl" ] || fail "no LV2 bundle at $bundle_dir"
# lilv wants an absolute LV2 path.
bundle_dir="$(cd "$bundle_dir" && pwd)"

work="$(mktemp -d "${TMPDIR:-/tmp}/qel-jalv-e2e.XXXXXX")"
pids=()

show_log()
{
    if [ -s "$1" ]; then
        echo "---- $(basename "$1") ----" >&2
        tail -n 40 "$1" >&2
    fi
}

cleanup()
{
    local status=$? pid i

    # Newest first: the clients before the server. SIGKILL only ends a hang:
    # a jackd killed so leaves its shared memory and its entry in JACK's
    # table of servers (see take_server_name) behind.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        pid="${pids[i]}"
        kill -TERM "$pid" 2>/dev/null || continue

        for _ in $(seq 600); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done

        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done

    # All the plug-in said inside jalv, up to its unloading, reaches this
    # test's output, where the suite's rule finds a framework assertion or
    # leak report; the other logs show when the test failed.
    if [ -s "$work/jalv.log" ]; then
        echo "---- jalv.log ----" >&2
        cat "$work/jalv.log" >&2
        echo >&2   # after jalv's last prompt
    fi
    if [ "$status" -ne 0 ]; then
        for log in jackd.log recorder.log transport.log; do
            show_log "$work/$log"
        done
    fi

    exec 3>&- 2>/dev/null || true
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Polls a command until it succeeds, for at most $1 seconds.
wait_until()
{
    local seconds="$1"
    shift
    local deadline=$((SECONDS + seconds))

    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

is_running() { kill -0 "$1" 2>/dev/null; }

# A process that has been reaped leaves the list, so its id (which the system
# may hand to another process) is never signalled again.
forget_pid()
{
    local kept=() pid
    for pid in "${pids[@]}"; do
        [ "$pid" = "$1" ] || kept+=("$pid")
    done
    pids=("${kept[@]}")
}

# Whether the server answers, through a client named for this run's server
# (see below). It fails at once while there is no server; the bound only
# ends a hang.
server_answers() { timeout 120 "$jack_check" "qel_check_$server_slot" >/dev/null 2>&1; }

# A private server, a private home (no user settings, no ~/.lv2) and an LV2
# path that holds only the built bundle. The XDG folders go into the home
# too: a session may set them, and the plug-in keeps the states it refuses
# there, pruning what it kept before.
source "$(dirname "$0")/../support/private_home.sh"
qel_private_home "$work/home"

# JACK keeps one table of at most eight servers for the whole machine, in
# /dev/shm. A server killed without its cleanup (CTest ends a test out of
# time with SIGKILL) keeps its entry until a server of the same name starts,
# so a new name each run would fill the table for good. The name is one of
# eight fixed ones instead, held under a lock beside JACK's table for as
# long as this run (or a process it leaves) uses it.
take_server_name()
{
    local n
    for n in 0 1 2 3 4 5 6 7; do
        { exec 4>>"/dev/shm/qel-e2e-jack-$n.lock"; } 2>/dev/null || continue
        if flock -n 4; then
            export JACK_DEFAULT_SERVER="qel-e2e-$n"
            server_slot="$n"
            return 0
        fi
        exec 4>&-
    done
    return 1
}
wait_until 600 take_server_name || fail "other runs held every JACK server name"

# Client names no other run uses at the same time: a JACK client's
# notification socket is named after the client alone, not its server, and
# two clients of one name on two servers can take each other's socket and
# wedge a server. The server's lock holds these names too.
readonly jalv_client="qel_jalv_$server_slot" recorder_client="qel_recorder_$server_slot" \
         transport_client="qel_transport_$server_slot"
export JACK_NO_AUDIO_RESERVATION=1
# A client must never start a server of its own behind our back.
export JACK_NO_START_SERVER=1
export LV2_PATH="$(dirname "$bundle_dir")"

# Synchronous, so that on a busy machine a slow cycle makes the next one
# late instead of losing a client's output; no realtime scheduling, which a
# container may not grant. The client timeout (-t) also sets the server's
# bound on a client's activation (ten times it), which on a busy machine took
# over the default's five seconds: ten seconds make it 100, a hang's bound.
jackd -t 10000 --sync --no-realtime -d dummy -r "$sample_rate" -p "$period" >"$work/jackd.log" 2>&1 &
jackd_pid=$!
pids+=("$jackd_pid")

# A starved jackd took over two minutes to set up its shared memory.
wait_until 600 eval 'server_answers || ! is_running "$jackd_pid"' || fail "the JACK server did not come up"
is_running "$jackd_pid" || fail "jackd exited"

# jalv reads commands from its standard input and quits at its end: give it
# a pipe that stays open.
mkfifo "$work/jalv.stdin"
exec 3<>"$work/jalv.stdin"

if [ -n "$state_dir" ]; then
    jalv -x -n "$jalv_client" -l "$state_dir" <&3 >"$work/jalv.log" 2>&1 &
else
    jalv -x -n "$jalv_client" "$plugin_uri" <&3 >"$work/jalv.log" 2>&1 &
fi
jalv_pid=$!
pids+=("$jalv_pid")

# One pass: record while our transport client rolls the transport from the
# start at the given tempo and stops it, then compare with the command-line
# host's rendering of the same span.
run_pass()
{
    local bpm="$1" pass="$work/$1bpm"
    mkdir -p "$pass"

    # Two bars and a period more, so the stop most likely falls inside a note
    # (the default sequence holds each sixteenth for half its length).
    local bar_frames=$((4 * sample_rate * 60 / bpm))
    local roll_frames=$((2 * bar_frames + period))

    "$recorder" "$recorder_client" "$jalv_client:out" "$pass/recorded.txt" "$pass/recorder.ready" >"$work/recorder.log" 2>&1 &
    local recorder_pid=$!
    pids+=("$recorder_pid")

    # The recorder connects once jalv has brought up the plug-in's MIDI
    # output. A jalv that dies while loading (a state it cannot take) ends
    # the wait.
    wait_until 600 eval 'test -e "$pass/recorder.ready" || ! is_running "$jalv_pid" || ! is_running "$recorder_pid"' \
        || fail "the recorder did not connect: jalv did not bring up the plug-in's MIDI output"
    if ! is_running "$jalv_pid"; then
        local jalv_status=0
        wait "$jalv_pid" || jalv_status=$?
        forget_pid "$jalv_pid"
        fail "jalv exited with status $jalv_status while loading the plug-in"
    fi
    [ -e "$pass/recorder.ready" ] || fail "the recorder did not connect"

    # The client's own waits end a hang of the transport (five minutes
    # without movement: on a busy machine the dummy driver ran one cycle
    # over a minute late); this bound ends one inside JACK's calls.
    timeout 1500 "$transport" --name "$transport_client" --bpm "$bpm" --roll-frames "$roll_frames" \
        --hold-ms 1500 --timeout-ms 300000 >"$pass/transport.txt" 2>"$work/transport.log" \
        || fail "the transport client failed"

    is_running "$jalv_pid" || fail "jalv exited while the transport rolled"

    kill -TERM "$recorder_pid"
    wait_until 120 eval '! is_running "$recorder_pid"' || fail "the recorder did not finish"
    wait "$recorder_pid" || fail "the recorder failed"
    forget_pid "$recorder_pid"

    local start_frame stop_frame
    read -r _ start_frame stop_frame <"$pass/transport.txt"
    [ -n "${stop_frame:-}" ] || fail "the transport client reported no span"

    # The command-line host's rendering of the same span (and more).
    local bars=$(((stop_frame - start_frame) / bar_frames + 2))
    "$render_tool" --print --bpm "$bpm" --sample-rate "$sample_rate" --block "$period" --bars "$bars" \
        "${render_state[@]}" >"$pass/expected.txt" || fail "the render tool failed"

    echo "$bpm bpm: the transport rolled from frame $start_frame to $stop_frame"

    awk -F '\t' -v start="$start_frame" -v stop="$stop_frame" -v tol="$tolerance" -v bpm="$bpm" '
        function abs(x) { return x < 0 ? -x : x }
        function problem(text) { print "run_jalv_test: " text > "/dev/stderr"; failed = 1 }

        # The expected events: what the command-line host plays before the stop.
        FNR == NR {
            if ($1 + start < stop && ($3 == "on" || $3 == "off")) {
                expected[++numExpected] = ($1 + start) "\t" $2 "\t" $3 "\t" $4 "\t" $5
                if ($3 == "on") ++expectedOns
            }
            next
        }

        # The recorded events: TRANSPORT_FRAME ROLLING CHANNEL KIND NUMBER VALUE
        # Notes sounding now (an off for a note that is not sounding, as in a
        # sweep of note-offs at the stop, changes nothing).
        $4 == "on"  { sounding[$3 " " $5]++ }
        $4 == "off" && sounding[$3 " " $5] > 0 { sounding[$3 " " $5]-- }

        $2 == 1 && ($4 == "on" || $4 == "off") {
            ++numPlayed
            if ($4 == "on") ++playedOns
            if (numPlayed <= numExpected) {
                split(expected[numPlayed], e, "\t")
                if (abs($1 - e[1]) > tol || $3 != e[2] || $4 != e[3] || $5 != e[4] || $6 != e[5]) {
                    if (++mismatches <= 10)
                        problem("event " numPlayed ": expected " expected[numPlayed] ", got " $1 "\t" $3 "\t" $4 "\t" $5 "\t" $6)
                }
            }
            next
        }

        $4 == "on" { problem("a note started while the transport was stopped: " $0) }

        END {
            if (failed == 0 && mismatches == 0 && numPlayed == 0)
                problem("the plug-in played nothing while the transport rolled")
            if (numPlayed != numExpected)
                problem("while rolling the plug-in played " numPlayed " events (" playedOns " notes), the command-line host " numExpected " (" expectedOns " notes)")
            for (key in sounding)
                if (sounding[key] > 0)
                    problem("note (channel, number) " key " left hanging after the stop")
            if (! failed)
                print "jalv at " bpm " bpm played " playedOns " notes in frames " start "..." stop " as rendered (within " tol " samples) and stopped with the transport"
            exit failed
        }
    ' "$pass/expected.txt" "$pass/recorded.txt" || fail "jalv did not play as rendered at $bpm bpm"
}

# 120 bpm as asked; then a tempo that is not the plug-in's own fallback, to
# show that the tempo really comes from the host.
run_pass 120
run_pass 93
