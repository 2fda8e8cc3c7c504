#!/usr/bin/env bash
# Runs pluginval at strictness level 10, with its editor tests, on one built
# plug-in in a virtual X server of its own and exits with its status.
#
#   run_pluginval.sh vst3 BUNDLE URI    validates the VST3 bundle by its path
#   run_pluginval.sh lv2 BUNDLE URI     validates the LV2 plug-in by its URI
#
# pluginval is a prebuilt program that does not come with the sources. It is
# looked for at $QEL_PLUGINVAL, then at shared/tools/pluginval/pluginval beside
# the clone (beside the main checkout when this is a git worktree). Without it
# the test is skipped (exit 77, CTest's SKIP_RETURN_CODE), except under CI
# (CI=true), where a missing validator fails.
#
# The validator finds LV2 plug-ins only in ~/.lv2 and the system folders, so
# the LV2 run gets a private HOME whose .lv2 links the bundle. Both runs get a
# private HOME with the XDG folders inside it, so neither the validator's own
# settings nor what the plug-in keeps (its settings, the states it refuses)
# reach the user's, even where the user's session names XDG folders of its own.
set -euo pipefail

if [ "$#" -ne 3 ]; then
    echo "usage: run_pluginval.sh vst3|lv2 BUNDLE URI" >&2
    exit 2
fi

format="$1" bundle="$2" uri="$3"

source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
candidates=()
if [ -n "${QEL_PLUGINVAL:-}" ]; then
    candidates+=("$QEL_PLUGINVAL")
fi
candidates+=("$source_dir/../shared/tools/pluginval/pluginval")
# In a git worktree the shared folder sits beside the main checkout.
if common_dir="$(git -C "$source_dir" rev-parse --path-format=absolute --git-common-dir 2> /dev/null)"; then
    candidates+=("$(dirname "$common_dir")/../shared/tools/pluginval/pluginval")
fi

pluginval=""
for candidate in "${candidates[@]}"; do
    if [ -f "$candidate" ] && [ -x "$candidate" ]; then
        pluginval="$candidate"
        break
    fi
done

if [ -z "$pluginval" ]; then
    echo "pluginval not found (looked at: ${candidates[*]})." >&2
    if [ "${CI:-}" = "true" ]; then
        echo "CI needs the validator: put it at one of those paths or set QEL_PLUGINVAL to the program." >&2
        exit 1
    fi
    echo "Skipped: set QEL_PLUGINVAL to the pluginval program (or put it at ../shared/tools/pluginval/pluginval beside the clone) to run this test." >&2
    exit 77
fi

if ! command -v Xvfb > /dev/null || ! command -v xauth > /dev/null; then
    echo "Xvfb or xauth not found (Debian packages xvfb and xauth)" >&2
    exit 1
fi
if [ ! -d "$bundle" ]; then
    echo "no plug-in bundle at $bundle (build the plug-in first)" >&2
    exit 1
fi

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
source "$source_dir/tests/support/private_home.sh"
qel_private_home "$home"

case "$format" in
    vst3) target="$bundle" ;;
    lv2)
        mkdir "$home/.lv2"
        ln -s "$(cd "$bundle" && pwd)" "$home/.lv2/$(basename "$bundle")"
        target="$uri"
        ;;
    *)
        echo "unknown format '$format'" >&2
        exit 2
        ;;
esac

# Run the tests once in their own order: the framework's LV2 host reads no
# parameter values back from a restored state, so on LV2 "Plugin state
# restoration" holds only right after "Plugin state" (which leaves the same
# seeded values in the host), and --repeat or --randomise make it fail there.
#
# A test that prints nothing for this long counts as hung. The default, 30 s,
# ran out in the parameter fuzzing of the Debug build on a busy machine.
"$source_dir/tests/support/run_in_xvfb.sh" "$pluginval" --strictness-level 10 --timeout-ms 120000 --validate "$target"

# Every state the validator saves and restores is the plug-in's own: none
# may be refused, so none is kept.
refused="$XDG_CONFIG_HOME/Qelwerk/QEL-Trivexv2 refused states"
if [ -n "$(ls -A "$refused" 2>/dev/null)" ]; then
    echo "the plug-in refused a state the validator restored; kept:" >&2
    ls -la "$refused" >&2
    exit 1
fi
