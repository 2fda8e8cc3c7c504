#!/usr/bin/env bash
# The plug-in in a real DAW: Debian's Ardour 7, headless (its luasession tool
# with the "None (Dummy)" audio backend, no display). ardour_session.lua makes
# a session, inserts the built plug-in on a MIDI track whose output a second,
# record-armed MIDI track records, and rolls two bars three times: the default
# state, a state with changed parameters, and that state again after the
# session was saved, closed and loaded. Every take must match the render
# tool's reference for the same state (note, velocity, channel, start and
# length, after the output latency Ardour reports), and the parameters must
# read back as set after the reload.
#
# With --crafted it checks instead that a project holding a crafted state for
# the plug-in (one the framework's format wrapper reads before the plug-in)
# opens with all the plug-in can take of it: per case, a session saved with
# the changed state (its take must match that state's reference) gets its
# plug-in state replaced by a crafted one made from it, is loaded and rolled.
# Where only the wrapper's part is damaged and the plug-in's own block is
# intact, the take must play the changed state and nothing is kept; where the
# state is refused, the take must play the default state and the plug-in
# must have kept exactly one file, holding the bytes it was handed, in its
# folder of refused states. Ardour must neither crash nor log an allocation
# failure, and a load must not raise its address space's peak by over 1 GiB
# (a state that claims 2 GB once got them reserved, untouched). The cases,
# all in one Ardour run: VST3, the framework's trailer claiming 256 MiB, a
# length near 2^64, a length 1 short, a private tree 100,000 levels deep and
# one of 80,000 properties (all taken), and the plug-in's own block with its
# magic changed (refused); LV2, the state string's length prefix
# 2,000,000,000 and one over its text's (taken), and -5 (refused).
#
#   run_ardour_test.sh --format lv2|vst3 --bundle DIR --lv2-uri URI --render-tool PATH
#                      [--vst3-wrapper FILE] [--crafted]
#
# --vst3-wrapper names the framework's VST3 wrapper source the plug-in was
# built from (needed with vst3, see known_vst3_assertion).
#
# Ardour's settings, caches and the plug-in folders it scans are private to
# the run (HOME and every XDG base folder inside it), so neither a user's
# Ardour set-up nor the settings and refused states the plug-in keeps leak
# in, and none of the user's folders gets touched.
set -euo pipefail

usage()
{
    echo "usage: $0 --format lv2|vst3 --bundle DIR --lv2-uri URI --render-tool PATH [--vst3-wrapper FILE] [--crafted]" >&2
    exit 2
}

format="" bundle="" lv2_uri="" render_tool="" vst3_wrapper="" crafted=""
while [ "$#" -gt 0 ]; do
    case "$1" in
        --format)      format="${2:-}"; shift 2 ;;
        --bundle)      bundle="${2:-}"; shift 2 ;;
        --lv2-uri)     lv2_uri="${2:-}"; shift 2 ;;
        --render-tool) render_tool="${2:-}"; shift 2 ;;
        --vst3-wrapper) vst3_wrapper="${2:-}"; shift 2 ;;
        --crafted)     crafted=1; shift ;;
        *) usage ;;
    esac
done
[ -n "$format" ] && [ -n "$bundle" ] && [ -n "$lv2_uri" ] && [ -n "$render_tool" ] || usage

readonly ardour_lib=/usr/lib/ardour7
readonly luasession=/usr/bin/ardour7-lua
readonly bpm=120
readonly bars=2
readonly sample_rate=48000
# One take: two bars at 120 bpm.
readonly take_samples=$((bars * 4 * 60 * sample_rate / bpm))
# Notes that start this close to the take's end may be cut by the stop.
readonly end_margin=4800
# The changed state: a step's octave and velocity and the global octave. Per
# parameter: its ID, its name, its value in its own units (the render tool's
# and Ardour's for LV2) and normalised (Ardour's for VST3).
readonly changed=(
    "seqrow1_stp_oct1|SEQ Row1 Oct1|3|0.75"
    "seqrow1_stp_vel2|SEQ Row1 Vel2|0.25|0.25"
    "seq1set_goct|Global Oct|1|0.25"
)

fail()
{
    echo "run_ardour_test: $*" >&2
    exit 1
}

