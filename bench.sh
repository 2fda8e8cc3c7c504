#!/usr/bin/env bash
# Builds the benchmarks (Release, build-bench/) and runs them: the cost of one
# block at 48 kHz as a real-time factor for block sizes 32 to 2048 (default
# state and everything active), a parameter change reaching the engine, and
# saving and restoring the whole state; a full repaint of the editor and its
# repaint work while the sequencer plays. Ends with a table against the targets,
# then the reader shapes: every reader of text from outside given every shape
# of text at its bound, against a plain text of the same size and a quarter of
# the size (a few minutes; bench/ReaderShapesBench.cpp).
# Extra arguments go to Google Benchmark (e.g. --benchmark_filter=block), and
# leave the reader shapes out. ./bench.sh --reader-shapes [options] runs those
# alone (--reader=NAME, --shape=NAME pick some; --bytes=N sets the size).
# ./bench.sh --idle-host-cost [options] measures instead what an idle instance
# costs its host (bench/idle_host_cost.sh, which tells its options).
set -euo pipefail
cd "$(dirname "$0")"

source .ci/setup-debian.sh
qel_install_packages "${QEL_PACKAGES[@]}"
qel_fetch_fonts

if [ "${1:-}" = "--idle-host-cost" ]; then
    shift
    cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQEL_BUILD_TESTS=OFF -DQEL_BUILD_BENCH=ON
    cmake --build build-bench --parallel "$(nproc)" --target QELTrivexv2_LV2 QELTrivexv2_Standalone \
        QelPlainMidiEffect_LV2 QelPlainMidiEffect_Standalone qel_bench_jack_transport
    exec bench/idle_host_cost.sh "$@"
fi

targets=(qel_bench qel_bench_reader_shapes)
if [ "${1:-}" = "--reader-shapes" ]; then
    targets=(qel_bench_reader_shapes)
fi
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQEL_BUILD_TESTS=OFF -DQEL_BUILD_BENCH=ON
cmake --build build-bench --parallel "$(nproc)" --target "${targets[@]}"

cpu_model="$(sed -n 's/^model name[[:space:]]*: *//p' /proc/cpuinfo | head -n 1)"
echo "machine: $(nproc) cores, ${cpu_model:-unknown CPU}, $(uname -sr)"

if [ "${1:-}" = "--reader-shapes" ]; then
    shift
    exec build-bench/bench/qel_bench_reader_shapes "$@"
fi

reader_shapes=false
if [ "$#" -eq 0 ]; then
    # The medians of three runs each, which a busy machine disturbs less.
    set -- --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
    reader_shapes=true
fi
build-bench/bench/qel_bench "$@"

if [ "$reader_shapes" = true ]; then
    echo
    build-bench/bench/qel_bench_reader_shapes
fi
