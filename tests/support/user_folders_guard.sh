#!/usr/bin/env bash
# Runs a test (the arguments) as a user's session would, with HOME and every
# XDG base folder naming a folder of its own, empty, and fails it when
# anything was written there or a folder went: each test, and each program
# it starts, keeps what it writes in private folders of its own, which it
# removes, so a user's are never touched. The test's status is kept
# otherwise (77, CTest's skip, too). CTest runs every test through this.
set -u

# The folders stand where the user's are, so a test that lacks its own
# writes here and not there.
guard="$(mktemp -d "${TMPDIR:-/tmp}/qel-user-folders.XXXXXX")" || exit 1
trap 'rm -rf "$guard"' EXIT
names=(HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME XDG_RUNTIME_DIR)
for name in "${names[@]}"; do
    mkdir -m 700 "$guard/$name" || exit 1
    export "$name=$guard/$name"
done

"$@"
status=$?

touched=()
for name in "${names[@]}"; do
    if [ ! -d "$guard/$name" ] || [ -L "$guard/$name" ]; then
        touched+=("$name: the folder itself went")
        continue
    fi
    while IFS= read -r -d '' path; do
        touched+=("$name: ${path#"$guard/$name/"}")
    done < <(find "$guard/$name" -mindepth 1 -maxdepth 3 -print0)
done

if [ "${#touched[@]}" -gt 0 ]; then
    echo "user_folders_guard: the test wrote into the folders its environment names (HOME, XDG_*):" >&2
    printf '  %s\n' "${touched[@]}" >&2
    exit 1
fi
exit "$status"
