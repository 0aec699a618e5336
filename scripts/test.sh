#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite twice: in the normal
# build, then in a build with the address and undefined-behaviour sanitizers, where an out-of-bounds
# read on a damaged file fails the run. ORVELLE_SANITIZE=0 skips the second run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/deps.sh
jobs="$(nproc)"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

if [ "${ORVELLE_SANITIZE:-1}" != "0" ]; then
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVELLE_SANITIZE=ON -DORVELLE_BENCH=OFF
  cmake --build build-sanitize -j "$jobs"
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
fi
