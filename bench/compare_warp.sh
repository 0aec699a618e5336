#!/usr/bin/env bash
# One side's warp of a 24-megapixel picture (turned by 0.5 degree, 2 degrees about the vertical axis and
# -1.5 degrees about the horizontal one) by orvelle, by libvips and by OpenCV, on the same picture:
#  - orvelle: AlignSide as orvelle_bench runs it (BM_AlignSide/steps:0) on the picture in memory, best
#    of three repetitions; the old way through whole grids (BM_AlignSideWithGrids) for scale. Peak
#    memory: the benchmark's own measure of one warp with the image it reads, and orvelle-cli applying
#    the same values to the BMP file (which reads, decodes and writes it too).
#  - libvips: `vips mapim` through an index image that holds the source position of every output pixel,
#    made by `vips xyz`, `vips bandjoin_const`, `vips recomb` with the homography and `vips divide` (timed
#    apart). vips reads and writes .v files, which it maps rather than reads.
#  - OpenCV: cv2.warpPerspective with the same homography, bilinear, timed inside a Python program on
#    the picture in memory (python3-opencv from Debian).
# The homography turns the picture by the same angles in a 35 mm angle of view: close to our warps, not
# the same to the pixel. Times: wall clock, best of three; memory: the peak resident set that
# /usr/bin/time -v reports for the whole command.
#
#   bench/compare_warp.sh [BUILD_FOLDER]      (default: build)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$root/bench/measure.sh"
build="$root/${1:-build}"
cli="$build/cli/orvelle-cli"
bench="$build/bench/orvelle_bench"
[ -x "$cli" ] || { echo "build orvelle-cli first ($cli)"; exit 1; }
[ -x "$bench" ] || { echo "build orvelle_bench first ($bench)"; exit 1; }