[ -x "$luasession" ] || fail "Ardour's luasession ($luasession) is not installed (Debian package ardour)"
[ -d "$bundle" ] || fail "no plug-in bundle at $bundle (build the plug-in first)"
[ -x "$render_tool" ] || fail "no render tool at $render_tool"
bundle="$(cd "$bundle" && pwd)"

# Ardour runs the plug-in in its own process: its logs, with all the plug-in
# said there up to its unloading, reach this test's output, where the suite's
# rule finds a framework assertion or leak report. One assertion is known and
# set aside, in the VST3 run only: Ardour 7 switches the plug-in's buses while
# it is still active when it closes a session (activateBus before
# setActive (false)), and the framework's VST3 wrapper asserts on that. By file
# and line, the line found in the wrapper the plug-in was built from (the
# build's patched copy of the framework, where patches move it): the
# "jassert (! active)" of activateBus. A wrapper without it fails here.
known_vst3_assertion=""
if [ "$format" = vst3 ]; then
    [ -f "$vst3_wrapper" ] || fail "no framework VST3 wrapper source at '$vst3_wrapper' (--vst3-wrapper)"
    line="$(awk '/PLUGIN_API activateBus *\(/ { bus = 1 } bus && /jassert \(! active\);/ { print FNR; exit }' "$vst3_wrapper")"
    [ -n "$line" ] || fail "$vst3_wrapper has no assertion in activateBus: check the known assertion again"
    known_vst3_assertion="JUCE Assertion failure in $(basename "$vst3_wrapper"):$line"
fi
readonly known_vst3_assertion

show_ardour_log()
{
    local log="$1"
    [ -s "$log" ] || return 0
    echo "---- $(basename "$log") ----" >&2
    if [ "$format" = vst3 ]; then
        grep -vxF "$known_vst3_assertion" "$log" >&2 || true
    else
        cat "$log" >&2
    fi
}

work="$(mktemp -d "${TMPDIR:-/tmp}/qel-ardour.XXXXXX")"
cleanup()
{
    local status=$?
    show_ardour_log "$work/scanner.log"
    show_ardour_log "$work/ardour.log"
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

source "$(dirname "$0")/../support/private_home.sh"
qel_private_home "$work/home"

case "$format" in
    lv2)
        mkdir -p "$HOME/.lv2"
        cp -R "$bundle" "$HOME/.lv2/"
        # Only our bundle: nothing else to scan.
        export LV2_PATH="$HOME/.lv2"
        plugin="$lv2_uri"
        plugin_format=LV2
        tolerance=0
        # Ardour shows an LV2 plug-in's parameters as controls of its own that a
        # reload leaves at zero (the values go back through the plug-in's
        # state): after the reload the take alone shows that they survived.
        readback_phases=1
        # Per case, whether the plug-in takes its block (pattern) or refuses it.
        crafted_cases="prefix-minus5:refused prefix-2000000000:pattern prefix-1-over:pattern"
        ;;
    vst3)
        mkdir -p "$HOME/.vst3"
        cp -R "$bundle" "$HOME/.vst3/"
        # Ardour trusts a cache entry only when it is newer, in whole seconds,
        # than the bundle it describes; a copy and a scan within one second
        # would leave the plug-in unlisted. Date the copy back and the cache
        # forward.
        find "$HOME/.vst3" -exec touch -h -d "@$(( $(date +%s) - 10 ))" {} +
        export LV2_PATH="$work/no-lv2"
        # A headless session reads only the scanner's cache, so the bundle is
        # scanned first, by Ardour's own scanner.
        LD_LIBRARY_PATH="$ardour_lib" timeout 120 "$ardour_lib/ardour-vst3-scanner" -f -q \
            "$HOME/.vst3/$(basename "$bundle")" > "$work/scanner.log" 2>&1 \
            || fail "ardour-vst3-scanner failed on the bundle"
        find "$XDG_CACHE_HOME" -type f -exec touch {} +
        plugin="QEL-Trivexv2"
        plugin_format=VST3
        readback_phases=2
        crafted_cases="trailer-256MiB:pattern trailer-wrapping:pattern trailer-1-short:pattern
                       tree-100000-levels:pattern tree-80000-properties:pattern block-magic:refused"
        # Ardour hands a VST3 plug-in its position rounded to a whole tick
        # (12.5 samples at 120 bpm), so its notes may land up to 6 samples off.
        tolerance=6
        ;;
    *) usage ;;
