#!/usr/bin/env bash
# The built standalone application starts on the (virtual) display, shows a
# window named "QEL-Trivexv2" within 20 seconds and keeps running until it is
# stopped by its process id. Run under xvfb-run.
set -u
app="$1"

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"

"$app" >"$home/app.log" 2>&1 &
pid=$!

found=0
for _ in $(seq 1 100); do
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "the application ended early:"; cat "$home/app.log"; exit 1
    fi
    if xwininfo -root -tree 2>/dev/null | grep -q '"QEL-Trivexv2"'; then
        found=1; break
    fi
    sleep 0.2
done

if [ "$found" -ne 1 ]; then
    echo "no window named QEL-Trivexv2 within 20 s"; kill "$pid"; exit 1
fi

sleep 1
if ! kill -0 "$pid" 2>/dev/null; then
    echo "the application ended after showing its window:"; cat "$home/app.log"; exit 1
fi

kill -TERM "$pid"
wait "$pid"
status=$?
if grep -q -i 'leak' "$home/app.log"; then
    echo "leak report:"; cat "$home/app.log"; exit 1
fi
# Stopped by our signal (143) or a clean exit.
[ "$status" -eq 0 ] || [ "$status" -eq 143 ] || { echo "exit status $status"; cat "$home/app.log"; exit 1; }
echo "ok"
