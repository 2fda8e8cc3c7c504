#!/usr/bin/env bash
# Builds everything (Debug) and runs the whole test suite through CTest.
set -euo pipefail
cd "$(dirname "$0")"

if [ "$#" -gt 0 ]; then
    echo "usage: ./test.sh" >&2
    exit 2
fi

source .ci/setup-debian.sh
qel_install_packages "${QEL_PACKAGES[@]}"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQEL_BUILD_TESTS=ON
cmake --build build --parallel "$(nproc)"
ctest --test-dir build --output-on-failure