esac
# The crafted run reads the parameters back as set, before its session is saved.
[ -z "$crafted" ] || readback_phases=1

# The changed parameters for the render tool and for Ardour.
render_settings=() ardour_settings=""
for entry in "${changed[@]}"; do
    IFS='|' read -r id name plain normalised <<< "$entry"
    render_settings+=(--set "$id=$plain")
    [ "$format" = vst3 ] && value="$normalised" || value="$plain"
    ardour_settings+="$id|$name|$value;"
done

# Where the plug-in keeps the saved states it refused.
refused_dir="$XDG_CONFIG_HOME/Qelwerk/QEL-Trivexv2 refused states"

# The references: the render tool plays the same states a bar longer.
"$render_tool" --bpm "$bpm" --bars $((bars + 1)) --print > "$work/default.ref"
"$render_tool" --bpm "$bpm" --bars $((bars + 1)) "${render_settings[@]}" --print > "$work/changed.ref"
cmp -s "$work/default.ref" "$work/changed.ref" && fail "the changed parameters change nothing the test can hear"

start=$SECONDS
QEL_SESSION_DIR="$work/session" QEL_FORMAT="$plugin_format" QEL_PLUGIN="$plugin" \
QEL_SAMPLES="$take_samples" QEL_SETTINGS="$ardour_settings" \
QEL_CRAFTED="${crafted:+$(printf '%s ' $crafted_cases | sed 's/:[a-z]*//g')}" QEL_REFUSED_DIR="$refused_dir" \
    timeout 300 "$luasession" "$(dirname "$0")/ardour_session.lua" > "$work/ardour.log" 2>&1 \
    || fail "luasession failed (exit $?)$(grep '^QEL CASE' "$work/ardour.log" | tail -n 1 | sed 's/^QEL CASE / in the case /')"
echo "Ardour session: $((SECONDS - start)) s"

grep '^QEL RETRY' "$work/ardour.log" || true
grep -q '^QEL DONE' "$work/ardour.log" || fail "the session script did not finish"
if grep '^QEL FAIL' "$work/ardour.log" >&2; then
    fail "the session script failed"
fi

# The parameters as set, and (VST3) again after the reload.
awk -v settings="$ardour_settings" -v phases="$readback_phases" '
    BEGIN { n = split (settings, entries, ";"); for (i = 1; i <= n; ++i) if (split (entries[i], f, "|") == 3) want[f[1]] = f[3] }
    $1 == "QEL" && $2 == "PARAM" && ($3 == "set" || phases == 2) {
        phase = $3; id = $4; value = $5
        seen[phase, id] = 1
        if (value + 0 < want[id] - 1e-4 || value + 0 > want[id] + 1e-4) {
            printf "parameter %s (%s): %s, expected %s\n", id, phase, value, want[id]; bad = 1
        }
    }
    END {
        for (id in want)
            for (p = 1; p <= phases; ++p) {
                phase = p == 1 ? "set" : "reloaded"
                if (! ((phase, id) in seen)) { printf "parameter %s (%s) not read\n", id, phase; bad = 1 }
            }
        exit bad
    }' "$work/ardour.log" || parameters_bad=1

