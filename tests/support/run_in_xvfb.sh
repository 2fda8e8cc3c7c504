#!/usr/bin/env bash
# Runs a command in a virtual X server of its own, with DISPLAY and XAUTHORITY
# set for it, and exits with its status; the server ends with it.
#
# The server picks its display number itself and says which (-displayfd): it
# takes the first number whose lock file and sockets (the one in
# /tmp/.X11-unix and the abstract one) it can all have. A number chosen
# beforehand by looking for a free lock file, as `xvfb-run -a` does, is not
# settled: with many tests starting at once on a busy machine, a test could
# find another test's server at its number (one still stopping held the
# sockets), which refused it for want of that server's cookie, and the test
# ran with no display. The cookie is written for any display number, since
# the number is known only once the server is up.
#
# Usage: run_in_xvfb.sh COMMAND [ARGUMENT...]
set -u

if [ "$#" -eq 0 ]; then
    echo "usage: run_in_xvfb.sh COMMAND [ARGUMENT...]" >&2
    exit 2
fi

folder=$(mktemp -d "${TMPDIR:-/tmp}/qel-xvfb.XXXXXX") || exit 1
server=""
command=""

finish()
{
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null
        wait "$server" 2>/dev/null
    fi
    rm -rf "$folder"
}
trap finish EXIT

# A stop signal before the command runs ends the script as the signal would,
# and the server with it (the EXIT trap runs); once it runs, the signal goes
# on to the command (below).
stop()
{
    if [ -n "$command" ]; then
        kill -"$1" "$command" 2>/dev/null
    else
        exit "$2"
    fi
}
trap 'stop TERM 143' TERM
trap 'stop INT 130' INT
trap 'stop HUP 129' HUP

# bash starts a background command with SIGINT and SIGQUIT ignored (there is
# no job control here), and a command started so could not be stopped by the
# SIGINT passed on to it. They get back the handling this script was given.
restored=()
ignored=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status 2>/dev/null)
for signal in INT:2 QUIT:3; do
    if [ -n "$ignored" ] && (( (16#$ignored >> (${signal#*:} - 1) & 1) == 0 )); then
        restored+=("--default-signal=${signal%:*}")
    fi
done

# Family "any", no address, no display number: MIT-MAGIC-COOKIE-1 and the cookie.
: > "$folder/Xauthority"
printf 'ffff 0000  0000  0012 4d49542d4d414749432d434f4f4b49452d31 0010 %s\n' "$(mcookie)" \
    | xauth -q -f "$folder/Xauthority" nmerge - || exit 1

# The server writes its number to the pipe once it takes clients, and a
# server that could not start closes it unwritten. It never resets: a reset,
# when its last client goes, drops the atoms and properties a test made for
# the framework (the window-manager atoms it looks up only if they exist),
# and on a busy machine the client meant to keep it from resetting may
# connect late. A few tries: one that
# lost a number's lock file to a server stopping at that moment gives up.
mkfifo "$folder/display" || exit 1
number=""
for _ in 1 2 3 4 5; do
    Xvfb -displayfd 3 -auth "$folder/Xauthority" -nolisten tcp -noreset -screen 0 1280x1024x24 \
         3>"$folder/display" >"$folder/server.log" 2>&1 &
    server=$!
    read -r -t 60 number < "$folder/display"
    [ -n "$number" ] && break
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    server=""
done

if [ -z "$number" ]; then
    echo "run_in_xvfb.sh: no virtual X server could be started; the last one said:" >&2
    cat "$folder/server.log" >&2
    exit 1
fi

# A stop signal (the folder guard passes SIGTERM, SIGINT and SIGHUP on to
# this script alone) goes on to the command, and the server goes after it.
# (sh between them: env would take a first argument holding "=" for a variable.)
DISPLAY=":$number" XAUTHORITY="$folder/Xauthority" env "${restored[@]}" sh -c 'exec "$@"' sh "$@" &
command=$!
while :; do
    wait "$command"
    status=$?
    # Past 128 either the command's end by a signal or a signal that broke the wait.
    if [ "$status" -gt 128 ] && kill -0 "$command" 2>/dev/null; then
        continue
    fi
    exit "$status"
done
