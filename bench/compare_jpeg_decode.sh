#!/usr/bin/env bash
# Decoding a 24-megapixel JPEG: the program's reader (into an image in memory) against djpeg (to a
# PPM thrown away), on the same file, in one run, alternately, best of 5 each.
#
#   bench/compare_jpeg_decode.sh [BUILD_DIR]     (default: build; needs orvelle-cli and orvelle_bench there)
#
# The file is the program's own sample image enlarged to 6000 x 4000 and coded by cjpeg at quality 90.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cli=$build/cli/orvelle-cli
bench=$build/bench/orvelle_bench
for tool in djpeg cjpeg; do
    command -v "$tool" >/dev/null || { echo "needs $tool (package libjpeg-turbo-progs)" >&2; exit 1; }
done
for program in "$cli" "$bench"; do
    [ -x "$program" ] || { echo "missing $program: build it first" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cli" --demo "$work/demo" >/dev/null
"$cli" "$work/demo/sample_l.bmp" --resize 6000x4000 -o "$work/big.bmp" >/dev/null
cjpeg -quality 90 "$work/big.bmp" >"$work/big.jpg"
rm "$work/big.bmp"
megapixels=24

now_ns() { date +%s%N; }

# One djpeg run, in milliseconds (with its start-up, which is about a millisecond).
djpeg_ms() {
    local start end
    start=$(now_ns)
    djpeg -ppm "$work/big.jpg" >/dev/null
    end=$(now_ns)
    echo "scale=2; ($end - $start) / 1000000" | bc
}

# Our reader: the mean time per load of the benchmark over half a second, in milliseconds.
ours_ms() {
    ORVELLE_BENCH_JPEG="$work/big.jpg" "$bench" --benchmark_filter='^BM_JpegLoad24/' \
        --benchmark_min_time=0.5 --benchmark_format=csv 2>/dev/null |
        awk -F, '$1 ~ /BM_JpegLoad24/ { printf "%.2f\n", $3 }'
}

best_djpeg=""
best_ours=""
for round in 1 2 3 4 5; do
    d=$(djpeg_ms)
    o=$(ours_ms)
    [ -n "$o" ] || { echo "the benchmark gave no figure" >&2; exit 1; }
    echo "round $round: djpeg $d ms, orvelle $o ms"
    if [ -z "$best_djpeg" ] || [ "$(echo "$d < $best_djpeg" | bc)" = 1 ]; then best_djpeg=$d; fi
    if [ -z "$best_ours" ] || [ "$(echo "$o < $best_ours" | bc)" = 1 ]; then best_ours=$o; fi
done

echo "file: $(stat -c %s "$work/big.jpg") bytes, 6000 x 4000"
echo "djpeg -ppm:   $best_djpeg ms  ($(echo "scale=1; $megapixels * 1000 / $best_djpeg" | bc) MP/s)"
echo "orvelle load: $best_ours ms  ($(echo "scale=1; $megapixels * 1000 / $best_ours" | bc) MP/s)"
echo "ratio orvelle / djpeg: $(echo "scale=3; $best_ours / $best_djpeg" | bc)"
