#!/usr/bin/env bash
# Builds Orvelle and runs it: the desktop program where there is one and a display, otherwise a
# headless demonstration that makes a sample stereo pair and composes it with orvelle-cli.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" >/dev/null

if [ -x build/app/orvelle ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec build/app/orvelle "$@"
fi
echo "No display (or no desktop program in this build): running the headless demonstration."
exec build/cli/orvelle-cli --demo "${1:-build/demo}"
