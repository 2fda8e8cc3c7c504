#!/usr/bin/env bash
# The standalone application's own settings file cannot keep it from
# starting: on each hostile file it shows its window within the bound, moves
# the file aside whole (".bad" beside it) and saves fresh settings when
# asked to close. A file it wrote itself, edited, is read and its values
# kept. Run under xvfb-run.
set -u
app="$1"
source "$(dirname "$0")/standalone_app_support.sh"

standalone_make_home
standalone_prepare_display
settings="$(standalone_settings_file)"

# Writes the hostile file named $1 to standard output.
hostile_file()
{
    case "$1" in
        nested)
            # 200,000 nested elements: the framework's parser recurses once per level.
            printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>'
            yes '<a>' | head -n 200000 | tr -d '\n'
            yes '</a>' | head -n 200000 | tr -d '\n'
            printf '</PROPERTIES>\n' ;;
        instruction)
            # A processing instruction before text inside an element: its parser never ends.
            printf '<?xml version="1.0"?><PROPERTIES><?x?>t<VALUE name="shouldMuteInput" val="1"/></PROPERTIES>' ;;
        compressed)
            # The compressed form: "CPRP", then a zlib stream (gzip's deflate
            # data behind zlib's header) inflating to 256 MiB that name 2^31-1 keys.
            printf 'CPRP\x78\x9c'
            { printf '\xff\xff\xff\x7f'; head -c 268435456 /dev/zero; } | gzip -1 -n | tail -c +11 | head -c -8 ;;
        keys)
            # A million keys: the framework's property set looks each one up in a list.
            printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>'
            seq 1 1000000 | sed 's/.*/<VALUE name="&"\/>/' | tr -d '\n'
            printf '</PROPERTIES>\n' ;;
    esac
}

for case in nested instruction compressed keys; do
    rm -rf "$home/.config" "$home/config"
    mkdir -p "$home/.config"
    hostile_file "$case" >"$home/original"
    cp "$home/original" "$settings"

    standalone_start "$app"
    standalone_expect_window 20 "$case"

    cmp -s "$home/original" "$settings.bad" \
        || { echo "$case: the file was not moved aside whole"; ls -la "$home/.config"; cat "$home/app.log"; exit 1; }
    grep -q "moved to $settings.bad" "$home/app.log" \
        || { echo "$case: no message about the file"; cat "$home/app.log"; exit 1; }

    standalone_close_with TERM
    grep -q 'name="filterState"' "$settings" 2>/dev/null \
        || { echo "$case: no fresh settings were saved"; ls -la "$home/.config"; exit 1; }
    cmp -s "$home/original" "$settings.bad" || { echo "$case: the file moved aside changed"; exit 1; }
done

# The keys besides the plug-in's state (which is some MB of base64).
other_keys() { grep -v 'name="filterState"' "$settings"; }

# A file the application wrote, with two values changed by hand: the input
# muting (which the framework reads at start and writes back at the end) and
# a key only the framework's state file chooser uses.
rm -rf "$home/.config" "$home/config"
standalone_start "$app"
standalone_expect_window 20 "first run"
standalone_close_with TERM
grep -q 'name="shouldMuteInput" val="1"' "$settings" \
    || { echo "the first run saved no input muting:"; other_keys; exit 1; }
sed -i -e 's|name="shouldMuteInput" val="1"|name="shouldMuteInput" val="0"|' \
       -e 's|</PROPERTIES>|  <VALUE name="lastStateFile" val="/tmp/a \&amp; b.xml"/>\n</PROPERTIES>|' "$settings"
state="$(grep 'name="filterState"' "$settings")"

standalone_start "$app"
standalone_expect_window 20 "good file"
standalone_close_with TERM
ls "$home/.config"/*.bad >/dev/null 2>&1 && { echo "a good file was moved aside"; exit 1; }
grep -q 'name="shouldMuteInput" val="0"' "$settings" \
    || { echo "the input muting was not kept:"; other_keys; exit 1; }
grep -q 'name="lastStateFile" val="/tmp/a &amp; b.xml"' "$settings" \
    || { echo "a key was not kept:"; other_keys; exit 1; }
[ "$(grep 'name="filterState"' "$settings")" = "$state" ] \
    || { echo "the plug-in's state changed"; exit 1; }
echo "ok"
