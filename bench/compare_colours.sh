#!/usr/bin/env bash
# Reduction of a photograph to 256 colours without dithering: ReduceColours (through the small driver
# bench/reduce_colours_main.cpp, which reads a BMP, reduces it and writes a palette BMP) against
# ImageMagick's `convert IN.bmp -colors 256 +dither OUT.bmp`, on a camera photograph of the corpus and
# on the same photograph enlarged to 24 megapixels.
#  - Times: wall clock of each whole command (reading and writing the BMP files included), best of
#    $RUNS (3); for ours also the reduction alone, as the driver measures it.
#  - Quality: the mean absolute difference of each output from its source, per channel (0..255), as
#    ImageMagick computes it. A figure to compare, not a pass mark.
#
#   bench/compare_colours.sh [BUILD_FOLDER] [PHOTO]
# BUILD_FOLDER (default: build) holds the driver (bench/orvelle_reduce_colours);
# PHOTO defaults to pairs/niebert-wheel_left.jpg of the corpus ($ORVELLE_CORPUS, else shared/corpus
# beside the checkout).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$root/bench/measure.sh"
build="${1:-build}"
[[ "$build" = /* ]] || build="$root/$build"
corpus="${ORVELLE_CORPUS:-$root/../shared/corpus}"
photo="${2:-$corpus/pairs/niebert-wheel_left.jpg}"
runs="${RUNS:-3}"
[ -f "$photo" ] || { echo "no photograph at $photo"; exit 1; }
driver="$build/bench/orvelle_reduce_colours"
[ -x "$driver" ] || { echo "build orvelle_reduce_colours first ($driver)"; exit 1; }
if [ ! -x /usr/bin/convert ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends imagemagick
fi
convert=/usr/bin/convert

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

"$convert" "$photo" photo.bmp
"$convert" photo.bmp -resize 24000000@ big.bmp

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
# Mean absolute difference per channel (red, green, blue) between two pictures, in 0..255.
mad() {
  "$convert" "$1" "$2" -compose difference -composite -separate -format '%[fx:mean*255] ' info: |
    awk '{ printf "%6.2f %6.2f %6.2f", $1, $2, $3 }'
}

for picture in photo big; do
  read -r width height <<< "$("$convert" "$picture.bmp" -format '%w %h' info:)"
  best_ours="" best_reduce="" best_tool=""
  for _ in $(seq "$runs"); do
    start=$(now_ms)
    reduce=$("$driver" "$picture.bmp" ours.bmp 256)
    t=$(( $(now_ms) - start ))
    if [ -z "$best_ours" ] || [ "$t" -lt "$best_ours" ]; then best_ours=$t; fi
    if [ -z "$best_reduce" ] || [ "$reduce" -lt "$best_reduce" ]; then best_reduce=$reduce; fi
    start=$(now_ms)
    "$convert" "$picture.bmp" -colors 256 +dither tool.bmp
    t=$(( $(now_ms) - start ))
    if [ -z "$best_tool" ] || [ "$t" -lt "$best_tool" ]; then best_tool=$t; fi
  done
  printf "== 256 colours without dithering: %s x %s (%s MP), best of %s ==\n" "$width" "$height" \
    "$(awk -v w="$width" -v h="$height" 'BEGIN { printf "%.1f", w * h / 1e6 }')" "$runs"
  printf "%-22s %14s %18s\n" "" "whole command" "reduction alone"
  printf "%-22s %11s ms %15s ms\n" "orvelle ReduceColours" "$best_ours" "$best_reduce"
  printf "%-22s %11s ms\n" "ImageMagick convert" "$best_tool"
  echo "ImageMagick / orvelle, whole commands: $(ratio "$best_tool" "$best_ours")"
  echo "mean absolute difference from the source (red, green, blue):"
  printf "%-22s %s\n" "orvelle ReduceColours" "$(mad "$picture.bmp" ours.bmp)"
  printf "%-22s %s\n" "ImageMagick convert" "$(mad "$picture.bmp" tool.bmp)"
done
