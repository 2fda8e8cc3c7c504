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
loops=()
stop_loops()
{
    [ "${#loops[@]}" -gt 0 ] && kill "${loops[@]}" 2>/dev/null
    wait 2>/dev/null
}
trap stop_loops EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
for _ in $(seq "$cores"); do
    sh -c 'while :; do :; done' &
    loops+=($!)
done

logs="$tree/suite-under-load"
mkdir -p "$logs"
red_total=0
for round in $(seq "$rounds"); do
    log="$logs/round-$round.log"
    start=$SECONDS
    ctest --test-dir "$tree" --output-on-failure --parallel $((3 * cores)) "${labels[@]}" "$@" >"$log" 2>&1
    # Each red test, with the first line of its output that tells a failure
    # (a test's output follows its status line when it fails).
    red=$(awk '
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
        current != "" && !(current in first) && NF > 0 \
            && ($0 ~ /: Failure$|FAILED|[Ff]ail|[Ee]rror|ERROR|[Aa]ssert|Sanitizer|runtime error|[Tt]imeout|[Tt]imed out|[Ee]xpected/) {
            first[current] = $0
        }
        END {
            for (i = 1; i <= count; ++i) {
                n = order[i]
                printf "  %s (%s)\n      %s\n", n, status[n], (n in first) ? first[n] : "(no failing line in its output)"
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
