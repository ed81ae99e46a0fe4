#!/usr/bin/env bash
# Builds the release configuration and starts the application.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DOVIX_BUILD_TESTS=OFF
cmake --build build/release
exec build/release/app/ovix "$@"