install() {
  [ $# -gt 0 ] || return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$@"
}
python=/usr/bin/python3  # Debian's, which python3-opencv installs into
need=()
command -v vips >/dev/null || need+=(libvips-tools)
[ -x /usr/bin/time ] || need+=(time)
[ -x "$python" ] && "$python" -c 'import cv2' 2>/dev/null || need+=(python3-opencv)
install "${need[@]}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"


# The picture: the demonstration pair's left image enlarged to 6000 x 4000, as BMP and in vips format.
"$cli" --demo demo >/dev/null
"$cli" demo/sample_l.bmp --resize 6000x4000 -o side.bmp >/dev/null
if ! vips copy side.bmp side.v 2>/dev/null; then
  # This vips reads no BMP by itself: go through PPM with ImageMagick.
  [ -x /usr/bin/convert ] || install imagemagick
  /usr/bin/convert side.bmp side.ppm && vips copy side.ppm side.v
fi

# The homography from output positions to source positions (for vips as a 3 x 3 matrix file), and
# OpenCV's warp of the picture on a given number of threads.
cat > warp.py <<'EOF'
import math
import resource
import sys
import time

import cv2
import numpy as np


def homography(w, h):
    f = (w / 2) / math.tan(math.radians(27.2))  # 35 mm: half the angle of view is 27.2 degrees
    k = np.array([[f, 0, w / 2], [0, f, h / 2], [0, 0, 1.0]])
    a, v, g = math.radians(0.5), math.radians(2.0), math.radians(-1.5)
    turn = np.array([[math.cos(a), -math.sin(a), 0], [math.sin(a), math.cos(a), 0], [0, 0, 1]])
    about_vertical = np.array([[math.cos(v), 0, math.sin(v)], [0, 1, 0], [-math.sin(v), 0, math.cos(v)]])
    about_horizontal = np.array([[1, 0, 0], [0, math.cos(g), -math.sin(g)], [0, math.sin(g), math.cos(g)]])
    return k @ turn @ about_vertical @ about_horizontal @ np.linalg.inv(k)


if sys.argv[1] == "matrix":
    m = homography(int(sys.argv[2]), int(sys.argv[3]))
    with open(sys.argv[4], "w") as out:
        out.write("3 3\n" + "".join(" ".join(f"{x:.12g}" for x in row) + "\n" for row in m))
else:
    image = cv2.imread(sys.argv[2], cv2.IMREAD_COLOR)
    h, w = image.shape[:2]
    cv2.setNumThreads(int(sys.argv[3]))
    m = homography(w, h)
    best = None
    for _ in range(3):
        start = time.perf_counter()
        out = cv2.warpPerspective(image, m, (w, h), flags=cv2.INTER_LINEAR | cv2.WARP_INVERSE_MAP)
        best = min(best or 1e9, time.perf_counter() - start)
    print(f"{best * 1000:.0f}")
EOF
"$python" warp.py matrix 6000 4000 homography.mat

# Ours: the best real time of three repetitions and the benchmark's peak, from the CSV report.
ORVELLE_WARP_IMAGE=side.bmp "$bench" --benchmark_filter='^BM_AlignSide(WithGrids)?/steps:0/threads:[12]/' \
  --benchmark_repetitions=3 --benchmark_format=csv 2>/dev/null > ours.csv
ours() {  # NAME COLUMN: the smallest value of that column over the repetitions
  awk -F, -v name="\"$1/real_time\"" -v col="$2" '
    NR == 1 { for (i = 1; i <= NF; i++) if ($i == col || $i == "\"" col "\"") c = i; next }
    $1 == name && c { if (best == "" || $c + 0 < best) best = $c + 0 }
    END { if (best != "") printf "%.0f", best }' ours.csv
}
ours1=$(ours BM_AlignSide/steps:0/threads:1 real_time)
ours2=$(ours BM_AlignSide/steps:0/threads:2 real_time)
grids1=$(ours BM_AlignSideWithGrids/steps:0/threads:1 real_time)
grids2=$(ours BM_AlignSideWithGrids/steps:0/threads:2 real_time)
ours_peak=$(ours BM_AlignSide/steps:0/threads:2 peak_MB)
grids_peak=$(ours BM_AlignSideWithGrids/steps:0/threads:2 peak_MB)
read -r _ cli_peak < <(measure "$cli" side.bmp --adjust-left 5,0,20,-15,0 -o cli_out.bmp)
read -r _ cli_copy_peak < <(measure "$cli" side.bmp -o cli_copy.bmp)

# vips: the index image, then the warp through it.
index_ms=0
for step in "vips xyz xy.v 6000 4000" "vips bandjoin_const xy.v xy1.v 1" "vips recomb xy1.v xyw.v homography.mat" \
  "vips extract_band xyw.v xyh.v 0 --n 2" "vips extract_band xyw.v wh.v 2" "vips divide xyh.v wh.v index.v"; do
  read -r t _ < <(measure $step)
  index_ms=$((index_ms + t))
done
read -r vips2 vips_peak < <(VIPS_CONCURRENCY=2 measure vips mapim side.v warped.v index.v)
read -r vips1 _ < <(VIPS_CONCURRENCY=1 measure vips mapim side.v warped.v index.v)

# OpenCV: the warp alone inside the program; its peak is that of the whole program.
cv2_2=$("$python" warp.py warp side.bmp 2)
cv2_1=$("$python" warp.py warp side.bmp 1)
read -r _ cv2_peak < <(measure "$python" warp.py warp side.bmp 2)

echo "One side's warp of a 6000 x 4000 picture: 0.5 degree turn and both perspectives"
echo "(the machine may be shared with other work: the figures vary from run to run)"
printf "  %-52s %9s %9s\n" "" "1 core" "2 cores"
printf "  %-52s %7s ms %7s ms\n" "orvelle AlignSide, in blocks" "$ours1" "$ours2" \
  "orvelle through whole grids (before)" "$grids1" "$grids2" \
  "vips mapim (index image ready)" "$vips1" "$vips2" \
  "OpenCV warpPerspective" "$cv2_1" "$cv2_2"
printf "  %-52s %7s ms\n" "vips: making the index image (6 commands)" "$index_ms"
echo "Time against orvelle in blocks (greater: orvelle is faster)"
printf "  %-52s %9s %9s\n" "vips mapim / orvelle" "$(ratio "$vips1" "$ours1")" "$(ratio "$vips2" "$ours2")" \
  "vips index and mapim / orvelle" "$(ratio $((index_ms + vips1)) "$ours1")" "$(ratio $((index_ms + vips2)) "$ours2")" \
  "OpenCV / orvelle" "$(ratio "$cv2_1" "$ours1")" "$(ratio "$cv2_2" "$ours2")" \
  "orvelle through grids / orvelle in blocks" "$(ratio "$grids1" "$ours1")" "$(ratio "$grids2" "$ours2")"
echo "Peak memory, MB (the picture alone is $(awk 'BEGIN { printf "%.0f", 6000 * 4000 * 3 / 1e6 }'))"
printf "  %-52s %7s\n" "orvelle warp in blocks, with the image it reads" "$ours_peak" \
  "orvelle warp through whole grids, the same" "$grids_peak" \
  "orvelle-cli: read BMP, warp, write BMP" "$cli_peak" \
  "orvelle-cli: read BMP, write BMP (no warp)" "$cli_copy_peak" \
  "vips mapim" "$vips_peak" \
  "OpenCV program (Python, picture in and out)" "$cv2_peak"
echo "Peak memory against orvelle (whole commands; greater: orvelle needs less)"
printf "  %-52s %9s\n" "vips mapim / orvelle-cli" "$(ratio "$vips_peak" "$cli_peak")" \
  "OpenCV program / orvelle-cli" "$(ratio "$cv2_peak" "$cli_peak")"
