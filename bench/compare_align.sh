#!/usr/bin/env bash
# Automatic alignment against Hugin's align_image_stack and an OpenCV SIFT + RANSAC homography, on the
# real pairs of the corpus disturbed by a known turn, scale, vertical shift and perspective: the vertical
# disparity each leaves (measured with independent AKAZE matches) and the time each takes. See
# bench/align_accuracy.py for what is measured.
#
#   bench/compare_align.sh [BUILD_FOLDER]      (default: build; the corpus from $ORVELLE_CORPUS or
#                                               shared/corpus beside the checkout)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/${1:-build}"
cli="$build/cli/orvelle-cli"
corpus="${ORVELLE_CORPUS:-$root/../shared/corpus}"
[ -x "$cli" ] || { echo "build orvelle-cli first ($cli)"; exit 1; }
[ -d "$corpus/pairs" ] || { echo "no corpus of camera files: set ORVELLE_CORPUS"; exit 1; }

python=/usr/bin/python3  # Debian's, which python3-opencv installs into
need=()
command -v align_image_stack >/dev/null || need+=(hugin-tools)
"$python" -c 'import cv2, PIL' 2>/dev/null || need+=(python3-opencv python3-pil)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$python" "$root/bench/align_accuracy.py" "$cli" "$corpus" "$work"
