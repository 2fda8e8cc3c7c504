#!/usr/bin/env bash
# Runs the whole suite of a built tree as CTest runs it, under load: ROUNDS
# rounds, three times as many tests at once as there are cores, beside a busy
# loop on each core. Lists each red test with its first failing line, and
# exits 1 when any was red. A test that is red here without a fault in the
# plug-in is mended where its fault is; CI's own run has no retries either.
#
# Usage: tests/support/suite_under_load.sh BUILD_DIR [ROUNDS] [CTEST_ARGUMENT...]
#
# A sanitizer tree runs as ./test.sh --sanitize runs it: its options, and
# the address tree without the tests of programs not built with it (e2e,
# no_sanitizer), the thread tree only its threaded tests (label threads).
# Each round's whole output is kept in BUILD_DIR/suite-under-load/.
#
# A SIGTERM, SIGINT (Ctrl-C) or SIGHUP ends the round at once: ctest and
# every test it started, and what those started (but what made a session of
# its own, which its test ends). The busy loops end with the script however
# it ends, SIGKILL too; a SIGKILL leaves the round's ctest running.
set -u

if [ "$#" -lt 1 ] || [ ! -f "$1/CTestTestfile.cmake" ]; then
    echo "usage: suite_under_load.sh BUILD_DIR [ROUNDS] [CTEST_ARGUMENT...] (BUILD_DIR: a configured, built tree)" >&2
    exit 2
fi
tree=$(cd "$1" && pwd)
rounds="${2:-3}"
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || { echo "suite_under_load.sh: ROUNDS must be a positive number" >&2; exit 2; }
shift $(($# >= 2 ? 2 : 1))

source "$(dirname "$0")/sanitizer_options.sh"

sanitize=$(sed -n 's/^QEL_SANITIZE:[A-Z]*=//p' "$tree/CMakeCache.txt")
labels=()
case "$sanitize" in
    *address*) qel_export_sanitizer_options address; labels=(-LE '^(e2e|no_sanitizer)$') ;;
    *thread*)  qel_export_sanitizer_options thread; labels=(-L threads) ;;
esac
# As ./test.sh: no test reaches an X server it did not start.
export DISPLAY=:none

cores=$(nproc)

# bash starts a command in the background with SIGINT and SIGQUIT ignored;
# ctest gets them as this script got them, as in ./test.sh.
signal_defaults=()
for signal in INT QUIT; do
    [ -n "$(trap -p "$signal")" ] || signal_defaults+=("--default-signal=$signal")
done

