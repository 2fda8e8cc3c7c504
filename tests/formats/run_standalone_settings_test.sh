#!/usr/bin/env bash
# The standalone application's own settings file cannot keep it from
# starting: on each hostile file it shows its window within the bound, moves
# the file aside whole (".bad" beside it) and saves fresh settings when
# asked to close. A file it wrote itself, edited, is read and its values
# kept. A settings file that is a link stays one, and what it points at is
# written only when it is a settings file. A saved state that gives no block
# costs only itself, and one whose length lost a digit is read whole. Run
# in a virtual X server of its own.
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
    standalone_expect_window 120 "$case"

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
standalone_expect_window 120 "first run"
standalone_close_with TERM
grep -q 'name="shouldMuteInput" val="1"' "$settings" \
    || { echo "the first run saved no input muting:"; other_keys; exit 1; }
sed -i -e 's|name="shouldMuteInput" val="1"|name="shouldMuteInput" val="0"|' \
       -e 's|</PROPERTIES>|  <VALUE name="lastStateFile" val="/tmp/a \&amp; b.xml"/>\n</PROPERTIES>|' "$settings"
state="$(grep 'name="filterState"' "$settings")"

standalone_start "$app"
standalone_expect_window 120 "good file"
standalone_close_with TERM
ls "$home/.config"/*.bad >/dev/null 2>&1 && { echo "a good file was moved aside"; exit 1; }
grep -q 'name="shouldMuteInput" val="0"' "$settings" \
    || { echo "the input muting was not kept:"; other_keys; exit 1; }
grep -q 'name="lastStateFile" val="/tmp/a &amp; b.xml"' "$settings" \
    || { echo "a key was not kept:"; other_keys; exit 1; }
[ "$(grep 'name="filterState"' "$settings")" = "$state" ] \
    || { echo "the plug-in's state changed"; exit 1; }
# Where the plug-in keeps a saved state it could not read.
refused_states="$XDG_CONFIG_HOME/Qelwerk/QEL-Trivexv2 refused states"
[ -z "$(ls -A "$refused_states" 2>/dev/null)" ] || { echo "a good state was kept as refused:"; ls -la "$refused_states"; exit 1; }
good_state="$(standalone_saved_state)"
# The settings file as a link into a dotfiles folder stays a link: the first
# run makes the file at its end, the next reads it (edited by hand) and
# writes it back.
dotfile="$home/dotfiles/trivex.settings"
rm -rf "$home/.config" "$home/config" "$home/dotfiles"
mkdir -p "$home/.config" "$home/dotfiles"
ln -s "$dotfile" "$settings"
for run in "link, first run" "link, second run"; do
    standalone_start "$app"
    standalone_expect_window 120 "$run"
    standalone_close_with TERM
    [ -L "$settings" ] && [ "$(readlink "$settings")" = "$dotfile" ] \
        || { echo "$run: the link was replaced:"; ls -la "$home/.config"; exit 1; }
    grep -q 'name="filterState"' "$dotfile" \
        || { echo "$run: nothing was written at the link's end"; ls -la "$home/dotfiles"; exit 1; }
    [ "$(ls -A "$home/dotfiles")" = "trivex.settings" ] \
        || { echo "$run: files left beside the link's end:"; ls -la "$home/dotfiles"; exit 1; }
    if [ "$run" = "link, first run" ]; then
        sed -i 's|name="shouldMuteInput" val="1"|name="shouldMuteInput" val="0"|' "$dotfile"
    fi
done
grep -q 'name="shouldMuteInput" val="0"' "$dotfile" \
    || { echo "the edited value at the link's end was not read"; exit 1; }

# A link to a file that is not its settings, or one that loops: both the
# link and what it points at stay as they were, and the run keeps nothing.
for case in "shell start-up file" "loop"; do
    rm -rf "$home/.config" "$home/config" "$home/dotfiles"
    mkdir -p "$home/.config" "$home/dotfiles"
    if [ "$case" = loop ]; then
        ln -s "$settings" "$dotfile"
    else
        printf '# start-up\nexport PATH="$HOME/bin:$PATH"\n' >"$dotfile"
        cp "$dotfile" "$home/original"
    fi
    ln -s "$dotfile" "$settings"

    standalone_start "$app"
    standalone_expect_window 120 "$case"
    standalone_close_with TERM

    [ -L "$settings" ] && [ "$(readlink "$settings")" = "$dotfile" ] \
        || { echo "$case: the link was replaced:"; ls -la "$home/.config"; exit 1; }
    [ "$(ls -A "$home/.config")" = "QEL-Trivexv2.settings" ] && [ "$(ls -A "$home/dotfiles")" = "trivex.settings" ] \
        || { echo "$case: files were moved or made:"; ls -la "$home/.config" "$home/dotfiles"; exit 1; }
    if [ "$case" = loop ]; then
        [ -L "$dotfile" ] || { echo "$case: the link's end was replaced"; exit 1; }
    else
        cmp -s "$home/original" "$dotfile" || { echo "$case: the file the link points at changed"; exit 1; }
    fi
    grep -q "left as they are" "$home/app.log" || { echo "$case: no message about the link"; cat "$home/app.log"; exit 1; }
done

# A saved state whose length the framework's decoding refuses (-2^31 before
# the plug-in's own state) costs only that state: the file is read and
# written back with the window's place, the device setup and every other key
# as they were, the session's own state over the damaged one, and the
# plug-in keeps the damaged text once (it tells the user in the window); the
# next start, with nothing changed, finds nothing to keep.
rm -rf "$home/.config" "$home/config"
mkdir -p "$home/.config"
# The damaged text (some MB: never an argument), then the file as the
# framework writes it, with a device setup it cannot open here and keeps.
{ printf -- '-2147483648.'; sed -e 's|^[^.]*\.||' -e 's|"$||' <<<"$good_state" | tr -d '\n'; } >"$home/damaged"
{
    printf '<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<PROPERTIES>\r\n'
    printf '  <VALUE name="filterState" val="'; cat "$home/damaged"; printf '"/>\r\n'
    printf '  <VALUE name="windowX" val="37"/>\r\n  <VALUE name="windowY" val="41"/>\r\n'
    printf '  <VALUE name="audioSetup">\r\n'
    printf '    <DEVICESETUP deviceType="ALSA" audioOutputDeviceName="Card 9" audioDeviceRate="48000">\r\n'
    printf '      <MIDIINPUT name="Keys" identifier="keys-1"/>\r\n    </DEVICESETUP>\r\n  </VALUE>\r\n'
    printf '  <VALUE name="shouldMuteInput" val="0"/>\r\n'
    printf '  <VALUE name="lastStateFile" val="/tmp/a &amp; b.xml"/>\r\n'
    printf '  <VALUE name="anotherProgramsKey" val="kept"/>\r\n</PROPERTIES>\r\n'
} >"$settings"
other_keys >"$home/other-keys"
for run in "damaged state" "damaged state, next start"; do
    standalone_start "$app"
    standalone_expect_window 120 "$run"
    standalone_close_with TERM
    ls "$home/.config"/*.bad >/dev/null 2>&1 && { echo "$run: the file was moved aside"; ls -la "$home/.config"; exit 1; }
    other_keys | cmp -s - "$home/other-keys" \
        || { echo "$run: keys besides the state changed:"; other_keys | diff "$home/other-keys" -; exit 1; }
    [ "$(standalone_saved_state)" = "$good_state" ] \
        || { echo "$run: the session's own state was not written over the damaged one"; exit 1; }
done
kept=("$refused_states"/*)
[ "${#kept[@]}" -eq 1 ] && [ -f "${kept[0]}" ] \
    || { echo "the damaged state was not kept once:"; ls -la "$refused_states"; cat "$home/app.log"; exit 1; }
cmp -s "$home/damaged" "${kept[0]}" || { echo "the kept file does not hold the damaged state"; exit 1; }

# A length a digit short (one lost by hand) still gives the whole state: its
# text decides its own length. Nothing is kept, and the state is written back
# as it was, its length mended.
rm -rf "$home/.config" "$home/config" "$refused_states"
mkdir -p "$home/.config"
value="${good_state#*val=\"}"
value="${value%\"}"
digits="${value%%.*}"
{
    printf '<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<PROPERTIES>\r\n'
    printf '  <VALUE name="filterState" val="%s.' "${digits%?}"; printf '%s' "${value#*.}"; printf '"/>\r\n'
    printf '  <VALUE name="windowX" val="37"/>\r\n</PROPERTIES>\r\n'
} >"$settings"
standalone_start "$app"
standalone_expect_window 120 "a length a digit short"
standalone_close_with TERM
[ -z "$(ls -A "$refused_states" 2>/dev/null)" ] \
    || { echo "a length a digit short: the state was kept as refused:"; ls -la "$refused_states"; exit 1; }
[ "$(standalone_saved_state)" = "$good_state" ] \
    || { echo "a length a digit short: the state was not read whole"; exit 1; }
echo "ok"
