#!/usr/bin/env bash
# Runs one fuzz target of a fuzzing build for a while, from its seeds, with the input length its
# format needs and a memory limit that reports a large allocation instead of skipping it:
#
#   fuzz/run.sh TARGET SECONDS [BUILD_FOLDER] [CORPUS_FOLDER]
#
# TARGET is the name without "fuzz_" (png, jpeg, ...). BUILD_FOLDER (default: build-fuzz) is a build
# made with clang and -DORVELLE_FUZZ=ON. CORPUS_FOLDER (default: a new folder under build-fuzz) keeps
# what the run found; it starts from fuzz/seeds. Prints libFuzzer's last status line.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
target="$1"
seconds="$2"
build="${3:-$root/build-fuzz}"
corpus="${4:-$build/corpus/$target}"
binary="$build/fuzz/fuzz_$target"
[ -x "$binary" ] || { echo "no $binary: build with clang and -DORVELLE_FUZZ=ON first"; exit 1; }

# The longest input worth trying: room for a whole small image of the format and its damage, beyond
# libFuzzer's default 4096 bytes where the format's headers and tables alone come near it.
case "$target" in
  png | gif | bmp | tga | alv | control_points | jps) max_len=16384 ;;
  tiff | jpeg2000 | das) max_len=65536 ;;
  jpeg | jpeg_rewrite | jpeg_metadata | jpeg_lossless | exif | exif_properties | mpo | image_load) max_len=65536 ;;
  gif_save) max_len=32768 ;;
  *) max_len=16384 ;;
esac
case "$target" in
  image_load) seeds="$root/fuzz/seeds" ;;
  exif_properties) seeds="$root/fuzz/seeds/exif $root/fuzz/seeds/mpo" ;;
  jpeg_rewrite | jpeg_lossless) seeds="$root/fuzz/seeds/jpeg $root/fuzz/seeds/exif" ;;
  *) seeds="$root/fuzz/seeds/$target" ;;
esac
mkdir -p "$corpus"
# The readers of a fuzzing build refuse images over 2^22 pixels (12 MB at 24 bits): 1 GB of memory
# is ample for any image they accept, so anything past it is a finding.
# shellcheck disable=SC2086
"$binary" -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=2048 -malloc_limit_mb=1024 \
  -print_final_stats=1 "$corpus" $seeds 2>&1 | tee "$build/fuzz_$target.log" | grep -E '^#[0-9]+ +(DONE|INITED)|^(==|SUMMARY|stat::)' || true
