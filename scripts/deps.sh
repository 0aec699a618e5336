#!/usr/bin/env bash
# Installs the Debian packages that building and testing Orvelle need: Qt 6 for the desktop program
# (with Qt's own French texts for its dialogs), and a virtual display (xvfb) with xdotool for its end-to-end check. Safe to run again: it installs
# only what is missing. TurboJPEG and jpegtran do the lossless JPEG operations, OpenCV's stereo matcher the
# depth map. Pillow, ImageMagick and exiftool are the independent readers the tests check written files
# with; locales lets them try a French locale.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libjpeg62-turbo-dev libturbojpeg0-dev libjpeg-turbo-progs libopencv-calib3d-dev libpng-dev libtiff-dev libopenjp2-7-dev
  python3-pil libimage-exiftool-perl imagemagick locales
  qt6-base-dev qt6-translations-l10n xvfb xdotool
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
