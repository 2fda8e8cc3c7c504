#!/usr/bin/env bash
# The built standalone application starts on the (virtual) display, shows a
# window named "QEL-Trivexv2" within 20 seconds and keeps running until it is
# asked to close by a signal to its process id. Run under xvfb-run.
set -u
app="$1"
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
    standalone_expect_window 20 "SIG$signal"
    standalone_close_with "$signal"

    grep -q 'name="filterState"' "$(standalone_settings_file)" 2>/dev/null \
        || { echo "SIG$signal: the plug-in's state was not saved"; ls -laR "$home"; exit 1; }
    [ -f "$home/config/Qelwerk/QEL-Trivexv2.ini" ] \
        || { echo "SIG$signal: the plug-in's settings were not saved"; exit 1; }
done

# Started through nohup, it stays when its terminal closes.
rm -rf "$home/.config" "$home/config"
standalone_start "$app" nohup
standalone_expect_window 20 "nohup"
standalone_wait_until_caught TERM
kill -HUP "$pid"
sleep 1
kill -0 "$pid" 2>/dev/null || { echo "nohup: SIGHUP ended it"; cat "$home/app.log"; exit 1; }
standalone_close_with TERM
echo "ok"
