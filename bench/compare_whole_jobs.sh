#!/usr/bin/env bash
# Whole jobs, file to file: a pair of camera-like JPEG files (quality 92, 4:2:0) to a JPEG picture at
# quality 90, in orvelle-cli and in libvips, ImageMagick, Pillow and OpenCV doing the same job, in one
# run, on 24-megapixel (6000 x 4000) and 12-megapixel (4000 x 3000) images. Each figure is the median
# wall-clock time of five runs, with the largest peak resident memory of those runs.
#
# libvips runs as a small C program of its own API (built here), so that it streams the whole job in
# one process as it does at its best: both decodes, the composition and the encode in tiles on every
# core. Anaglyph pictures are written without chroma subsampling (as ours are, so that no colour
# bleeds into the other eye), the others with 4:2:0, by every tool that can choose (OpenCV 4.6 always
# writes 4:2:0). The row interlace of the others alternates rows; ours averages each pair of rows.
#
# Beside them, the codec floor: djpeg of both files at once (one per core), then cjpeg of a picture
# of the result's size, as libjpeg-turbo's own tools do it.
#
#   bench/compare_whole_jobs.sh [BUILD_FOLDER [BASELINE_BUILD_FOLDER]]   (default: build)
# A baseline build (an earlier version of the program) adds its time and memory for comparison.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$root/bench/measure.sh"
cli="$root/${1:-build}/cli/orvelle-cli"
[ -x "$cli" ] || { echo "build orvelle-cli first ($cli)"; exit 1; }
baseline=""
if [ $# -ge 2 ]; then
  baseline="$(cd "$2" && pwd)/cli/orvelle-cli"
  [ -x "$baseline" ] || { echo "no orvelle-cli in $2"; exit 1; }
fi

need=()
pkg-config --exists vips 2>/dev/null || need+=(libvips-dev pkg-config)
[ -x /usr/bin/convert ] || need+=(imagemagick)
command -v cjpeg >/dev/null || need+=(libjpeg-turbo-progs)
[ -x /usr/bin/time ] || need+=(time)
/usr/bin/python3 -c 'import PIL' 2>/dev/null || need+=(python3-pil)
/usr/bin/python3 -c 'import cv2' 2>/dev/null || need+=(python3-opencv)
install_packages "${need[@]}"
magick=/usr/bin/convert  # ImageMagick 6; the path avoids any other program of that name

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

cat > vips_job.c <<'EOF'
/* vips_job JOB LEFT RIGHT OUT: one job as a libvips pipeline, evaluated once by the write. */
#include <string.h>
#include <vips/vips.h>

int main(int argc, char **argv) {
  if (VIPS_INIT(argv[0]) || argc != 5) return 1;
  const char *job = argv[1];
  VipsImage *l = vips_image_new_from_file(argv[2], "access", VIPS_ACCESS_SEQUENTIAL, NULL);
  VipsImage *r = vips_image_new_from_file(argv[3], "access", VIPS_ACCESS_SEQUENTIAL, NULL);
  if (!l || !r) return 1;
  VipsImage *t[8] = {0}, *out = NULL;
  int full_chroma = 0;
  if (!strcmp(job, "colour")) {
    full_chroma = 1;
    if (vips_extract_band(l, &t[0], 0, NULL) || vips_extract_band(r, &t[1], 1, "n", 2, NULL) ||
        vips_bandjoin2(t[0], t[1], &out, NULL)) return 1;
  } else if (!strcmp(job, "dubois")) {
    full_chroma = 1;
    /* The Dubois red-cyan matrices, rows give red, green, blue. */
    VipsImage *ml = vips_image_new_matrixv(3, 3, 0.437, 0.449, 0.164, -0.062, -0.062, -0.024, -0.048, -0.050, -0.017);
    VipsImage *mr = vips_image_new_matrixv(3, 3, -0.011, -0.032, -0.007, 0.377, 0.761, 0.009, -0.026, -0.093, 1.234);
    if (vips_recomb(l, &t[0], ml, NULL) || vips_recomb(r, &t[1], mr, NULL) || vips_add(t[0], t[1], &t[2], NULL) ||
        vips_cast_uchar(t[2], &out, NULL)) return 1;
  } else if (!strcmp(job, "sbs")) {
    if (vips_join(l, r, &out, VIPS_DIRECTION_HORIZONTAL, NULL)) return 1;
  } else if (!strcmp(job, "rows")) {
    if (vips_xyz(&t[0], l->Xsize, l->Ysize, NULL) || vips_extract_band(t[0], &t[1], 1, NULL) ||
        vips_remainder_const1(t[1], &t[2], 2, NULL) || vips_equal_const1(t[2], &t[3], 0, NULL) ||
        vips_ifthenelse(t[3], l, r, &out, NULL)) return 1;
  } else {
    return 1;
  }
  if (vips_image_write_to_file(out, argv[4], "Q", 90, "subsample_mode",
                               full_chroma ? VIPS_FOREIGN_SUBSAMPLE_OFF : VIPS_FOREIGN_SUBSAMPLE_ON, NULL)) return 1;
  return 0;
}
EOF
cc -O2 -o vips_job vips_job.c $(pkg-config --cflags --libs vips)

cat > pil_job.py <<'EOF'
import sys
from PIL import Image, ImageChops
job, left, right, out = sys.argv[1:]
l, r = Image.open(left), Image.open(right)
if job == "colour":
    picture = Image.merge("RGB", (l.getchannel(0), r.getchannel(1), r.getchannel(2)))
elif job == "dubois":
    a = l.convert("RGB", (0.437, 0.449, 0.164, 0, -0.062, -0.062, -0.024, 0, -0.048, -0.050, -0.017, 0))
    b = r.convert("RGB", (-0.011, -0.032, -0.007, 0, 0.377, 0.761, 0.009, 0, -0.026, -0.093, 1.234, 0))
    picture = ImageChops.add(a, b)
elif job == "sbs":
    picture = Image.new("RGB", (2 * l.width, l.height))
    picture.paste(l, (0, 0))
    picture.paste(r, (l.width, 0))
else:
    mask = Image.new("L", (1, l.height))
    mask.putdata([255 if y % 2 == 0 else 0 for y in range(l.height)])
    picture = Image.composite(l, r, mask.resize(l.size, Image.NEAREST))
full = job in ("colour", "dubois")
picture.save(out, quality=90, subsampling=0 if full else 2)
EOF

cat > cv_job.py <<'EOF'
import sys
import cv2
import numpy as np
job, left, right, out = sys.argv[1:]
l, r = cv2.imread(left), cv2.imread(right)  # blue, green, red
if job == "colour":
    picture = r.copy()
    picture[:, :, 2] = l[:, :, 2]
elif job == "dubois":
    ml = np.array([[-0.048, -0.050, -0.017], [-0.062, -0.062, -0.024], [0.437, 0.449, 0.164]])[:, ::-1]
    mr = np.array([[-0.026, -0.093, 1.234], [0.377, 0.761, 0.009], [-0.011, -0.032, -0.007]])[:, ::-1]
    picture = cv2.add(cv2.transform(l.astype(np.float32), ml), cv2.transform(r.astype(np.float32), mr))
    picture = np.clip(picture, 0, 255).astype(np.uint8)
elif job == "sbs":
    picture = cv2.hconcat([l, r])
else:
    picture = r.copy()
    picture[0::2] = l[0::2]
cv2.imwrite(out, picture, [cv2.IMWRITE_JPEG_QUALITY, 90])
EOF

# Median wall-clock milliseconds of five runs and the largest peak memory in MB.
median5() {
  local times=() peak=0 t m
  for _ in 1 2 3 4 5; do
    /usr/bin/time -v -o timing "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    t=$(awk -F': ' '/Elapsed \(wall clock\)/ {
      n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; printf "%.0f", s * 1000 }' timing)
    m=$(awk -F': ' '/Maximum resident set size/ { print $2 }' timing)
    times+=("$t")
    if [ "$m" -gt "$peak" ]; then peak=$m; fi
  done
  echo "$(printf '%s\n' "${times[@]}" | sort -n | sed -n 3p) $((peak / 1024))"
}

