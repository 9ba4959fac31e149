#!/usr/bin/env bash
# Renders the program's icon from assets/icon.svg: the PNG sizes the window
# and desktop files use, and a multi-size assets/icon.ico for Windows.
# Run it after editing the SVG and commit what it writes; building does not
# run it, so the build needs none of these tools.
#
# Tools (Debian packages):
#   rsvg-convert  librsvg2-bin  SVG to PNG at each size
#   icotool       icoutils      packs the PNGs into the .ico; 16 to 128 px as
#                               bitmaps, 256 px as a PNG entry (--raw)
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in rsvg-convert:librsvg2-bin icotool:icoutils; do
  if ! command -v "${tool%%:*}" >/dev/null; then
    echo "make-icons: ${tool%%:*} is missing; apt-get install -y ${tool#*:}" >&2
    exit 1
  fi
done

svg=assets/icon.svg
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for size in 16 24 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" --format png -o "$tmp/icon-$size.png" "$svg"
done
for size in 16 32 48 64 128 256; do
  cp "$tmp/icon-$size.png" "assets/icon-$size.png"
done

icotool --create --output assets/icon.ico \
  "$tmp"/icon-{16,24,32,48,64,128}.png --raw="$tmp/icon-256.png"

icotool --list assets/icon.ico
