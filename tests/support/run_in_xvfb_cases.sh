#!/usr/bin/env bash
# The virtual X server wrapper's stop cases: a SIGTERM, SIGINT or SIGHUP sent
# to it while its command runs ends the command at once, the wrapper's status
# is the command's end by that signal, and neither the command nor the server
# nor the wrapper's folder is left.
set -u
wrapper="$1"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/qel-xvfb-cases.XXXXXX")" || exit 1
trap 'pkill -KILL -f -- "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
failures=0

for case in TERM:143 INT:130 HUP:129; do
    signal=${case%:*}
    expected=${case#*:}
    mkdir -p "$scratch/tmp"
    rm -f "$scratch/started"
    # Started as from a terminal: bash would start a background job with
    # SIGINT ignored, and an ignored signal cannot be trapped.
    TMPDIR="$scratch/tmp" env --default-signal=INT "$wrapper" \
        sh -c 'echo $$ > "$1/started.tmp" && mv "$1/started.tmp" "$1/started" && exec sleep 60' sh "$scratch" &
    started=$!
    for _ in $(seq 600); do
        [ -e "$scratch/started" ] || ! kill -0 "$started" 2>/dev/null && break
        sleep 0.1
    done
    command=$(cat "$scratch/started" 2>/dev/null)
    kill -"$signal" "$started"
    # Ends at once: the command sleeps a minute; this allows ten seconds.
    for _ in $(seq 100); do
        kill -0 "$started" 2>/dev/null || break
        sleep 0.1
    done
    problems=()
    if kill -0 "$started" 2>/dev/null; then
        problems+=("still running ten seconds after the signal")
        kill -KILL "$started" 2>/dev/null
    fi
    wait "$started"
    status=$?
    [ -n "$command" ] || problems+=("the command never started")
    [ "$status" -eq "$expected" ] || problems+=("status $status, expected $expected")
    [ -z "$command" ] || ! kill -0 "$command" 2>/dev/null || problems+=("the command is left running")
    ! pgrep -f -- "$scratch/tmp" >/dev/null || problems+=("the server is left running")
    [ -z "$(ls -A "$scratch/tmp")" ] || problems+=("left in TMPDIR: $(ls -A "$scratch/tmp")")
    if [ "${#problems[@]}" -ne 0 ]; then
        failures=$((failures + 1))
        echo "FAILED: SIG$signal" >&2
        printf '  %s\n' "${problems[@]}" >&2
    fi
    [ -z "$command" ] || kill -KILL "$command" 2>/dev/null
    pkill -KILL -f -- "$scratch" 2>/dev/null
    rm -rf "$scratch/tmp"
done

echo "run_in_xvfb.sh stop cases: $((3 - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
