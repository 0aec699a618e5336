#!/usr/bin/env bash
# The Dubois anaglyph of a 24-megapixel pair, made by libvips with the same matrix product (each image
# through its 3 x 3 half of the matrix with `vips recomb`, the two results added with `vips add`, the
# sum cast to bytes), next to our Dubois and optimized kernels as orvelle_bench measures them.
# vips runs each step as one command from and to its own .v files, which it maps rather than reads;
# ours run in memory on pictures already loaded, so the vips figures carry some file work that ours do
# not (a `vips copy` of one image is shown for scale). vips: best of three, wall clock.
#
#   bench/compare_anaglyph_vips.sh [BUILD_FOLDER]      (default: build)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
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
need=()
command -v vips >/dev/null || need+=(libvips-tools)
[ -x /usr/bin/time ] || need+=(time)
install "${need[@]}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# Best of three wall-clock times, in milliseconds.
best_ms() {
  local t best=""
  for _ in 1 2 3; do
    /usr/bin/time -f "%e" -o timing "$@" >/dev/null 2>&1
    t=$(tail -n 1 timing)
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
  done
  awk -v s="$best" 'BEGIN { printf "%.0f", s * 1000 }'
}

# The pair: the demonstration pair enlarged to 6000 x 4000, in vips format.
"$cli" --demo demo >/dev/null
for side in l r; do
  "$cli" "demo/sample_$side.bmp" --resize 6000x4000 -o "$side.bmp" >/dev/null
  if ! vips copy "$side.bmp" "$side.v" 2>/dev/null; then
    # This vips reads no BMP by itself: go through PPM with ImageMagick.
    [ -x /usr/bin/convert ] || install imagemagick
    /usr/bin/convert "$side.bmp" "$side.ppm" && vips copy "$side.ppm" "$side.v"
  fi
done

# Rows are the output red, green and blue; columns the input red, green and blue.
cat > left.mat <<'EOF'
3 3
0.4561 0.500484 0.176381
-0.0400822 -0.0378246 -0.0157589
-0.0152161 -0.0205971 -0.00546856
EOF
cat > right.mat <<'EOF'
3 3
-0.0434706 -0.0879388 -0.00155529
0.378476 0.73364 -0.0184503
-0.0721527 -0.112961 1.2264
EOF

vips_left=$(best_ms vips recomb l.v lm.v left.mat)
vips_right=$(best_ms vips recomb r.v rm.v right.mat)
vips_add=$(best_ms vips add lm.v rm.v sum.v)
vips_cast=$(best_ms vips cast sum.v dubois.v uchar)
vips_copy=$(best_ms vips copy l.v copy.v)
vips_total=$((vips_left + vips_right + vips_add + vips_cast))

# Ours: the mean real time of each benchmark (milliseconds), from the CSV report.
"$bench" --benchmark_filter='^BM_Anaglyph(MemcpyFreshOutput|/Dubois|/DuboisPlain|/Optimized|/OptimizedPlain)/' \
  --benchmark_format=csv 2>/dev/null > ours.csv
ours() {
  awk -F, -v name="\"BM_Anaglyph$1/real_time\"" '$1 == name { printf "%.1f", $3 }' ours.csv
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b <= 0) print "n/a"; else printf "%.1f", a / b }'; }

echo "Dubois anaglyph of a 6000 x 4000 pair, milliseconds"
printf "  %-50s %8s\n" "vips recomb, left image" "$vips_left" "vips recomb, right image" "$vips_right" \
  "vips add" "$vips_add" "vips cast to bytes" "$vips_cast"
printf "  %-50s %8s\n" "vips total" "$vips_total" "(vips copy of one image, for scale)" "$vips_copy"
for name in /Dubois /Optimized /DuboisPlain /OptimizedPlain MemcpyFreshOutput; do
  t=$(ours "$name")
  [ -n "$t" ] || { echo "  no figure for BM_Anaglyph$name"; continue; }
  case $name in
    /Dubois) label="orvelle Dubois" ;;
    /Optimized) label="orvelle optimized (Dubois matrix in thousandths)" ;;
    /DuboisPlain) label="orvelle Dubois, plain kernel" ;;
    /OptimizedPlain) label="orvelle optimized, plain kernel" ;;
    *) label="memcpy of the same bytes, fresh output" ;;
  esac
  printf "  %-50s %8s   vips total / this: %s\n" "$label" "$t" "$(ratio "$vips_total" "$t")"
done
