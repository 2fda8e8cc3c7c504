#!/usr/bin/env bash
# Builds the plug-in (Release), installs the VST3 and LV2 bundles for the
# current user and renders the default state for 4 bars at 120 bpm.
# ./run.sh --standalone starts the standalone application instead.
set -euo pipefail
cd "$(dirname "$0")"

standalone=0
case "${1:-}" in
    "") ;;
    --standalone) standalone=1 ;;
    *) echo "usage: ./run.sh [--standalone]" >&2; exit 2 ;;
esac

source .ci/setup-debian.sh
qel_install_packages "${QEL_PACKAGES[@]}"
qel_fetch_fonts

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQEL_BUILD_TESTS=OFF
artefacts=build-release/QELTrivexv2_artefacts/Release

if [ "$standalone" -eq 1 ]; then
    cmake --build build-release --parallel "$(nproc)" --target QELTrivexv2_Standalone
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        echo "run.sh: the standalone application needs a display (DISPLAY is not set)" >&2
        exit 1
    fi
    exec "$artefacts/Standalone/QEL-Trivexv2"
fi

cmake --build build-release --parallel "$(nproc)"

mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/QEL-Trivexv2.vst3" "$HOME/.lv2/QEL-Trivexv2.lv2"
cp -R "$artefacts/VST3/QEL-Trivexv2.vst3" "$HOME/.vst3/"
cp -R "$artefacts/LV2/QEL-Trivexv2.lv2" "$HOME/.lv2/"
echo "Installed $HOME/.vst3/QEL-Trivexv2.vst3 and $HOME/.lv2/QEL-Trivexv2.lv2"

mkdir -p out
echo "Rendering 4 bars at 120 bpm into out/demo.mid; its events:"
printf 'sample\tchannel\tkind\tnumber\tvalue\n'
build-release/qel-trivexv2-render --bpm 120 --bars 4 --out out/demo.mid --print
