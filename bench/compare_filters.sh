#!/usr/bin/env bash
# Whole commands on a 24-megapixel picture (6000 x 4000), each tool reading and writing its own fastest
# uncompressed form, best wall-clock time of three and the peak resident set (/usr/bin/time -v):
#  - sharpening: orvelle-cli --sharpen 30 (a 3 x 3 kernel) on BMP; ImageMagick `-sharpen 0x1` (a
#    Gaussian unsharp kernel) on BMP; libvips `sharpen` (its default, on the L channel of LAB) on .v
#    files, which it maps rather than reads. The three kernels differ: the figures compare the cost of
#    the step a photographer asks for, not one arithmetic;
#  - the depth map of the demonstration pair enlarged to 6000 x 4000 (orvelle-cli --depth-map, BMP);
#  - the lossless quarter turn of a 24-megapixel JPEG: orvelle-cli --lossless-rotate 90 against
#    `jpegtran -copy all -trim -rotate 90` (the same bytes, checked).
#
#   bench/compare_filters.sh [BUILD_FOLDER]      (default: build)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$root/bench/measure.sh"
build="$root/${1:-build}"
cli="$build/cli/orvelle-cli"
[ -x "$cli" ] || { echo "build orvelle-cli first ($cli)"; exit 1; }
for tool in vips convert jpegtran /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "needs $tool (libvips-tools, imagemagick, libjpeg-turbo-progs, time)"; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"


"$cli" --demo demo >/dev/null
"$cli" demo/sample_l.bmp --resize 6000x4000 -o big.bmp >/dev/null
"$cli" demo/sample_r.bmp --resize 6000x4000 -o big_r.bmp >/dev/null
convert big.bmp big.ppm && vips copy big.ppm big.v

read -r ours ours_mb < <(measure "$cli" big.bmp --sharpen 30 -o sharp.bmp)
read -r magick magick_mb < <(measure convert big.bmp -sharpen 0x1 sharp_im.bmp)
read -r vips vips_mb < <(measure vips sharpen big.v sharp.v)
echo "sharpen 24 MP       orvelle ${ours} ms ${ours_mb} MB | ImageMagick ${magick} ms ${magick_mb} MB ($(ratio "$magick" "$ours")x ours) | vips ${vips} ms ${vips_mb} MB ($(ratio "$vips" "$ours")x ours)"

read -r depth depth_mb < <(measure "$cli" big.bmp big_r.bmp --offset 40,0 --depth-map depth.bmp)
echo "depth map 24 MP     orvelle ${depth} ms ${depth_mb} MB"

convert big.bmp -quality 92 big.jpg
read -r turn turn_mb < <(measure "$cli" big.jpg --lossless-rotate 90 -o turned.jpg)
read -r jt jt_mb < <(measure jpegtran -copy all -trim -rotate 90 -outfile turned_jt.jpg big.jpg)
same=$(cmp -s turned.jpg turned_jt.jpg && echo "same bytes" || echo "DIFFERENT bytes")
echo "lossless turn 24 MP orvelle ${turn} ms ${turn_mb} MB | jpegtran ${jt} ms ${jt_mb} MB ($(ratio "$jt" "$turn")x ours), ${same}"
