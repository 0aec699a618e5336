#!/usr/bin/env bash
# Builds Orvelle and runs it: the desktop program where there is one and a display, otherwise a
# headless demonstration that makes a sample stereo pair and composes it with orvelle-cli.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/deps.sh
if [ ! -d build ]; then echo "Building Orvelle in build/ (the first build takes a few minutes)..."; fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The build's own progress lines show that it is working; only its summary lines are left out.
cmake --build build -j "$(nproc)" | { grep -v -e '^Consolidate compiler' -e '^\[ *[0-9]*%\] Built target' || true; }

if [ -x build/app/orvelle ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec build/app/orvelle "$@"
fi
echo "No display (or no desktop program in this build): running the headless demonstration."
exec build/cli/orvelle-cli --demo "${1:-build/demo}"
