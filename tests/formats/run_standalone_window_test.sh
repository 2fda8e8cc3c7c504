#!/usr/bin/env bash
# The built standalone application starts on the (virtual) display, shows a
# window named "QEL-Trivexv2" within 20 seconds and keeps running until it is
# asked to close by a signal to its process id. Run under xvfb-run.
set -u
app="$1"

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"

# A bare virtual X server runs no window manager, so the window-manager atoms
# the framework looks up "if they exist" do not, and it would set a property
# named by atom 0 (an X error that ends the program). A client that stays
# connected keeps the server from resetting while the atoms are made.
xprop -root -spy >/dev/null 2>&1 &
keeper=$!
trap 'kill "$keeper" 2>/dev/null; rm -rf "$home"' EXIT
for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW WM_CHANGE_STATE WM_STATE _NET_WM_PING \
            _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO _NET_WM_STATE \
            _NET_WM_STATE_HIDDEN _NET_WM_STATE_FULLSCREEN _NET_FRAME_EXTENTS _NET_WORKAREA \
            _NET_WM_ALLOWED_ACTIONS _NET_WM_ACTION_RESIZE _NET_WM_ACTION_FULLSCREEN \
            _NET_WM_ACTION_MINIMIZE _NET_WM_ACTION_CLOSE _MOTIF_WM_HINTS; do
    xprop -root -f "QEL_TEST_$atom" 32a -set "QEL_TEST_$atom" "$atom" >/dev/null 2>&1
done

# SIGTERM (a session logout) and SIGINT are close requests like the window's
# close button: the application saves (the plug-in's state into the
# standalone's settings, the plug-in's own settings) and quits by itself.
for signal in TERM INT; do
    rm -rf "$home/.config" "$home/config"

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

    # On a loaded machine the window can show before the application has
    # taken the signals over: wait until its SIGTERM is caught (bit 15 of
    # SigCgt), as a logout comes at any time after that.
    for _ in $(seq 1 200); do
        mask="$(awk '/^SigCgt:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)"
        [ -n "$mask" ] && (( (16#$mask >> 14) & 1 )) && break
        sleep 0.1
    done

    kill -"$signal" "$pid"
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "SIG$signal: still running 10 s later"; kill -KILL "$pid"; exit 1
    fi
    wait "$pid"
    status=$?
    if grep -q -i 'leak' "$home/app.log"; then
        echo "leak report:"; cat "$home/app.log"; exit 1
    fi
    if grep -q 'JUCE Assertion failure' "$home/app.log"; then
        echo "assertion:"; cat "$home/app.log"; exit 1
    fi
    [ "$status" -eq 0 ] || { echo "SIG$signal: exit status $status"; cat "$home/app.log"; exit 1; }
    grep -q 'name="filterState"' "$home/.config/QEL-Trivexv2.settings" 2>/dev/null \
        || { echo "SIG$signal: the plug-in's state was not saved"; ls -laR "$home"; exit 1; }
    [ -f "$home/config/Qelwerk/QEL-Trivexv2.ini" ] \
        || { echo "SIG$signal: the plug-in's settings were not saved"; exit 1; }
done
echo "ok"
