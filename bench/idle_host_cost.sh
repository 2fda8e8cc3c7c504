#!/usr/bin/env bash
# What an instance costs its host while nothing happens, beside a plain MIDI
# effect built from bench/ with the same framework and flags (no parameters,
# no editor, no timers): the host process's CPU (utime + stime from
# /proc/PID/stat over a fixed window; the median of several windows) and its
# threads' context switches per second (how often it is woken).
#
#   jalv   one instance in jalv (console, no UI) on a private JACK server with
#          the dummy driver: idle (transport stopped, no MIDI) and playing
#          (our transport client rolls the transport at 120 bpm).
#   standalone   the standalone application in a virtual X server (xvfb-run
#          -a), display scale 1, no audio device: ours with its editor open
#          and idle, the plain one with its empty window.
#
# ./bench.sh --idle-host-cost [options] builds the Release targets in
# build-bench/ and runs this; on its own it takes an existing build-bench/.
#   --seconds N   length of a window (default 20)
#   --repeats N   windows per figure (default 3)
#   --only jalv|standalone
# Everything runs with a private HOME and LV2_PATH and its own JACK server,
# and everything it starts it stops again by process id.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=20 repeats=3 only=""
while [ "$#" -gt 0 ]; do
    case "$1" in
        --seconds) seconds="${2:?}"; shift 2 ;;
        --repeats) repeats="${2:?}"; shift 2 ;;
        --only)    only="${2:?}"; shift 2 ;;
        *) echo "usage: $0 [--seconds N] [--repeats N] [--only jalv|standalone]" >&2; exit 2 ;;
    esac
done

build=build-bench
ours_lv2="$build/QELTrivexv2_artefacts/Release/LV2/QEL-Trivexv2.lv2"
plain_lv2="$build/bench/QelPlainMidiEffect_artefacts/Release/LV2/QEL-Plain-MIDI-Effect.lv2"
ours_app="$build/QELTrivexv2_artefacts/Release/Standalone/QEL-Trivexv2"
plain_app="$build/bench/QelPlainMidiEffect_artefacts/Release/Standalone/QEL-Plain-MIDI-Effect"
transport="$build/bench/qel_bench_jack_transport"
ours_uri="urn:qelwerk:qel-trivexv2"
plain_uri="urn:qelwerk:qel-plain-midi-effect"
readonly sample_rate=48000 period=512

fail() { echo "idle_host_cost: $*" >&2; exit 1; }

for f in "$ours_lv2/manifest.ttl" "$plain_lv2/manifest.ttl" "$ours_app" "$plain_app" "$transport"; do
    [ -e "$f" ] || fail "$f is not built (./bench.sh --idle-host-cost builds it)"
done
for tool in jackd jalv jack_lsp xvfb-run; do
    command -v "$tool" >/dev/null || fail "'$tool' is not installed"
done

work="$(mktemp -d "${TMPDIR:-/tmp}/qel-idle-cost.XXXXXX")"
pids=()

