#!/usr/bin/env bash
# The plug-in binaries and the render tool hold nothing of the standalone
# application: not our application class, its close requests or its settings
# check, nor the framework's standalone window and plug-in holder. A unity
# batch that put a standalone source beside the processor would bring them
# all into every binary that links the plug-in library.
#
#   check_no_standalone_symbols.sh NM STANDALONE BINARY...
#
# The standalone itself must hold every name looked for, so a name that no
# longer exists fails here instead of passing unseen.
set -u
nm="$1" standalone="$2"
shift 2

names=(StandaloneApplication StandaloneCloseRequest StandaloneSettingsCheck
       juce::StandaloneFilterWindow juce::StandalonePluginHolder juce_CreateApplication)
pattern="$(IFS='|'; echo "${names[*]}")"
status=0

symbols="$(mktemp)"
trap 'rm -f "$symbols"' EXIT

# Reads the symbols of $1 into $symbols; a binary without any (stripped)
# would pass unseen, so that fails too.
read_symbols()
{
    "$nm" -C "$1" >"$symbols" && [ -s "$symbols" ] || { echo "cannot read the symbols of $1"; return 1; }
}

# Each name once, as the standalone holds them.
if read_symbols "$standalone"; then
    held="$(grep -o -E "$pattern" "$symbols" | sort -u)"
    for name in "${names[@]}"; do
        grep -q -x -F "$name" <<<"$held" || { echo "the standalone holds no $name: the names looked for are stale"; status=1; }
    done
else
    status=1
fi

for binary in "$@"; do
    read_symbols "$binary" || { status=1; continue; }
    found="$(grep -E "$pattern" "$symbols")"
    if [ -n "$found" ]; then
        echo "$binary holds $(wc -l <<<"$found") symbols of the standalone application, among them:"
        head -n 20 <<<"$found"
        status=1
    else
        echo "$binary: none"
    fi
done
exit "$status"
