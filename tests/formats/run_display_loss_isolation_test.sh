#!/usr/bin/env bash
# The standalone window test's lost display - its own X server killed - while
# a program that was given no display builds the editor (the render tool
# paints it into a file) with the DISPLAY the suite hands every test
# (./test.sh names no server there; :none when none is set, as with DISPLAY
# unset the framework goes to :0, a server this test did not start). It may
# not reach that server, so its log names no client, and it ends with status
# 0. Should it reach it, the server is killed at once, while the program is
# connected. Run without a server of its own, beside the rest of the suite. The render
# tool is $1.
set -u
render="$1"
source "$(dirname "$0")/standalone_app_support.sh"

standalone_make_home
given="${DISPLAY:-:none}"
standalone_own_display

DISPLAY="$given" "$render" --editor-png "$home/given.png" &
given_pid=$!

# At most two minutes: the sanitizer builds paint slowly.
for _ in $(seq 1 1200); do
    kill -0 "$given_pid" 2>/dev/null || break
    grep -q 'client [0-9]* connected' "$home/server.log" && break
    sleep 0.1
done
kill -KILL "$own_server"
wait "$own_server" 2>/dev/null
own_server=""
wait "$given_pid"
given_status=$?

failed=0
if grep -q 'client [0-9]* connected' "$home/server.log"; then
    echo "a program without a display of its own reached the test's X server ($DISPLAY):"
    cat "$home/server.log"
    failed=1
fi
if [ "$given_status" -ne 0 ] || [ ! -s "$home/given.png" ]; then
    echo "DISPLAY $given: exit status $given_status, picture $(stat -c %s "$home/given.png" 2>/dev/null || echo missing)"
    failed=1
fi
[ "$failed" -eq 0 ] && echo "ok"
exit "$failed"
