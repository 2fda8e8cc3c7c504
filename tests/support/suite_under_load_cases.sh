#!/usr/bin/env bash
# The suite-under-load script's cases, on a tiny CTest tree of its own (no
# real suite): each red test is listed with a line that tells its failure,
# not one that only names it; a SIGTERM or SIGINT ends the round at once,
# with ctest, the tests and what they started, and the busy loops; a SIGKILL
# leaves no busy loop spinning.
set -u
script="$1"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/qel-load-cases.XXXXXX")" || exit 1
# Only what a case found the script to have started is ended here, by id:
# the round's session when ctest has one of its own, else each process.
own_session=$(ps -o sid= -p $$ | tr -d ' ')
sessions=()
processes=()
end_left()
{
    local session
    for session in "${sessions[@]}"; do
        pkill -KILL -s "$session" 2>/dev/null
    done
    [ "${#processes[@]}" -eq 0 ] || kill -KILL "${processes[@]}" 2>/dev/null
    sessions=()
    processes=()
}
trap 'end_left; rm -rf "$scratch"' EXIT
failures=0
fail()
{
    failures=$((failures + 1))
    echo "FAILED: $1" >&2
    shift
    printf '  %s\n' "$@" >&2
}

tree="$scratch/tree"
mkdir -p "$tree"
: >"$tree/CMakeCache.txt"
cat >"$tree/CTestTestfile.cmake" <<EOF
add_test(Sleeps "/bin/sh" "-c" "sleep 60 & echo \"\$\$ \$!\" > '$scratch/started.tmp' && mv '$scratch/started.tmp' '$scratch/started'; wait")
add_test(Suite.Passes "/bin/sh" "-c" "echo 'an error here is no failure'")
add_test(Suite.ReportsFailure "/bin/sh" "-c" "printf '%s\\\\n' 'Note: Google Test filter = Suite.ReportsFailure' '[ RUN      ] Suite.ReportsFailure' 'a reader error was told, as expected' 'x.cpp:12: Failure' 'Expected equality of these values:' '[  FAILED  ] Suite.ReportsFailure (0 ms)'; exit 1")
add_test(script.ExpectedFailTimedOut "/bin/sh" "-c" "echo 'script.ExpectedFailTimedOut: starting'; echo 'the server did not answer'; exit 1")
EOF

# What each red test is listed with.
output=$(bash "$script" "$tree" 1 -E Sleeps 2>&1)
status=$?
problems=()
[ "$status" -eq 1 ] || problems+=("status $status, expected 1")
grep -q '^round 1 of 1: 33% tests passed, 2 tests failed out of 3' <<<"$output" || problems+=("no round summary with two of three failed")
for expected in "Suite.ReportsFailure|x.cpp:12: Failure" "script.ExpectedFailTimedOut|the server did not answer"; do
    name=${expected%%|*}
    line=${expected#*|}
    listed=$(grep -A1 "^  $name (" <<<"$output" | sed -n '2s/^      //p')
    [ "$listed" = "$line" ] || problems+=("$name listed with '$listed', expected '$line'")
done
! grep -q '^  Suite.Passes' <<<"$output" || problems+=("a passed test listed")
[ "${#problems[@]}" -eq 0 ] || fail "red tests' lines" "${problems[@]}" "its output:" "$output"

# The script's children once its sleeping test has started (gives up after
# a minute): ctest, in a session of its own, and the busy loops.
start_sleeping()
{
    rm -f "$scratch/started"
    # Started as from a terminal: bash would start a background job with
    # SIGINT ignored, and an ignored signal cannot be trapped.
    env --default-signal=INT bash "$script" "$tree" 1 -R Sleeps >"$scratch/out" 2>&1 &
    started=$!
    processes=("$started")
    for _ in $(seq 600); do
        [ -e "$scratch/started" ] || ! kill -0 "$started" 2>/dev/null && break
        sleep 0.1
    done
    read -r test_pid test_child <"$scratch/started" 2>/dev/null || { test_pid=""; test_child=""; }
    [ -n "$test_pid" ] && processes+=("$test_pid" "$test_child")
    session=""
    [ -n "$test_pid" ] && session=$(ps -o sid= -p "$test_pid" | tr -d ' ')
    loops=()
    local child
    for child in $(ps -o pid= --ppid "$started"); do
        if [ "$child" = "$session" ] && [ "$session" != "$own_session" ]; then
            sessions+=("$session")
        else
            loops+=("$child")
        fi
    done
    processes+=("${loops[@]}")
}

# Whether any of the given processes still runs (zombies have ended).
any_running()
{
    [ "$#" -gt 0 ] && ps -o stat= -p "$(IFS=,; echo "$*")" 2>/dev/null | grep -qv '^Z'
}

# Waits up to ten seconds for a condition (a command) to stop holding.
within_ten_seconds()
{
    for _ in $(seq 100); do
        "$@" || return 0
        sleep 0.1
    done
    return 1
}

for case in TERM:143 INT:130; do
    signal=${case%:*}
    expected=${case#*:}
    start_sleeping
    problems=()
    if [ -z "$test_pid" ]; then
        fail "SIG$signal" "the sleeping test never started; the script said:" "$(cat "$scratch/out")"
        end_left
        wait "$started" 2>/dev/null
        continue
    fi
    [ "${#loops[@]}" -gt 0 ] || problems+=("no busy loop found")
    kill -"$signal" "$started"
    # At once: the test sleeps a minute; this allows ten seconds.
    if ! within_ten_seconds kill -0 "$started" 2>/dev/null; then
        problems+=("still running ten seconds after the signal")
        kill -KILL "$started" 2>/dev/null
    fi
    wait "$started" 2>/dev/null
    status=$?
    [ "$status" -eq "$expected" ] || problems+=("status $status, expected $expected")
    ! any_running "$test_pid" "$test_child" || problems+=("the test or its child is left running")
    if [ "${#sessions[@]}" -eq 1 ]; then
        left=$(ps -s "${sessions[0]}" -o stat=,pid=,args= 2>/dev/null | grep -v '^Z')
        [ -z "$left" ] || problems+=("left in ctest's session: $left")
    fi
    ! any_running "${loops[@]}" || problems+=("busy loops left running")
    [ "${#problems[@]}" -eq 0 ] || fail "SIG$signal" "${problems[@]}"
    end_left
done

# A SIGKILL: nothing of the script can act, and every busy loop ends by
# itself. The round it leaves is ended here.
start_sleeping
if [ -z "$test_pid" ]; then
    fail "SIGKILL" "the sleeping test never started; the script said:" "$(cat "$scratch/out")"
else
    problems=()
    [ "${#loops[@]}" -gt 0 ] || problems+=("no busy loop found")
    # Out of the job table: bash would tell its kill on stderr.
    disown "$started"
    kill -KILL "$started"
    within_ten_seconds any_running "${loops[@]}" || problems+=("busy loops still running ten seconds after the script was killed")
    [ "${#problems[@]}" -eq 0 ] || fail "SIGKILL" "${problems[@]}"
fi
end_left

echo "suite_under_load.sh cases: $((4 - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
