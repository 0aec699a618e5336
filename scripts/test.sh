#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
# ORVELLE_SANITIZE=1 builds and tests with the address and undefined-behaviour sanitizers instead.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/deps.sh

build="build"
flags=()
if [ "${ORVELLE_SANITIZE:-0}" = "1" ]; then
  build="build-sanitize"
  flags+=(-DORVELLE_SANITIZE=ON -DORVELLE_BENCH=OFF)
fi
jobs="$(nproc)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}"
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
