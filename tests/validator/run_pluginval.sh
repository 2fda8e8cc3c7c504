#!/usr/bin/env bash
# Runs pluginval at strictness level 10, with its editor tests, on one built
# plug-in in a virtual X server (xvfb-run) and exits with its status.
#
#   run_pluginval.sh PLUGINVAL vst3 BUNDLE URI    validates the VST3 bundle by its path
#   run_pluginval.sh PLUGINVAL lv2 BUNDLE URI     validates the LV2 plug-in by its URI
#
# The validator finds LV2 plug-ins only in ~/.lv2 and the system folders, so
# the LV2 run gets a private HOME whose .lv2 links the bundle. Both runs get a
# private HOME, so the validator's own settings never reach the user's.
set -euo pipefail

if [ "$#" -ne 4 ]; then
    echo "usage: run_pluginval.sh PLUGINVAL vst3|lv2 BUNDLE URI" >&2
    exit 2
fi

pluginval="$1" format="$2" bundle="$3" uri="$4"

if ! command -v xvfb-run > /dev/null; then
    echo "xvfb-run not found (Debian packages xvfb and xauth)" >&2
    exit 1
fi
if [ ! -x "$pluginval" ]; then
    echo "pluginval not found at $pluginval" >&2
    exit 1
fi
if [ ! -d "$bundle" ]; then
    echo "no plug-in bundle at $bundle (build the plug-in first)" >&2
    exit 1
fi

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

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
HOME="$home" xvfb-run -a "$pluginval" --strictness-level 10 --timeout-ms 120000 --validate "$target"
