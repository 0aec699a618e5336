#!/usr/bin/env bash
# Times orvelle-cli against libvips and ImageMagick on the same jobs, in one run, on a 24-megapixel
# and a 12-megapixel picture. Each tool reads and writes its own fastest uncompressed format (BMP for
# us, the native .v and .mpc formats for the others, which they map rather than read), and a plain
# copy through each tool is timed too for scale. Prints seconds, peak memory and the ratios.
#
#   bench/compare_peers.sh [BUILD_FOLDER]      (default: build)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$root/bench/measure.sh"
cli="$root/${1:-build}/cli/orvelle-cli"
[ -x "$cli" ] || { echo "build orvelle-cli first ($cli)"; exit 1; }

need=()
command -v vips >/dev/null || need+=(libvips-tools)
[ -x /usr/bin/convert ] || need+=(imagemagick)
[ -x /usr/bin/time ] || need+=(time)
install_packages "${need[@]}"
magick=/usr/bin/convert  # ImageMagick 6; the path avoids any other program of that name

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# Best of three wall-clock times, and the peak memory of the last run.
best() {
  local t best_t="" mem
  for _ in 1 2 3; do
    /usr/bin/time -f "%e %M" -o timing "$@" >/dev/null 2>&1
    read -r t mem < timing
    if [ -z "$best_t" ] || awk "BEGIN{exit !($t < $best_t)}"; then best_t=$t; fi
  done
  echo "$best_t $mem"
}


"$cli" --demo demo >/dev/null
for mp in 24 12; do
  if [ $mp = 24 ]; then size=6000x4000; else size=4240x2832; fi
  "$cli" demo/sample_l.bmp --resize "$size" -o "in$mp.bmp" >/dev/null
  if ! vips copy "in$mp.bmp" "in$mp.v" 2>/dev/null; then
    $magick "in$mp.bmp" "in$mp.ppm" && vips copy "in$mp.ppm" "in$mp.v"
  fi
  $magick "in$mp.bmp" "in$mp.mpc"

  echo "== $mp megapixels ($size): seconds for load + job + save, best of 3 =="
  printf "%-30s %8s %8s %8s   %s\n" job orvelle vips magick "ratios (peer / orvelle)"
  row() {  # name, our time, vips time, magick time
    printf "%-30s %8s %8s %8s   vips %s, magick %s\n" "$1" "$2" "$3" "$4" "$(ratio "$3" "$2")" "$(ratio "$4" "$2")"
  }
  read -r ours ours_copy_mem < <(best "$cli" "in$mp.bmp" -o out.bmp)
  read -r vips _ < <(best vips copy "in$mp.v" out.v)
  read -r im _ < <(best $magick "in$mp.mpc" out.mpc)
  row "copy (no job)" "$ours" "$vips" "$im"

  # Halving by area averaging: box filters in the other two.
  read -r ours _ < <(best "$cli" "in$mp.bmp" --resize 50% -o out.bmp)
  read -r vips _ < <(best vips shrink "in$mp.v" out.v 2 2)
  read -r im _ < <(best $magick "in$mp.mpc" -scale 50% out.mpc)
  row "area average 50 %" "$ours" "$vips" "$im"

  # Rotation by 0.5 degree, bilinear, same canvas.
  read -r ours _ < <(best "$cli" "in$mp.bmp" --adjust-left 5,0,0,0,0 -o out.bmp)
  read -r vips _ < <(best vips similarity "in$mp.v" out.v --angle 0.5 --interpolate bilinear)
  read -r im _ < <(best $magick "in$mp.mpc" -interpolate bilinear -filter point -distort SRT 0.5 out.mpc)
  row "bilinear rotation 0.5 degree" "$ours" "$vips" "$im"

  # The whole correction of one side: barrel, rotation, both perspectives, size.
  read -r ours w_mem < <(best "$cli" "in$mp.bmp" --adjust-left 5,10,20,-15,50 -o out.bmp)
  image_mb=$(( $(stat -c %s "in$mp.bmp") / 1024 / 1024 ))
  printf "%-30s %8s   peak memory %s MB for a %s MB image (a plain copy: %s MB)\n" "full warp of one side" "$ours" \
    "$(( w_mem / 1024 ))" "$image_mb" "$(( ours_copy_mem / 1024 ))"
done
