#!/usr/bin/env bash
# Builds everything (Debug) and runs the whole test suite through CTest.
#
#   ./test.sh                 the plain suite (build/); `ctest --test-dir build -L unit`
#                             afterwards is the quick loop of the unit tests
#   ./test.sh --sanitize      the suite under the address and undefined-behaviour
#                             sanitizers (build-asan/, clang), then the threaded
#                             tests under the thread sanitizer (build-tsan/)
#   ./test.sh --fuzz SECONDS  builds the libFuzzer targets in the same clang tree
#                             (build-asan/) and runs each one for SECONDS seconds
set -euo pipefail
cd "$(dirname "$0")"

usage()
{
    echo "usage: ./test.sh [--sanitize | --fuzz SECONDS]" >&2
    exit 2
}

mode=plain
fuzz_seconds=0
case "$#:${1:-}" in
    0:) ;;
    1:--sanitize) mode=sanitize ;;
    2:--fuzz)
        mode=fuzz
        fuzz_seconds="$2"
        [[ "$fuzz_seconds" =~ ^[0-9]+$ ]] && [ "$fuzz_seconds" -ge 1 ] || usage
        ;;
    *) usage ;;
esac

source .ci/setup-debian.sh
source tests/support/sanitizer_options.sh
qel_install_packages "${QEL_PACKAGES[@]}"
qel_fetch_fonts

jobs="$(nproc)"
# Tests run three to a core: many wait on a window, a server or a process
# rather than compute, and the suite is green so (tests/support/suite_under_load.sh
# runs it three to a core beside a busy loop on each). Each is still a process
# of its own with its own folders and X server.
test_jobs=$((3 * jobs))

# The compiler cache (ccache, when installed) hashes paths inside this folder
# relative to it, so a clone elsewhere, CI's among them, hits what was
# compiled here. The four build trees together need more than its default size.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"

# No test reaches an X server it did not start: one that wants a display runs
# in a virtual server of its own (xvfb-run sets DISPLAY), and the rest get a
# DISPLAY that names no server. With none set, the framework goes to :0,
# which may be a desktop's or another test's server, and a test still
# connected when that server goes ends with it.
export DISPLAY=:none

# Every build here fails on a warning in the project's own code, and compiles
# the project's sources in batches (QEL_UNITY_BUILD): a whole build costs far
# less, which matters on a machine with two cores.
strict_warnings=-DQEL_WARNINGS_AS_ERRORS=ON
batches=-DQEL_UNITY_BUILD=ON
# Line tables only: sanitizer reports and stack traces still name file and
# line, and the compiler spends far less time writing debug information (a
# quarter to a third of every compile at -O0 with full -g).
debug_info=-DQEL_DEBUG_INFO=-g1