stop_pid()
{
    local pid="$1"
    kill -TERM "$pid" 2>/dev/null || return 0
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

forget_pid()
{
    local kept=() pid
    for pid in "${pids[@]}"; do
        [ "$pid" = "$1" ] || kept+=("$pid")
    done
    pids=("${kept[@]}")
}

cleanup()
{
    local status=$? i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        stop_pid "${pids[i]}"
    done
    exec 3>&- 2>/dev/null || true
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

wait_until()
{
    local limit=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$limit" ] || return 1
        sleep 0.1
    done
}

clock_ticks="$(getconf CLK_TCK)"

# utime + stime of the whole process, in clock ticks (the fields after the
# command name, which may hold spaces).
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }

# Context switches of all the process's threads so far.
switches()
{
    cat /proc/"$1"/task/*/status 2>/dev/null \
        | awk '/^(non)?voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }'
}

# One window: prints "CPU% SWITCHES/s".
measure()
{
    local pid="$1" t0 t1 s0 s1 w0 w1
    t0="$(cpu_ticks "$pid")"; s0="$(switches "$pid")"; w0="$(date +%s.%N)"
    sleep "$seconds"
    t1="$(cpu_ticks "$pid")"; s1="$(switches "$pid")"; w1="$(date +%s.%N)"
    kill -0 "$pid" 2>/dev/null || fail "process $pid went away while measured"
    awk -v t="$((t1 - t0))" -v s="$((s1 - s0))" -v w0="$w0" -v w1="$w1" -v hz="$clock_ticks" \
        'BEGIN { printf "%.2f %.0f\n", 100 * t / hz / (w1 - w0), s / (w1 - w0) }'
}

# The median of the windows in a file of "CPU% SWITCHES/s" lines, per column.
median()
{
    local column="$1" file="$2"
    awk -v c="$column" '{ print $c }' "$file" | sort -g \
        | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

export HOME="$work/home"
mkdir -p "$HOME"

#==============================================================================
run_jalv()
{
    mkdir -p "$work/lv2"
    ln -s "$(cd "$ours_lv2" && pwd)" "$work/lv2/"
    ln -s "$(cd "$plain_lv2" && pwd)" "$work/lv2/"
    export LV2_PATH="$work/lv2"
    export JACK_DEFAULT_SERVER="qel-idle-$$" JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1

    jackd --no-realtime -d dummy -r "$sample_rate" -p "$period" >"$work/jackd.log" 2>&1 &
    local jackd_pid=$!
    pids+=("$jackd_pid")
    wait_until 20 jack_lsp >/dev/null 2>&1 || fail "the JACK server did not come up"

    mkfifo "$work/jalv.stdin"
    exec 3<>"$work/jalv.stdin"

    local rep name uri
    for rep in $(seq "$repeats"); do
        for name in ours plain; do
            [ "$name" = ours ] && uri="$ours_uri" || uri="$plain_uri"

            jalv -x -n "qel_idle_$name" "$uri" <&3 >"$work/jalv-$name.log" 2>&1 &
            local jalv_pid=$!
            pids+=("$jalv_pid")
            wait_until 120 eval 'jack_lsp 2>/dev/null | grep -q "^qel_idle_$name:"' \
                || { cat "$work/jalv-$name.log" >&2; fail "jalv did not bring up $name"; }
            sleep 3

            measure "$jalv_pid" >>"$work/jalv-$name-idle.txt"

            local roll_frames=$((sample_rate * (seconds + 5)))
            "$transport" --name qel_idle_transport --bpm 120 --roll-frames "$roll_frames" --hold-ms 0 \
                --timeout-ms $(((seconds + 30) * 1000)) >/dev/null 2>"$work/transport.log" &
            local transport_pid=$!
            pids+=("$transport_pid")
            sleep 2
            measure "$jalv_pid" >>"$work/jalv-$name-playing.txt"
            wait "$transport_pid" || { cat "$work/transport.log" >&2; fail "the transport client failed"; }
            forget_pid "$transport_pid"

            stop_pid "$jalv_pid"
            forget_pid "$jalv_pid"
        done
    done

    exec 3>&-
    stop_pid "$jackd_pid"
    forget_pid "$jackd_pid"
}

#==============================================================================
run_standalone()
{
    local name app
    for name in ours plain; do
        [ "$name" = ours ] && app="$ours_app" || app="$plain_app"
        local pid_file="$work/standalone-$name.pid"

        xvfb-run -a -s "-screen 0 1920x1200x24" \
            bash -c '"$1" & echo $! >"$2"; wait' _ "$(cd "$(dirname "$app")" && pwd)/$(basename "$app")" "$pid_file" \
            >"$work/standalone-$name.log" 2>&1 &
        local xvfb_pid=$!
        pids+=("$xvfb_pid")

        wait_until 30 test -s "$pid_file" || fail "the $name standalone did not start"
        local app_pid
        app_pid="$(cat "$pid_file")"
        # The window is up and its first pictures are drawn.
        sleep 8

        local rep
        for rep in $(seq "$repeats"); do
            measure "$app_pid" >>"$work/standalone-$name.txt"
        done

        stop_pid "$app_pid"
        stop_pid "$xvfb_pid"
        forget_pid "$xvfb_pid"
    done
}

[ "$only" = standalone ] || run_jalv
[ "$only" = jalv ] || run_standalone

#==============================================================================
echo
echo "Host CPU of one instance, % of a core (median of $repeats windows of ${seconds} s), and its context switches per second"
printf '%-40s %10s %10s\n' "" "CPU %" "switches/s"
row()
{
    local label="$1" file="$work/$2.txt"
    [ -s "$file" ] || return 0
    printf '%-40s %10s %10s\n' "$label" "$(median 1 "$file")" "$(median 2 "$file")"
}
row "jalv, idle: ours"                       jalv-ours-idle
row "jalv, idle: plain"                      jalv-plain-idle
row "jalv, playing: ours"                    jalv-ours-playing
row "jalv, playing: plain"                   jalv-plain-playing
row "standalone, editor open, idle: ours"    standalone-ours
row "standalone, window open, idle: plain"   standalone-plain
