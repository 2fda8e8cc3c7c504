#!/usr/bin/env bash
# Checks the built LV2 bundle's Turtle files with lv2_validate (sord_validate
# against the installed LV2 vocabularies) and fails on any error or warning
# but the few below, which the framework's LV2 generator writes with fixed
# text that no plug-in setting changes.
#
#   run_lv2_validate.sh BUNDLE URI
set -euo pipefail

if [ "$#" -ne 2 ]; then
    echo "usage: run_lv2_validate.sh BUNDLE URI" >&2
    exit 2
fi

bundle="$1"
uri="$2"
for tool in lv2_validate sord_validate; do
    if ! command -v "$tool" > /dev/null; then
        echo "$tool not found (Debian packages lv2-dev and sordi)" >&2
        exit 1
    fi
done
if ! compgen -G "$bundle/*.ttl" > /dev/null; then
    echo "no .ttl files in $bundle (build the LV2 plug-in first)" >&2
    exit 1
fi

# Each tolerated finding as "message|subject|predicate|object", the object
# left out where sord names a blank node (its number changes from run to run).
# All come from the framework's generator (JUCE 7.0.5, juce_LV2_Client.cpp):
#  - dsp.ttl gives the plug-in doap:maintainer and doap:release but types it
#    only lv2:Plugin, never doap:Project, the domain of both properties.
#  - ui.ttl always lists ui:noUserResize among the editor's extension data
#    (a feature, not extension data) and opts:interface among its optional
#    features (extension data, not a feature).
#  - manifest.ttl writes one preset per program (the processor has the one
#    program every framework plug-in must have) whose state holds the
#    framework's own property <URI:Program>, defined and labelled nowhere.
tolerated=(
    "error: Subject not in domain <http://usefulinc.com/ns/doap#Project>|$uri|http://usefulinc.com/ns/doap#maintainer|"
    "error: Subject not in domain <http://usefulinc.com/ns/doap#Project>|$uri|http://usefulinc.com/ns/doap#release|"
    "error: Object not in range <http://lv2plug.in/ns/lv2core#ExtensionData>|$uri:UI|http://lv2plug.in/ns/lv2core#extensionData|http://lv2plug.in/ns/extensions/ui#noUserResize"
    "error: Object not in range <http://lv2plug.in/ns/lv2core#Feature>|$uri:UI|http://lv2plug.in/ns/lv2core#optionalFeature|http://lv2plug.in/ns/ext/options#interface"
    "error: Use of undefined property||$uri:Program|0"
    "error: Property <$uri:Program> has no label||$uri:Program|0"
)

report="$(lv2_validate "$bundle"/*.ttl 2>&1)" || true
printf '%s\n' "$report"

# One line per finding: the "error"/"warning" line and its indented
# subject, predicate and object lines, blank nodes (bN) blanked out.
findings="$(printf '%s\n' "$report" | awk '
    function flush() { if (entry != "") print entry; entry = ""; parts = 0 }
    /^(error|warning)[: ]/ { flush(); entry = $0; next }
    entry != "" && /^[ \t]+[^ \t]/ {
        value = $1; if (value ~ /^b[0-9]+$/) value = ""
        entry = entry "|" value; next
    }
    entry != "" && /^[ \t]*$/ { next }
    { flush() }
    END { flush() }')"

unexpected=0
while IFS= read -r finding; do
    [ -n "$finding" ] || continue
    known=0
    for entry in "${tolerated[@]}"; do
        if [ "$finding" = "$entry" ]; then
            known=1
            break
        fi
    done
    if [ "$known" -eq 0 ]; then
        echo "UNEXPECTED: $finding" >&2
        unexpected=$((unexpected + 1))
    fi
done <<< "$findings"

# sord_validate ends with "Found N errors among ..." when it read every file;
# anything else (a parse failure, a missing vocabulary) counts as a failure.
if ! printf '%s\n' "$report" | grep -q '^Found [0-9]* errors among'; then
    echo "lv2_validate did not finish its check" >&2
    exit 1
fi
if [ "$unexpected" -ne 0 ]; then
    echo "$unexpected finding(s) beyond those the framework's generator writes" >&2
    exit 1
fi
echo "lv2_validate: only the framework generator's known findings"
