#!/usr/bin/env bash
# The folder guard's cases: each runs a command through the built guard
# (the argument) with a scratch TMPDIR, and checks its status, its report and
# that its temporary folder, and the command's TMPDIR with it, went, whatever
# the command left there. (CTest's timeout kills the guard with the test:
# nothing is left to remove its folder, so there is no case for it.)
set -u
guard="$1"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/qel-guard-cases.XXXXXX")" || exit 1
trap 'chmod -R u+rwx "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
failures=0
passed=0
skipped=0
# What starts the guard: nothing, another user's identity, or a program that
# ignores SIGCHLD.
starter=()

# check NAME STATUS REPORT COMMAND...: REPORT is an extended regular
# expression a line of the guard's stderr must match (after the report's
# first line, when it fails the test); empty, its stderr must be empty.
check()
{
    local name="$1" expected="$2" report="$3"
    shift 3
    local tmp="$scratch/tmp" status
    mkdir -p -m 777 "$tmp"
    TMPDIR="$tmp" "${starter[@]}" "$guard" "$@" 2>"$scratch/stderr" >/dev/null
    status=$?
    local problems=()
    [ "$status" -eq "$expected" ] || problems+=("status $status, expected $expected")
    if [ -z "$report" ]; then
        [ ! -s "$scratch/stderr" ] || problems+=("a report where none was expected")
    elif ! grep -Eq -- "$report" "$scratch/stderr"; then
        problems+=("no line matching: $report")
    fi
    if [ "$expected" -eq 1 ] && ! grep -q '^user_folders_guard: the test wrote into the folders its environment names (HOME, XDG_\*):$' "$scratch/stderr"; then
        problems+=("no report's first line")
    fi
    [ -z "$(ls -A "$tmp")" ] || problems+=("left in TMPDIR: $(ls -A "$tmp")")
    if [ "${#problems[@]}" -eq 0 ]; then
        passed=$((passed + 1))
    else
        failures=$((failures + 1))
        echo "FAILED: $name" >&2
        printf '  %s\n' "${problems[@]}" >&2
        sed 's/^/  | /' "$scratch/stderr" >&2
    fi
    rm -rf "$tmp" "$scratch/stderr"
}

check "a clean test passes" 0 "" true
check "the skip status is kept" 77 "" sh -c 'exit 77'
check "a failure's status is kept" 3 "" sh -c 'exit 3'
check "a test killed by a signal ends as a shell reports it" 143 "" sh -c 'kill -TERM $$'
# What it made in its TMPDIR goes, unreported, as the test had no time to.
check "a test that aborts leaves nothing in TMPDIR" 134 "" \
    sh -c 'folder="$(mktemp -d)" && : > "$folder/file" && : > "$(mktemp)" && kill -ABRT $$'
# Ignored, SIGCHLD would have the kernel reap the test and its status with
# it; the test is given it as the guard was (bit 16 of the mask).
starter=(perl -e '$SIG{CHLD} = "IGNORE"; exec @ARGV or die "$!"')
check "a failure's status is kept when SIGCHLD is ignored" 3 "" sh -c 'exit 3'
check "the test finds SIGCHLD ignored" 0 "" grep -Eq '^SigIgn:\s*[0-9a-f]*[13579bdf][0-9a-f]{4}$' /proc/self/status
starter=(env DISPLAY=:0 XAUTHORITY=/nonexistent)
check "the test is given no X server" 0 "" sh -c '[ "$DISPLAY" = ":none" ] && [ -z "${XAUTHORITY+set}" ]'
starter=()
check "a command that is not found" 127 "no-such-command-here" no-such-command-here
check "a write at depth 5" 1 "^  XDG_DATA_HOME: a/b/c/d/e$" \
    sh -c 'mkdir -p "$XDG_DATA_HOME/a/b/c/d" && : > "$XDG_DATA_HOME/a/b/c/d/e"'
check "a hidden file" 1 "^  HOME: \\.settings$" sh -c ': > "$HOME/.settings"'
check "a folder removed" 1 "^  XDG_CACHE_HOME: the folder itself went$" sh -c 'rmdir "$XDG_CACHE_HOME"'
check "a socket left in the runtime folder" 1 "^  XDG_RUNTIME_DIR: bus \\(a socket\\)$" \
    perl -MSocket -e 'my $s; socket($s, AF_UNIX, SOCK_STREAM, 0) && bind($s, pack_sockaddr_un("$ENV{XDG_RUNTIME_DIR}/bus")) or die "$!"'
check "a write beside the folders" 1 "^  beside the folders: stray$" sh -c ': > "$HOME/../stray"'
check "a report that names the first entries and counts the rest" 1 "^  \\.\\.\\. and 61 more$" \
    sh -c 'mkdir "$HOME/many" && cd "$HOME/many" && for i in $(seq 100); do : > "$i"; done'

# A folder replaced by a link: named, and what it points at is neither
# reported nor removed, nor what a TMPDIR replaced by a link points at.
mkdir -p "$scratch/elsewhere" && : > "$scratch/elsewhere/kept"
check "a folder replaced by a link" 1 "^  XDG_STATE_HOME: the folder itself was replaced \\(a link\\)$" \
    sh -c 'rmdir "$XDG_STATE_HOME" "$TMPDIR" && ln -s "$1" "$XDG_STATE_HOME" && ln -s "$1" "$TMPDIR"' sh "$scratch/elsewhere"
[ -e "$scratch/elsewhere/kept" ] || { echo "FAILED: the link's target was emptied" >&2; failures=$((failures + 1)); }

# Read-only and unreadable folders left behind are removed all the same; as
# root the modes hold back nothing, so they are tried as another user too.
leave_locked='mkdir -p "$HOME/locked/inner" && : > "$HOME/locked/inner/file" && chmod 500 "$HOME/locked/inner" && chmod 000 "$HOME/locked"'
check "read-only folders left behind" 1 "^  HOME: locked/inner/file$" sh -c "$leave_locked"
# (Only where that user can reach the built guard and the scratch folder.)
chmod 755 "$scratch"
nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null \
   && "${nobody[@]}" test -x "$guard" && "${nobody[@]}" test -x "$scratch"; then
    starter=("${nobody[@]}")
    check "read-only folders left behind by another user" 1 "^  HOME: locked/inner/file$" sh -c "$leave_locked"
    starter=()
    # As /tmp, the test's TMPDIR takes a program the test runs as another user.
    check "a test that writes its TMPDIR as another user" 0 "" \
        "${nobody[@]}" sh -c 'folder="$(mktemp -d)" && : > "$folder/file"'
else
    skipped=$((skipped + 1))
    echo "SKIPPED: read-only folders left behind by another user (needs root, setpriv and a guard and folder that nobody can reach)" >&2
fi

# A user or a runner stopping the guard stops the test, and the
# folders still go.
mkdir -m 777 "$scratch/tmp"
TMPDIR="$scratch/tmp" "$guard" sh -c ': > "$1/started"; exec sleep 60' sh "$scratch" 2>/dev/null &
guarded=$!
while [ ! -e "$scratch/started" ] && kill -0 "$guarded" 2>/dev/null; do sleep 0.01; done
kill -TERM "$guarded"
wait "$guarded"
status=$?
if [ "$status" -eq 143 ] && [ -z "$(ls -A "$scratch/tmp")" ]; then
    passed=$((passed + 1))
else
    failures=$((failures + 1))
    echo "FAILED: a stopped guard stops the test: status $status, left: $(ls -A "$scratch/tmp")" >&2
fi

echo "user_folders_guard cases: $passed passed, $failures failed, $skipped skipped"
[ "$failures" -eq 0 ]
