#!/usr/bin/env bash
# Encoding a 24-megapixel image at quality 90: the program's encoder (from an image in memory to JPEG
# bytes in memory, BM_JpegEncode24) against cjpeg (to /dev/null), on the same pixels, in one run, taking
# turns, best of 5 each.
#
#   bench/compare_jpeg_encode.sh [BUILD_DIR]     (default: build; needs orvelle-cli and orvelle_bench there)
#
# The pixels are the program's sample image enlarged to 6000 x 4000, written as a BMP. cjpeg is timed as
# a whole command, so its figure includes start-up and reading the input: once from that BMP, once from
# a PPM of the same pixels (the PPM rows are top-down RGB, the cheapest input cjpeg has).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cli=$build/cli/orvelle-cli
bench=$build/bench/orvelle_bench
for tool in cjpeg djpeg; do
    command -v "$tool" >/dev/null || { echo "needs $tool (package libjpeg-turbo-progs)" >&2; exit 1; }
done
for program in "$cli" "$bench"; do
    [ -x "$program" ] || { echo "missing $program: build it first" >&2; exit 1; }
done

# On a memory-backed folder when there is one, so that the disk does not time cjpeg's reading.
base=/tmp
[ -w /dev/shm ] && base=/dev/shm
work=$(mktemp -d "$base/orvelle-jpeg-encode-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$cli" --demo "$work/demo" >/dev/null
"$cli" "$work/demo/sample_l.bmp" --resize 6000x4000 -o "$work/big.bmp" >/dev/null
# The same pixels as a PPM: through a lossless round trip when Pillow is there, else netpbm.
if /usr/bin/python3 -c 'import PIL' 2>/dev/null; then
    /usr/bin/python3 -c "from PIL import Image; Image.open('$work/big.bmp').save('$work/big.ppm')"
elif command -v bmptoppm >/dev/null; then
    bmptoppm "$work/big.bmp" >"$work/big.ppm" 2>/dev/null
fi
megapixels=24

now_ns() { date +%s%N; }

# One cjpeg run on a file, in milliseconds.
cjpeg_ms() {
    local start end
    start=$(now_ns)
    cjpeg -quality 90 "$1" >/dev/null
    end=$(now_ns)
    echo "scale=2; ($end - $start) / 1000000" | bc
}

# Our encoder: the mean real time per encoding over half a second, in milliseconds.
ours_ms() {
    ORVELLE_BENCH_BMP="$work/big.bmp" "$bench" --benchmark_filter='^BM_JpegEncode24/' \
        --benchmark_min_time=0.5 --benchmark_format=csv 2>/dev/null |
        awk -F, '$1 ~ /BM_JpegEncode24/ { printf "%.2f\n", $3 }'
}

smaller() { [ -z "$1" ] || [ "$(echo "$2 < $1" | bc)" = 1 ]; }

best_bmp="" best_ppm="" best_ours=""
for round in 1 2 3 4 5; do
    b=$(cjpeg_ms "$work/big.bmp")
    p=""
    [ -f "$work/big.ppm" ] && p=$(cjpeg_ms "$work/big.ppm")
    o=$(ours_ms)
    [ -n "$o" ] || { echo "the benchmark gave no figure" >&2; exit 1; }
    echo "round $round: cjpeg bmp $b ms, cjpeg ppm ${p:-?} ms, orvelle $o ms"
    if smaller "$best_bmp" "$b"; then best_bmp=$b; fi
    if [ -n "$p" ] && smaller "$best_ppm" "$p"; then best_ppm=$p; fi
    if smaller "$best_ours" "$o"; then best_ours=$o; fi
done

mps() { echo "scale=1; $megapixels * 1000 / $1" | bc; }
echo "output: $(cjpeg -quality 90 "$work/big.bmp" | wc -c) bytes (cjpeg), 6000 x 4000, quality 90, 4:2:0"
echo "cjpeg from BMP:  $best_bmp ms  ($(mps "$best_bmp") MP/s)"
[ -n "$best_ppm" ] && echo "cjpeg from PPM:  $best_ppm ms  ($(mps "$best_ppm") MP/s)"
echo "orvelle encode:  $best_ours ms  ($(mps "$best_ours") MP/s)"
echo "ratio orvelle / cjpeg (BMP): $(echo "scale=3; $best_ours / $best_bmp" | bc)"
[ -n "$best_ppm" ] && echo "ratio orvelle / cjpeg (PPM): $(echo "scale=3; $best_ours / $best_ppm" | bc)"
exit 0
