#!/usr/bin/env bash
# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer and runs every test, the
# application tests both offscreen and under Xvfb with the xcb platform (label "xcb", each test on
# an X server of its own); then builds the platform and application tests (worker jobs, UI port,
# map view) under ThreadSanitizer and runs them offscreen. First of all, no include may run up a
# layer (tools/check_layers.sh). The first build compiles the benchmark programs too, so that they
# keep building, and every header on its own; neither is run.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
tools/check_layers.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOVIX_SANITIZE=ON -DOVIX_BUILD_BENCH=ON
cmake --build build/test
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/test --output-on-failure --timeout 600 -j "$(nproc)"

# The threads of a job and the interface thread: every report fails its test.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOVIX_TSAN=ON
cmake --build build/tsan --target platform_tests app_tests
ctest --test-dir build/tsan --output-on-failure --timeout 600 -j "$(nproc)" -E '_NOT_BUILT$' -LE xcb