# One take against its reference: notes as "start channel note velocity
# length" in samples, recorded ones moved by the latency Ardour reported.
compare_take()
{
    local take="$1" reference="$2"

    awk -v take="$take" -v limit=$((take_samples - end_margin)) -v tol="$tolerance" \
        -v samples_per_tick="$(awk -v r="$sample_rate" -v b="$bpm" 'BEGIN { printf "%.10f", r * 60 / b / 1920 }')" '
        function abs (x) { return x < 0 ? -x : x }
        FNR == NR {
            # The reference: pair note-ons with their note-offs.
            if ($3 == "on") { key = $2 " " $4; open[key] = $1; vel[key] = $5 }
            else if ($3 == "off") {
                key = $2 " " $4
                if (key in open) {
                    if (open[key] < limit) { ++nref; rs[nref] = open[key]; rc[nref] = $2; rn[nref] = $4; rv[nref] = vel[key]; rl[nref] = $1 - open[key] }
                    delete open[key]
                }
            }
            next
        }
        $1 == "QEL" && $2 == "LATENCY" && $3 == take { latency = $4 }
        $1 == "QEL" && $2 == "NOTE" && $3 == take {
            s = $4 * samples_per_tick
            ++nrec; ts[nrec] = s; tl[nrec] = $5 * samples_per_tick; tc[nrec] = $6; tn[nrec] = $7; tv[nrec] = $8
        }
        END {
            # The recording in start order (the model keeps it so; sort to be sure).
            for (i = 1; i <= nrec; ++i) order[i] = i
            for (i = 2; i <= nrec; ++i) for (j = i; j > 1 && ts[order[j]] < ts[order[j - 1]]; --j) { t = order[j]; order[j] = order[j - 1]; order[j - 1] = t }
            m = 0
            for (i = 1; i <= nrec; ++i) {
                k = order[i]; s = ts[k] + latency
                if (s >= limit) continue
                ++m
                if (m > nref) { printf "%s: extra note %d at %.1f\n", take, tn[k], s; bad = 1; continue }
                if (tc[k] != rc[m] || tn[k] != rn[m] || tv[k] != rv[m] || abs (s - rs[m]) > tol + 1e-6 \
                    || (rs[m] + rl[m] < limit && abs (tl[k] - rl[m]) > 2 * tol + 1e-6)) {
                    printf "%s: note %d: recorded ch %d note %d vel %d at %.1f length %.1f; expected ch %d note %d vel %d at %d length %d\n",
                           take, m, tc[k], tn[k], tv[k], s, tl[k], rc[m], rn[m], rv[m], rs[m], rl[m]
                    bad = 1
                }
            }
            if (m < nref) { printf "%s: %d notes recorded, %d expected\n", take, m, nref; bad = 1 }
            if (nref == 0) { printf "%s: the reference has no notes\n", take; bad = 1 }
            if (! bad) printf "%s: %d notes as the reference (latency %d samples)\n", take, m, latency
            exit bad
        }' "$reference" "$work/ardour.log"
}

status=0
if [ -n "$crafted" ]; then
    grep -E '^QEL (LOADED|KEPT)' "$work/ardour.log" || true
    # Ardour catches a failed allocation in a plug-in's state restore, says
    # so and goes on (or gives up the session).
    if grep 'bad_alloc' "$work/ardour.log" >&2; then
        fail "Ardour logged a failed allocation"
    fi
    [ -z "${parameters_bad:-}" ] || { echo "the parameters were not set" >&2; status=1; }
    compare_take saved "$work/changed.ref" || status=1
    # A refused state leaves the plug-in at its default. Ardour 7 keeps a
    # VST3 plug-in's parameter values in the session too (a Port per
    # parameter, the changed ones among them), but puts none of them back
    # over a state the plug-in refused: the take plays the default, and
    # Ardour's controls read the default after the load. Of an LV2 plug-in's
    # parameters it keeps no value (they are properties to it, which only the
    # plug-in's state brings back).
    for entry in $crafted_cases; do
        case="${entry%%:*}" outcome="${entry#*:}"
        # "count same|differs|-" (see the session script's QEL KEPT).
        kept="$(awk -v c="$case" '$1 == "QEL" && $2 == "KEPT" && $3 == c { print $4, $5 }' "$work/ardour.log")"
        if [ "$outcome" = pattern ]; then
            compare_take "$case" "$work/changed.ref" || status=1
            [ "$kept" = "0 -" ] || { echo "$case: files kept (count, bytes): ${kept:-not listed}; none expected" >&2; status=1; }
        else
            compare_take "$case" "$work/default.ref" || status=1
            [ "$kept" = "1 same" ] || { echo "$case: files kept (count, bytes): ${kept:-not listed}; expected 1 holding the refused bytes" >&2; status=1; }
        fi
    done
else
    [ -z "${parameters_bad:-}" ] || { echo "the parameters did not survive" >&2; status=1; }
    compare_take default "$work/default.ref" || status=1
    compare_take changed "$work/changed.ref" || status=1
    compare_take reloaded "$work/changed.ref" || status=1
fi
[ "$status" -eq 0 ] || fail "Ardour's recording differs from the reference"
echo "run_ardour_test: $format${crafted:+ crafted states} passed"
