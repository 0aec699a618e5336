#!/usr/bin/env bash
# A multi-picture file of two 12-megapixel frames (4000 x 3000) to a Dubois anaglyph JPEG at quality 90,
# end to end in orvelle-cli (read the MPO, decode both frames, compose, encode, EXIF), against:
#   - the floor: djpeg of both frames and cjpeg of one picture of the same size, run back to back;
#   - libvips, ImageMagick and Pillow making a plain red/cyan anaglyph of the same two frames, given as
#     two JPEG files (they cannot read MPO), at quality 90.
# All in one run, best of five wall-clock times each.
#
#   bench/compare_mpo_anaglyph.sh [BUILD_FOLDER]      (default: build)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$root/bench/measure.sh"
cli="$root/${1:-build}/cli/orvelle-cli"
[ -x "$cli" ] || { echo "build orvelle-cli first ($cli)"; exit 1; }

need=()
command -v vips >/dev/null || need+=(libvips-tools)
[ -x /usr/bin/convert ] || need+=(imagemagick)
command -v cjpeg >/dev/null || need+=(libjpeg-turbo-progs)
/usr/bin/python3 -c 'import PIL' 2>/dev/null || need+=(python3-pil)
install_packages "${need[@]}"
magick=/usr/bin/convert  # ImageMagick 6; the path avoids any other program of that name

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# Best of five wall-clock times, in seconds to the millisecond.
best() {
  local start t best_t=""
  for _ in 1 2 3 4 5; do
    start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1
    t=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$best_t" ] || awk "BEGIN{exit !($t < $best_t)}"; then best_t=$t; fi
  done
  echo "$best_t"
}

# Two camera-like frames: the sample pair enlarged to 12 megapixels, coded at quality 92, 4:2:0.
"$cli" --demo demo >/dev/null
for side in l r; do
  "$cli" "demo/sample_$side.bmp" --resize 4000x3000 -o "big_$side.bmp" >/dev/null
  cjpeg -quality 92 "big_$side.bmp" > "frame_$side.jpg"
done
"$cli" frame_l.jpg frame_r.jpg --quality 92 -o pair.mpo >/dev/null
"$cli" pair.mpo --split -o frames.jpg >/dev/null   # the frames exactly as they lie in the MPO
djpeg frames_l.jpg > left.ppm

ours=$(best "$cli" pair.mpo --mode 22 --anaglyph dubois --quality 90 -o ours.jpg)
floor=$(best bash -c 'djpeg frames_l.jpg > /dev/null && djpeg frames_r.jpg > /dev/null && cjpeg -quality 90 left.ppm > /dev/null')
vips=$(best bash -c 'vips extract_band frames_l.jpg red.v 0 && vips extract_band frames_r.jpg cyan.v 1 --n 2 &&
                     vips bandjoin "red.v cyan.v" vips.jpg[Q=90]')
im=$(best $magick frames_r.jpg frames_l.jpg -compose CopyRed -composite -quality 90 magick.jpg)
pil=$(best /usr/bin/python3 -c '
from PIL import Image
l = Image.open("frames_l.jpg").split()
r = Image.open("frames_r.jpg").split()
Image.merge("RGB", (l[0], r[1], r[2])).save("pillow.jpg", quality=90)')

echo "MPO, two 4000 x 3000 frames -> anaglyph JPEG q90: seconds, best of 5"
printf "%-58s %6s\n" "orvelle-cli pair.mpo, Dubois" "$ours"
printf "%-58s %6s   orvelle / floor %s (goal <= 1.25)\n" "floor: djpeg both frames + cjpeg one picture" "$floor" "$(ratio "$ours" "$floor")"
printf "%-58s %6s   peer / orvelle %s\n" "libvips, red/cyan from the two frames" "$vips" "$(ratio "$vips" "$ours")"
printf "%-58s %6s   peer / orvelle %s\n" "ImageMagick, red/cyan from the two frames" "$im" "$(ratio "$im" "$ours")"
printf "%-58s %6s   peer / orvelle %s\n" "Pillow, red/cyan from the two frames" "$pil" "$(ratio "$pil" "$ours")"
