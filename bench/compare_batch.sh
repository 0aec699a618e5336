#!/usr/bin/env bash
# A batch, folder to folder: twenty 12-megapixel (4000 x 3000) MPO files to Dubois anaglyph JPEGs at
# quality 90, by `orvelle-cli --batch` on both cores (two workers of one thread), against the same
# command run file by file in a shell loop, and against libvips in a shell loop that runs two files
# at a time (xargs -P 2). Each figure is the best wall-clock time of three runs, with the largest peak
# resident memory, and the ratio of its time to the batch's.
#
# libvips reads only the first picture of an MPO, so each MPO is first split into its two JPEG frames
# with orvelle-cli --split (the frames are copied as they are); that split is not timed, which favours
# libvips a little. libvips runs as a small C program of its own API (built here), as in
# compare_whole_jobs.sh.
#
#   bench/compare_batch.sh [BUILD_FOLDER [COUNT]]   (default: build, 20 files)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$root/bench/measure.sh"
cli="$root/${1:-build}/cli/orvelle-cli"
count="${2:-20}"
[ -x "$cli" ] || { echo "build orvelle-cli first ($cli)"; exit 1; }

need=()
pkg-config --exists vips 2>/dev/null || need+=(libvips-dev pkg-config)
[ -x /usr/bin/time ] || need+=(time)
install_packages "${need[@]}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

cat > vips_dubois.c <<'C'
/* vips_dubois LEFT RIGHT OUT: the Dubois red-cyan anaglyph of a pair as a libvips pipeline, written
   at quality 90 without chroma subsampling, evaluated once by the write. */
#include <vips/vips.h>

int main(int argc, char **argv) {
  if (VIPS_INIT(argv[0]) || argc != 4) return 1;
  VipsImage *l = vips_image_new_from_file(argv[1], "access", VIPS_ACCESS_SEQUENTIAL, NULL);
  VipsImage *r = vips_image_new_from_file(argv[2], "access", VIPS_ACCESS_SEQUENTIAL, NULL);
  if (!l || !r) return 1;
  VipsImage *ml = vips_image_new_matrixv(3, 3, 0.437, 0.449, 0.164, -0.062, -0.062, -0.024, -0.048, -0.050, -0.017);
  VipsImage *mr = vips_image_new_matrixv(3, 3, -0.011, -0.032, -0.007, 0.377, 0.761, 0.009, -0.026, -0.093, 1.234);
  VipsImage *t[3], *out;
  if (vips_recomb(l, &t[0], ml, NULL) || vips_recomb(r, &t[1], mr, NULL) || vips_add(t[0], t[1], &t[2], NULL) ||
      vips_cast_uchar(t[2], &out, NULL)) return 1;
  return vips_image_write_to_file(out, argv[3], "Q", 90, "subsample_mode", VIPS_FOREIGN_SUBSAMPLE_OFF, NULL) ? 1 : 0;
}
C
cc -O2 -o vips_dubois vips_dubois.c $(pkg-config --cflags --libs vips)

# The MPOs: the demo pair at 4000 x 3000, one file copied under COUNT names; and their frames for libvips.
"$cli" --demo demo >/dev/null
for side in l r; do "$cli" "demo/sample_$side.bmp" --resize 4000x3000 -o "big_$side.bmp" >/dev/null; done
"$cli" big_l.bmp big_r.bmp --quality 92 -o scene.mpo >/dev/null
rm big_l.bmp big_r.bmp
mkdir in frames out_batch out_loop out_vips
for i in $(seq -w 1 "$count"); do
  cp scene.mpo "in/scene$i.mpo"
  "$cli" "in/scene$i.mpo" --split -o "frames/scene$i.jpg" >/dev/null
done

dubois=(--mode 22 --anaglyph dubois --quality 90)
read -r b bm < <(measure "$cli" --batch in "${dubois[@]}" --jobs 2 --replace -o out_batch)
read -r l lm < <(measure bash -c 'for f in in/*.mpo; do
  "$0" "$f" --mode 22 --anaglyph dubois --quality 90 -o "out_loop/$(basename "$f" .mpo).jpg" || exit 1; done' "$cli")
cat > vips_one.sh <<'SH'
l="$1"
exec ./vips_dubois "$l" "${l%_l.jpg}_r.jpg" "out_vips/$(basename "${l%_l.jpg}").jpg"
SH
read -r v vm < <(measure bash -c 'ls frames/*_l.jpg | xargs -P 2 -n 1 sh vips_one.sh')
[ "$(ls out_batch | wc -l)" -eq "$count" ] && [ "$(ls out_loop | wc -l)" -eq "$count" ] &&
  [ "$(ls out_vips | wc -l)" -eq "$count" ] || { echo "a run wrote too few files" >&2; exit 1; }

echo "== $count MPOs of 4000x3000 -> Dubois anaglyph JPEG q90: best ms of 3 (peak MB), time / batch's =="
printf "%-34s %8s (%4s) %6s\n" "orvelle-cli --batch --jobs 2" "$b" "$bm" "1.00"
printf "%-34s %8s (%4s) %6s\n" "orvelle-cli, one file at a time" "$l" "$lm" "$(ratio "$l" "$b")"
printf "%-34s %8s (%4s) %6s\n" "libvips, two files at a time" "$v" "$vm" "$(ratio "$v" "$b")"