# A full core each, until this script ends however it ends (SIGKILL too):
# every twenty thousand turns, some hundredths of a second, a loop looks
# whether it is still this script's child, as one whose parent has gone is
# given to another process. Read from /proc without starting a process.
busy_loop()
{
    local parent=$1 i stat
    while :; do
        for ((i = 0; i < 20000; ++i)); do :; done
        read -r stat </proc/self/stat || exit 0
        stat=${stat##*) }
        stat=${stat#* }
        [ "${stat%% *}" = "$parent" ] || exit 0
    done
}

loops=()
stop_loops()
{
    [ "${#loops[@]}" -gt 0 ] && kill "${loops[@]}" 2>/dev/null
    wait 2>/dev/null
}

# The round's ctest runs in a session of its own, whose id is its pid (a
# child of this script is never a process group leader, so setsid makes the
# session itself, no process between). Every test it started is in that
# session, also once ctest has gone: a stop ends them all at once, and kills
# after five seconds whatever is still running then.
session=""
running_in()
{
    ps -s "$1" -o stat= 2>/dev/null | grep -qv '^Z'
}
end_round()
{
    [ -n "$session" ] || return 0
    # A stop about ctest's start, before its pid was kept: it started if
    # the last background command is no longer the one before it.
    if [ "$session" = starting ]; then
        [ "$!" != "$before" ] || { session=""; return 0; }
        session=$!
    fi
    kill -TERM "$session" 2>/dev/null
    pkill -TERM -s "$session"
    for _ in $(seq 50); do
        running_in "$session" || break
        sleep 0.1
    done
    kill -KILL "$session" 2>/dev/null
    pkill -KILL -s "$session"
    wait "$session" 2>/dev/null
    session=""
}
trap 'end_round; stop_loops' EXIT
trap 'trap "" INT TERM HUP; exit 130' INT
trap 'trap "" INT TERM HUP; exit 143' TERM
trap 'trap "" INT TERM HUP; exit 129' HUP
for _ in $(seq "$cores"); do
    busy_loop $$ &
    loops+=($!)
done

logs="$tree/suite-under-load"
mkdir -p "$logs"
red_total=0
for round in $(seq "$rounds"); do
    log="$logs/round-$round.log"
    start=$SECONDS
    before=$!
    session=starting
    setsid env "${signal_defaults[@]}" ctest --test-dir "$tree" --output-on-failure --parallel $((3 * cores)) "${labels[@]}" "$@" >"$log" 2>&1 &
    session=$!
    wait "$session"
    session=""
    # Each red test, with the first line of its output that tells a failure
    # (a test's output follows its status line when it fails): gtest's
    # failed check, a sanitizer's report, an assertion, an uncaught
    # exception, a script's FAILED; only where none is, the first line with
    # a word of failure (error, timed out, ...) that does not name the test,
    # as test names hold such words; where neither is, its last line.
    red=$(awk '
        function names_test(line, name,    rest, at) {
            # The entry name, or what follows a prefix of it that still
            # holds a dot (gtest names its tests without the prefix).
            for (rest = name; index(rest, "."); rest = substr(rest, at + 1)) {
                if (index(line, rest))
                    return 1
                at = index(rest, ".")
            }
            return 0
        }
        /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
            current = ""
            if ($0 !~ / Passed +[0-9.]+ sec$/ && $0 !~ /\*\*\*Skipped|Not Run \(Disabled\)/) {
                name = $0
                sub(/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /, "", name)
                sub(/ \.+.*$/, "", name)
                current = name
                order[++count] = name
                status[name] = $0
                sub(/^.*\.+ */, "", status[name])
            }
            next
        }
        /^[0-9]+% tests passed/ { current = "" }
        /^ +Start +[0-9]+: / { next }
        current == "" || NF == 0 { next }
        { last[current] = $0 }
        # gtest lines that only name a test.
        /^\[ *(RUN|OK|SKIPPED|PASSED|DISABLED) *\]|^\[[-=]+\]|^Note: (Google Test filter|Randomizing)|^Running main\(\)/ { next }
        !(current in told) \
            && /: Failure$|^\[  FAILED  \]|^==[0-9]+==(ERROR|WARNING): |^WARNING: ThreadSanitizer|: runtime error: |^SUMMARY: [A-Za-z]*Sanitizer|Assertion .* failed|JUCE Assertion failure|Leaked objects detected|^terminate called|^(FAILED|FAIL|ERROR|UNEXPECTED)[: ]/ {
            told[current] = $0
        }
        !(current in worded) && !names_test($0, current) \
            && /[Ff]ail|FAIL|[Ee]rror|ERROR|[Aa]ssert|Sanitizer|[Tt]imeout|[Tt]imed out|[Ee]xpected|EXPECTED|[Aa]borted|did not|could not/ {
            worded[current] = $0
        }
        END {
            for (i = 1; i <= count; ++i) {
                n = order[i]
                line = (n in told) ? told[n] \
                     : (n in worded) ? worded[n] \
                     : (n in last) ? "(no failing line in its output; its last line:) " last[n] : "(no output)"
                printf "  %s (%s)\n      %s\n", n, status[n], line
            }
        }' "$log")
    count=0
    [ -n "$red" ] && count=$(grep -c '^  [^ ]' <<<"$red")
    if ! summary=$(grep -E '^[0-9]+% tests passed' "$log"); then
        summary="CTest did not finish; see $log"
        count=$((count + 1))
    fi
    echo "round $round of $rounds: $summary ($((SECONDS - start)) s, $((3 * cores)) at once beside $cores busy loops)"
    [ -n "$red" ] && printf '%s\n' "$red"
    red_total=$((red_total + count))
done

echo "suite under load, $tree: $red_total red in $rounds rounds (logs in $logs)"
[ "$red_total" -eq 0 ]
