#!/usr/bin/env bash
# The standalone window test's lost display - its own X server killed - while
# programs that were given no display build the editor (the render tool
# paints it into a file): one with the DISPLAY the suite hands every test
# (./test.sh names no server there), one with DISPLAY unset (the framework
# then goes to :0). Neither may reach that server, so its log names no client
# and both end with status 0. Should one reach it, the server is killed at
# once, while that program is connected. Run without xvfb-run, beside the
# rest of the suite. The render tool is $1.
set -u
render="$1"
source "$(dirname "$0")/standalone_app_support.sh"

standalone_make_home
given=(env -u DISPLAY)
[ -n "${DISPLAY+set}" ] && given=(env "DISPLAY=$DISPLAY")
standalone_own_display

"${given[@]}" "$render" --editor-png "$home/given.png" &
given_pid=$!
env -u DISPLAY "$render" --editor-png "$home/unset.png" &
unset_pid=$!

# At most two minutes: the sanitizer builds paint slowly.
for _ in $(seq 1 1200); do
    kill -0 "$given_pid" 2>/dev/null || kill -0 "$unset_pid" 2>/dev/null || break
    grep -q 'client [0-9]* connected' "$home/server.log" && break
    sleep 0.1
done
kill -KILL "$own_server"
wait "$own_server" 2>/dev/null
own_server=""
wait "$given_pid"
given_status=$?
wait "$unset_pid"
unset_status=$?

failed=0
if grep -q 'client [0-9]* connected' "$home/server.log"; then
    echo "a program without a display of its own reached the test's X server ($DISPLAY):"
    cat "$home/server.log"
    failed=1
fi
for run in "given $given_status" "unset $unset_status"; do
    read -r name status <<< "$run"
    if [ "$status" -ne 0 ] || [ ! -s "$home/$name.png" ]; then
        echo "DISPLAY $name: exit status $status, picture $(stat -c %s "$home/$name.png" 2>/dev/null || echo missing)"
        failed=1
    fi
done
[ "$failed" -eq 0 ] && echo "ok"
exit "$failed"
