#!/usr/bin/env bash
# The built standalone application starts on the (virtual) display, shows a
# window named "QEL-Trivexv2" (waited for two minutes at most, which only
# ends a hang) and keeps running until it is asked to close by a signal to
# its process id, and saves what it had when its X server goes away. Run in a virtual X server of its own, with the click program
# (tests/formats/x_click.cpp) as $2.
set -u
app="$1"
click="$2"
source "$(dirname "$0")/standalone_app_support.sh"

standalone_make_home
standalone_prepare_display

# SIGTERM (a session logout), SIGINT and SIGHUP (its terminal closed) are
# close requests like the window's close button: the application saves (the
# plug-in's state into the standalone's settings, the plug-in's own settings)
# and quits by itself.
for signal in TERM INT HUP; do
    rm -rf "$home/.config" "$home/config"

    standalone_start "$app"
    standalone_expect_window 120 "SIG$signal"
    standalone_close_with "$signal"

    grep -q 'name="filterState"' "$(standalone_settings_file)" 2>/dev/null \
        || { echo "SIG$signal: the plug-in's state was not saved"; ls -laR "$home"; exit 1; }
    [ -f "$home/config/Qelwerk/QEL-Trivexv2.ini" ] \
        || { echo "SIG$signal: the plug-in's settings were not saved"; exit 1; }
done
untouched_state="$(standalone_saved_state)"

# A step switched off, then closed: the state it saves.
rm -rf "$home/.config" "$home/config"
standalone_start "$app"
standalone_expect_window 120 "changed"
standalone_switch_a_step_off "$click"
standalone_close_with TERM
changed_state="$(standalone_saved_state)"
[ -n "$changed_state" ] && [ "$changed_state" != "$untouched_state" ] \
    || { echo "changed: the saved state does not show the change"; exit 1; }

# The X server goes away (a logout, a lost ssh -X link, an Xwayland crash)
# right after the same change: the application cannot go on, but it saves the
# same state before it ends, with status 1 as an X client that lost its
# display does. A server of its own, so that killing it ends nothing else.
rm -rf "$home/.config" "$home/config"
outer_display="$DISPLAY" outer_keeper="$keeper"
standalone_own_display
standalone_prepare_display
standalone_start "$app"
standalone_expect_window 120 "display lost"
standalone_switch_a_step_off "$click"
kill -KILL "$own_server"
wait "$own_server" 2>/dev/null
standalone_expect_end "display lost"
[ "$status" -eq 1 ] || { echo "display lost: exit status $status"; cat "$home/app.log"; exit 1; }
[ "$(standalone_saved_state)" = "$changed_state" ] \
    || { echo "display lost: the state with the change was not saved:"; cat "$home/app.log"; ls -laR "$home"; exit 1; }
grep -q 'connection to the display was lost; the settings were saved' "$home/app.log" \
    || { echo "display lost: no notice"; cat "$home/app.log"; exit 1; }
kill "$keeper" 2>/dev/null
export DISPLAY="$outer_display"
keeper="$outer_keeper" own_server=""

# Started through nohup, it stays when its terminal closes.
rm -rf "$home/.config" "$home/config"
standalone_start "$app" nohup
standalone_expect_window 120 "nohup"
standalone_wait_until_caught TERM
kill -HUP "$pid"
sleep 1
kill -0 "$pid" 2>/dev/null || { echo "nohup: SIGHUP ended it"; cat "$home/app.log"; exit 1; }
standalone_close_with TERM
echo "ok"
