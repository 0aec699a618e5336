#!/usr/bin/env bash
# PNG decoding of a 24-megapixel picture: pngtopnm (netpbm) against PngLoad as orvelle_bench measures
# it (BM_PngLoad24), in one run, taking turns, best of three each; then the time PngSave takes at
# compression level 9 on the 24-megapixel sample (BM_PngSave24).
#
# The picture is the demonstration image enlarged to 6000 x 4000 and written as PNG by Pillow (or
# pnmtopng when Pillow is missing). pngtopnm is timed as a whole command, start-up and writing its
# output to /dev/null included; PngLoad is timed inside the benchmark program.
#
#   bench/compare_png.sh [BUILD_FOLDER]      (default: build)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/${1:-build}"
cli="$build/cli/orvelle-cli"
bench="$build/bench/orvelle_bench"
[ -x "$cli" ] || { echo "build orvelle-cli first ($cli)"; exit 1; }
[ -x "$bench" ] || { echo "build orvelle_bench first ($bench)"; exit 1; }
if ! command -v pngtopnm >/dev/null; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends netpbm
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

"$cli" --demo demo >/dev/null
"$cli" demo/sample_l.bmp --resize 6000x4000 -o big.bmp >/dev/null
if /usr/bin/python3 -c 'import PIL' 2>/dev/null; then
  /usr/bin/python3 -c "from PIL import Image; Image.open('big.bmp').save('big.png')"
else
  bmptopnm big.bmp 2>/dev/null | pnmtopng > big.png 2>/dev/null
fi

# Wall-clock milliseconds of one command.
ms() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}

# The mean real time (milliseconds) of one benchmark from orvelle_bench's CSV report.
bench_ms() {
  local name="$1"
  shift
  "$@" "$bench" --benchmark_filter="^$name(/|\$)" --benchmark_format=csv 2>/dev/null |
    awk -F, -v name="\"$name/real_time\"" '$1 == name { printf "%.0f", $3 }'
}

best_tool="" best_ours=""
for _ in 1 2 3; do
  t=$(ms pngtopnm big.png)
  if [ -z "$best_tool" ] || [ "$t" -lt "$best_tool" ]; then best_tool=$t; fi
  o=$(bench_ms BM_PngLoad24 env ORVELLE_BENCH_PNG="$work/big.png")
  [ -n "$o" ] || { echo "BM_PngLoad24 gave no result"; exit 1; }
  if [ -z "$best_ours" ] || [ "$o" -lt "$best_ours" ]; then best_ours=$o; fi
done

mp() { awk -v ms="$1" 'BEGIN { printf "%.1f", 24 / (ms / 1000) }'; }
echo "== PNG decoding, 6000 x 4000 ($(( $(stat -c %s big.png) / 1024 / 1024 )) MB file), best of 3 =="
printf "%-22s %8s ms %8s MP/s\n" "pngtopnm" "$best_tool" "$(mp "$best_tool")"
printf "%-22s %8s ms %8s MP/s\n" "PngLoad" "$best_ours" "$(mp "$best_ours")"
awk -v a="$best_tool" -v b="$best_ours" 'BEGIN { printf "pngtopnm / PngLoad: %.2f\n", a / b }'

save=$(bench_ms BM_PngSave24)
echo "== PngSave, level 9, 6000 x 4000 sample =="
printf "%-22s %8s ms %8s MP/s\n" "PngSave" "$save" "$(mp "$save")"