# One clang tree holds the address and undefined-behaviour sanitizer suite
# and the libFuzzer targets, so the fuzzing stage builds next to nothing after
# the sanitizer stage: the library reports its coverage to the fuzzer
# (fuzzer-no-link) wherever a fuzz target's input reaches. clang compiles the framework's modules with the
# sanitizers in half the time gcc takes. The tree is a Debug build (assertions
# on) at -O1: its tests, most of whose time is the framework's drawing, run
# about three times as fast as at -O0. Its programs are linked at fixed addresses
# (-no-pie): an instrumented test program carries some four million
# relocations that the loader would apply again for each of the ~700 tests,
# half of each one's start. lld links them: the GNU linker takes many minutes
# over a plug-in's coverage sections.
# A sanitizer tree that an earlier ./test.sh made with gcc starts afresh:
# when the compiler changes, CMake configures again without the options
# given here, and the suite would run unsanitized.
start_afresh_unless_clang()
{
    if [ -f "$1/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=\(.*/\)\?clang++-14$' "$1/CMakeCache.txt"; then
        echo "== $1 was made with another compiler: it is made anew"
        rm -rf "$1"
    fi
}

configure_address_tree()
{
    start_afresh_unless_clang build-asan
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQEL_BUILD_TESTS=ON -DQEL_BUILD_FUZZ=ON \
          "$strict_warnings" "$batches" "$debug_info" \
          -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
          -DQEL_SANITIZE=fuzzer-no-link,address,undefined -DQEL_OPTIMISATION=-O1 \
          "-DCMAKE_EXE_LINKER_FLAGS=-no-pie -fuse-ld=lld" \
          -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld
}

run_plain()
{
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQEL_BUILD_TESTS=ON "$strict_warnings" "$batches" "$debug_info"
    cmake --build build --parallel "$jobs"
    # Side by side: the tests that need a display start virtual X servers of
    # their own, and the jalv, Ardour and validator runs keep private homes,
    # servers and folders.
    ctest --test-dir build --output-on-failure --parallel "$test_jobs"
}

run_sanitize()
{
    # Address + undefined behaviour: the whole suite but the end-to-end test
    # (jalv, not built with the sanitizer, cannot load a plug-in that is). Any
    # report fails the test.
    echo "== address and undefined-behaviour sanitizers (build-asan)"
    configure_address_tree
    cmake --build build-asan --parallel "$jobs"
    (
        qel_export_sanitizer_options address
        ctest --test-dir build-asan --output-on-failure --parallel "$test_jobs" -LE '^(e2e|no_sanitizer)$'
    )

    # Thread sanitizer: the tests that run several threads at once, side by
    # side as in the other suites (each keeps a private home).
    # clang too: it compiles the framework for this tree in two thirds of
    # gcc's time, and the tests run a little faster.
    echo "== thread sanitizer (build-tsan)"
    start_afresh_unless_clang build-tsan
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQEL_BUILD_TESTS=ON "$strict_warnings" "$batches" "$debug_info" \
          -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DQEL_SANITIZE=thread \
          -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld
    cmake --build build-tsan --parallel "$jobs" --target qel_thread_tests
    (
        qel_export_sanitizer_options thread
        ctest --test-dir build-tsan --output-on-failure --parallel "$test_jobs" -L threads
    )
}

# One fuzz target for fuzz_seconds, its log and exit status (file status)
# in its work folder: fuzz_target NAME CORPUS_ROOT WORK
fuzz_target()
{
    local target=$1 corpus_root=$2 work=$3
    local binary="build-asan/tests/fuzz/qel_fuzz_$target"
    local options=()
    case "$target" in
        host_state|state_xml|state_reader|preset_archive) options+=(-dict=tests/fuzz/state.dict) ;;
        settings_file|standalone_settings) options+=(-dict=tests/fuzz/settings.dict -max_len=65536) ;;
        step_lfo_text) options+=(-dict=tests/fuzz/step_lfo.dict) ;;
        midi_input) options+=(-max_len=2048) ;;
        # The built bundles' state restores: a state the plug-in writes is
        # about 1.5 MB (2 MB as LV2's text), and reading one of a few MB
        # never needs a single allocation of 64 MB (the limit holds only
        # while libFuzzer's leak check is on, as it is by default).
        vst3_state) options+=(-dict=tests/fuzz/wrapper_state.dict -max_len=2097152 -malloc_limit_mb=64) ;;
        lv2_state) options+=(-dict=tests/fuzz/wrapper_state.dict -max_len=3145728 -malloc_limit_mb=64) ;;
    esac
    rm -f "$work/status"
    mkdir -p "$work/corpus" "$work/crashes"
    # New inputs go into the build folder; the seed corpus stays as it is.
    local result=0
    ASAN_OPTIONS="detect_leaks=0:halt_on_error=1" \
    UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
        "$binary" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
                  "${options[@]}" -artifact_prefix="$work/crashes/" "$work/corpus" "$corpus_root/$target" \
                  > "$work/log.txt" 2>&1 || result=$?
    echo "$result" > "$work/status"
}

run_fuzz()
{
    # libFuzzer comes with clang; after ./test.sh --sanitize the targets are
    # already built.
    echo "== fuzzing, $fuzz_seconds s per target (build-asan)"
    configure_address_tree
    cmake --build build-asan --parallel "$jobs" --target qel_fuzz_targets

    local corpus_root=tests/fuzz/corpus
    local work_root=build-asan/fuzz-work
    local status=0 target passed=0 failed=0

    # A target for each tests/fuzz/fuzz_<name>.cpp, as tests/fuzz/CMakeLists.txt
    # builds them. As many run at once as there are cores, each for the whole
    # of its time on a core: the stage takes a fraction of the time for the
    # same fuzzing. Their results are told in this order once all have ended.
    local targets=() source
    for source in tests/fuzz/fuzz_*.cpp; do
        target=$(basename "$source" .cpp)
        targets+=("${target#fuzz_}")
    done

    # Whatever ends this stage ends the targets still running, and each one's fuzzer.
    trap 'for pid in $(jobs -pr); do pkill -TERM -P "$pid"; kill "$pid"; done 2>/dev/null' EXIT
    for target in "${targets[@]}"; do
        while [ "$(jobs -pr | wc -l)" -ge "$jobs" ]; do
            wait -n || true
        done
        fuzz_target "$target" "$corpus_root" "$work_root/$target" &
    done
    wait
    trap - EXIT

    for target in "${targets[@]}"; do
        local work="$work_root/$target"
        echo "-- $target"
        if [ "$(cat "$work/status" 2>/dev/null)" != 0 ]; then
            status=1
            failed=$((failed + 1))
            echo "!! $target failed; its log ends:" >&2
            tail -n 60 "$work/log.txt" >&2
            ls -1 "$work/crashes" >&2 || true
        else
            passed=$((passed + 1))
            grep -E "stat::number_of_executed_units|stat::new_units_added" "$work/log.txt" || true
        fi
    done

    echo "fuzz: $passed passed, $failed failed"

    if [ "$status" -ne 0 ]; then
        echo "fuzzing found a crash: the inputs are in $work_root/*/crashes" >&2
        return 1
    fi
    echo "fuzzing: every target ran $fuzz_seconds s without a crash"
}

case "$mode" in
    plain) run_plain ;;
    sanitize) run_sanitize ;;
    fuzz) run_fuzz ;;
esac
