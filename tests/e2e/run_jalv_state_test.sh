#!/usr/bin/env bash
# Saved states in a real LV2 host: jalv loads a state folder (jalv -l) whose
# state string is the framework's "<length>.<base64>" of the plug-in's state,
# then plays through run_jalv_test.sh. A state written from a non-default
# state must play as the command-line host plays that state, and so must its
# text after a length far over what the text holds (the text's bytes are
# taken, and the plug-in reads its own block from them). A length that is not
# plain digits or past any int, or bytes the plug-in's reader refuses, must
# leave jalv running with the default sequence. XDG folders the caller's
# session names are never written.
#
# Takes run_jalv_test.sh's arguments. Every case runs, then the ones that
# failed are named.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
args=("$@")
plugin_uri="" render_tool=""

while [ "$#" -gt 0 ]; do
    case "$1" in
        --plugin-uri)  plugin_uri="${2:-}"; shift 2 ;;
        --render-tool) render_tool="${2:-}"; shift 2 ;;
        *) shift ;;
    esac
done

fail()
{
    echo "run_jalv_state_test: $*" >&2
    exit 1
}

[ -n "$plugin_uri" ] && [ -x "$render_tool" ] || fail "usage: $0 (run_jalv_test.sh's arguments)"

for tool in od awk; do
    command -v "$tool" >/dev/null || fail "'$tool' is not installed"
done

work="$(mktemp -d "${TMPDIR:-/tmp}/qel-jalv-state.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# No user settings for the command-line host, and nothing it keeps in the
# user's folders, as in run_jalv_test.sh.
source "$here/../support/private_home.sh"
qel_private_home "$work/home"

# A state folder as lilv saves one, with the state string's text as given.
write_state_dir()
{
    local dir="$1" text="$2"
    mkdir -p "$dir"

    cat >"$dir/manifest.ttl" <<EOF
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .

<state.ttl>
	a pset:Preset ;
	lv2:appliesTo <$plugin_uri> ;
	rdfs:seeAlso <state.ttl> .
EOF

    cat >"$dir/state.ttl" <<EOF
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .

<>
	a pset:Preset ;
	lv2:appliesTo <$plugin_uri> ;
	state:state [
		<$plugin_uri:StateString> "$text"
	] .
EOF
}

# The state string the plug-in's LV2 wrapper stores for a state file: the
# framework's base64 (its own alphabet, bits taken from the lowest up, the
# byte count and a dot first) of the block getStateInformation gives: the
# magic 0x21324356 and the text's length (little-endian 32-bit each), the
# text, a zero byte.
state_string_of()
{
    local file="$1" length
    length="$(wc -c <"$file")"

    {
        printf '%s\n' 86 67 50 33 $((length & 255)) $(((length >> 8) & 255)) $(((length >> 16) & 255)) $(((length >> 24) & 255))
        od -An -v -tu1 "$file" | tr -s ' ' '\n'
        echo 0
    } | awk -v table='.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+' '
        function put(v) { printf "%s%s%s%s", substr(table, v % 64 + 1, 1), substr(table, int(v / 64) % 64 + 1, 1),
                                             substr(table, int(v / 4096) % 64 + 1, 1), substr(table, int(v / 262144) % 64 + 1, 1) }
        NF {
            b[n % 3] = $1
            if (++n % 3 == 0) put(b[0] + 256 * b[1] + 65536 * b[2])
        }
        END {
            # Four characters a group of three bytes, the last group padded
            # with zeros; the encoder writes 8n/6 + 3 characters.
            written = 4 * int(n / 3)
            if (n % 3 == 1) { put(b[0]); written += 4 }
            if (n % 3 == 2) { put(b[0] + 256 * b[1]); written += 4 }
            for (wanted = int(n * 8 / 6) + 3; written < wanted; ++written) printf "."
            if (written > wanted) exit 1
        }' | { printf '%s.' "$((length + 9))"; cat; }
}

# A non-default state, as the command-line host writes it.
"$render_tool" --set seqrow1_seqspd=5 --set seqrow1_seqsize=11 --set seqrow1_stp_ptch2=0.5 --set nscale_scale=2 \
    --bars 1 --save-state "$work/written.xml" || fail "the render tool could not write a state"
"$render_tool" --print --bars 2 >"$work/default.txt" && "$render_tool" --print --bars 2 --state "$work/written.xml" >"$work/written.txt" \
    || fail "the render tool failed"
cmp -s "$work/default.txt" "$work/written.txt" && fail "the written state plays the default sequence: it shows nothing"

written_string="$(state_string_of "$work/written.xml")" || fail "the written state could not be encoded"

written_text="${written_string#*.}"

# name|what jalv must play (default or written)|state string
cases=(
    "a written non-default state|written|$written_string"
    "2000000000 bytes before the written text|written|2000000000.$written_text"
    "a negative length before the written text|default|-5.$written_text"
    "a length past any int|default|99999999999999999999.AAAA"
    "2000000000 bytes for three zero bytes|default|2000000000.AAAA"
)

failed=()
count=0

# Folders a session may name as its home and its XDG ones, empty: jalv's
# plug-in, which keeps the states it refuses, must leave them as they are.
qel_private_home "$work/session"

for entry in "${cases[@]}"; do
    name="${entry%%|*}"
    rest="${entry#*|}"
    expected="${rest%%|*}"
    text="${rest#*|}"
    dir="$work/case$((++count))"
    write_state_dir "$dir" "$text"
    render=()
    [ "$expected" = written ] && render=(--render-state "$work/written.xml")
    echo "==== state string ${text:0:40}... ($name): jalv must play the $expected sequence"
    bash "$here/run_jalv_test.sh" "${args[@]}" --state-dir "$dir" "${render[@]}" || failed+=("$name")
done

written_there="$(find "$work/session" -mindepth 2 | tr '\n' ' ')"
[ -z "$written_there" ] || failed+=("the session's home and XDG folders were written: $written_there")

if [ "${#failed[@]}" -gt 0 ]; then
    printf 'run_jalv_state_test: failed: %s\n' "${failed[@]}" >&2
    exit 1
fi

echo "jalv played the written state as rendered wherever its text was there to take, and the default sequence through every other state string"