# The ImageMagick form of each job, from l.jpg and r.jpg to magick.jpg.
$magick -size 1x2 xc:white -fill black -draw 'point 0,1' stripe.png
magick_job() {
  case $1 in
    colour) $magick r.jpg l.jpg -compose CopyRed -composite -sampling-factor 1x1 -quality 90 magick.jpg ;;
    dubois) $magick \( l.jpg -color-matrix "0.437 0.449 0.164 -0.062 -0.062 -0.024 -0.048 -0.050 -0.017" \) \
                    \( r.jpg -color-matrix "-0.011 -0.032 -0.007 0.377 0.761 0.009 -0.026 -0.093 1.234" \) \
                    -compose plus -composite -sampling-factor 1x1 -quality 90 magick.jpg ;;
    sbs) $magick l.jpg r.jpg +append -sampling-factor 2x2 -quality 90 magick.jpg ;;
    rows) $magick r.jpg l.jpg \( -size "$size" tile:stripe.png \) -composite -sampling-factor 2x2 -quality 90 magick.jpg ;;
  esac
}
export -f magick_job
export magick

"$cli" --demo demo >/dev/null
for size in 6000x4000 4000x3000; do
  mp=$(( ${size%x*} * ${size#*x} / 1000000 ))
  export size
  for side in l r; do
    "$cli" "demo/sample_$side.bmp" --resize "$size" -o "big_$side.bmp" >/dev/null
    cjpeg -quality 92 "big_$side.bmp" > "$side.jpg"
    rm "big_$side.bmp"
  done
  echo
  echo "== two $size JPEGs ($mp megapixels each) -> JPEG q90: median ms of 5 (peak MB) =="
  printf "%-16s %12s %12s %12s %12s %12s %12s" job orvelle floor libvips magick pillow opencv
  [ -n "$baseline" ] && printf " %12s" baseline
  printf "   %s\n" "fastest peer / orvelle, orvelle / floor"
  for job in colour dubois sbs rows; do
    case $job in
      colour) ours=(--mode 22 --anaglyph colour); sample=(-sample 1x1) ;;
      dubois) ours=(--mode 22 --anaglyph dubois); sample=(-sample 1x1) ;;
      sbs) ours=(--mode 0); sample=() ;;
      rows) ours=(--mode 20); sample=() ;;
    esac
    read -r o om < <(median5 "$cli" l.jpg r.jpg "${ours[@]}" --quality 90 -o ours.jpg)
    djpeg ours.jpg > picture.ppm
    read -r f _ < <(median5 bash -c "djpeg l.jpg > /dev/null & djpeg r.jpg > /dev/null & wait; cjpeg -quality 90 ${sample[*]} picture.ppm > /dev/null")
    read -r v vm < <(median5 ./vips_job $job l.jpg r.jpg vips.jpg)
    read -r i im < <(median5 bash -c "magick_job $job")
    read -r p pm < <(median5 /usr/bin/python3 pil_job.py $job l.jpg r.jpg pil.jpg)
    read -r c cm < <(median5 /usr/bin/python3 cv_job.py $job l.jpg r.jpg cv.jpg)
    fastest=$(printf '%s\n' "$v" "$i" "$p" "$c" | sort -n | head -1)
    printf "%-16s %6s (%3s) %12s %6s (%3s) %6s (%3s) %6s (%3s) %6s (%3s)" "$job ($mp MP)" "$o" "$om" "$f" "$v" "$vm" "$i" "$im" "$p" "$pm" "$c" "$cm"
    if [ -n "$baseline" ]; then
      read -r b bm < <(median5 "$baseline" l.jpg r.jpg "${ours[@]}" --quality 90 -o base.jpg)
      printf " %6s (%3s)" "$b" "$bm"
    fi
    printf "   %s, %s\n" "$(ratio "$fastest" "$o")" "$(ratio "$o" "$f")"
  done
done
