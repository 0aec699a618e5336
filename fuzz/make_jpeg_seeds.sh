#!/usr/bin/env bash
# Writes the seed files of the JPEG and JPEG 2000 fuzz targets: small files of the kinds the readers
# handle, made from the program's own sample image with cjpeg, jpegtran, wrjpgcom and opj_compress.
#
#   fuzz/make_jpeg_seeds.sh [ORVELLE_CLI]     (default: build/cli/orvelle-cli)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cli=${1:-$here/../build/cli/orvelle-cli}
jpeg=$here/seeds/jpeg
j2k=$here/seeds/jpeg2000
for tool in cjpeg djpeg jpegtran wrjpgcom opj_compress python3; do
    command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done
[ -x "$cli" ] || { echo "missing $cli: build orvelle-cli first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cli" --demo "$work/demo" >/dev/null
"$cli" "$work/demo/sample_l.bmp" --resize 48x32 -o "$work/s.bmp" >/dev/null
"$cli" "$work/demo/sample_l.bmp" --resize 200x150 -o "$work/t.bmp" >/dev/null
mkdir -p "$jpeg" "$j2k"
rm -f "$jpeg"/* "$j2k"/*

# JPEG: the coding variants libjpeg reads.
cjpeg -quality 75 "$work/s.bmp" >"$jpeg/baseline.jpg"
cjpeg -quality 90 -sample 1x1 "$work/s.bmp" >"$jpeg/full_chroma.jpg"
cjpeg -quality 75 -sample 2x1 "$work/s.bmp" >"$jpeg/h2v1.jpg"
cjpeg -quality 75 -grayscale "$work/s.bmp" >"$jpeg/grey.jpg"
cjpeg -quality 75 -progressive "$work/s.bmp" >"$jpeg/progressive.jpg"
cjpeg -quality 75 -arithmetic "$work/s.bmp" >"$jpeg/arithmetic.jpg"
cjpeg -quality 75 -restart 1 "$work/s.bmp" >"$jpeg/restart.jpg"
cjpeg -quality 75 -optimize -rgb "$work/s.bmp" >"$jpeg/rgb_optimized.jpg"
cjpeg -quality 60 "$work/t.bmp" >"$work/main.jpg"
wrjpgcom -replace -comment "a comment for the seed files" "$jpeg/baseline.jpg" >"$jpeg/comment.jpg"
jpegtran -rotate 90 "$jpeg/baseline.jpg" >"$jpeg/rotated.jpg"

# JPEG with EXIF data: IFD0 with an orientation, IFD1 with the small image as its thumbnail, in both
# byte orders; and a file whose IFD1 points back to IFD0.
python3 - "$work/main.jpg" "$jpeg/baseline.jpg" "$jpeg" <<'EOF'
import struct, sys
main, thumb, out = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read(), sys.argv[3]

def exif(order, orientation, loop=False):
    e = "<" if order == b"II" else ">"
    ifd0 = struct.pack(e + "H", 1) + struct.pack(e + "HHIHH", 0x0112, 3, 1, orientation, 0)
    ifd1_at = 8 + len(ifd0) + 4
    ifd1 = struct.pack(e + "H", 3)
    data_at = ifd1_at + 2 + 3 * 12 + 4
    ifd1 += struct.pack(e + "HHIHH", 0x0103, 3, 1, 6, 0)
    ifd1 += struct.pack(e + "HHII", 0x0201, 4, 1, data_at) + struct.pack(e + "HHII", 0x0202, 4, 1, len(thumb))
    tiff = order + struct.pack(e + "HI", 42, 8) + ifd0 + struct.pack(e + "I", ifd1_at)
    tiff += ifd1 + struct.pack(e + "I", 8 if loop else 0) + thumb
    body = b"Exif\0\0" + tiff
    return b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body

for name, segment in (("exif_ii.jpg", exif(b"II", 6)), ("exif_mm.jpg", exif(b"MM", 8)),
                      ("exif_loop.jpg", exif(b"II", 3, loop=True))):
    open(f"{out}/{name}", "wb").write(main[:2] + segment + main[2:])
EOF

# JPEG 2000: code streams and JP2 files, lossless and lossy, tiled, with other progressions and
# markers, grey, deep, signed and sub-sampled samples.
djpeg -pnm "$jpeg/grey.jpg" >"$work/g.pgm"
head -c 1536 "$work/s.bmp" | tail -c 1024 >"$work/deep.raw"
head -c 1792 "$work/s.bmp" | tail -c 1536 >"$work/sub.raw"
# opj_compress talks a lot even when it succeeds; only a failure is worth showing.
encode_j2k() {
    local log
    log=$(opj_compress "$@" 2>&1) || { echo "opj_compress $*: $log" >&2; exit 1; }
}
encode_j2k -i "$work/s.bmp" -o "$j2k/lossless.j2k"
encode_j2k -i "$work/s.bmp" -o "$j2k/lossless.jp2"
encode_j2k -i "$work/s.bmp" -o "$j2k/lossy.j2k" -r 20 -I
encode_j2k -i "$work/s.bmp" -o "$j2k/tiled.j2k" -t 16,16 -n 3 -p RPCL -SOP -EPH
encode_j2k -i "$work/s.bmp" -o "$j2k/modes.jp2" -M 63 -n 2 -b 16,16
encode_j2k -i "$work/g.pgm" -o "$j2k/grey.jp2"
encode_j2k -i "$work/deep.raw" -F 32,16,1,12,u -n 3 -o "$j2k/deep12.j2k"
encode_j2k -i "$work/deep.raw" -F 32,16,1,16,s -n 3 -o "$j2k/signed16.j2k"
encode_j2k -i "$work/sub.raw" -F 32,32,3,8,u@1x1:2x2:2x2 -n 3 -o "$j2k/subsampled.j2k"

echo "$(ls "$jpeg" | wc -l) JPEG and $(ls "$j2k" | wc -l) JPEG 2000 seed files"
