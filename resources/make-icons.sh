#!/usr/bin/env bash
# Draws the window icon (a light tooth on a dark X-ray film) once at 1024 px
# and scales it down to the five sizes of the Windows icon group, then builds
# the .ico from them. The PNGs and the .ico are committed; run this only when
# the artwork changes. Needs ImageMagick and icoutils.
set -euo pipefail
cd "$(dirname "$0")/icons"

# Outline in 256-px units, drawn at 4x so the downscale antialiases the edges.
tooth='M 64 76 C 62 40 102 34 128 54 C 154 34 194 40 192 76
  C 192 112 180 130 176 150 L 168 206 C 165 222 149 222 147 206
  L 140 170 C 137 156 119 156 116 170 L 109 206 C 107 222 91 222 88 206
  L 80 150 C 76 130 64 112 64 76 Z'

convert -size 1024x1024 xc:none \
  -fill '#22344a' -stroke '#0e1620' -strokewidth 24 \
  -draw 'roundrectangle 24,24 1000,1000 150,150' \
  -fill '#f3efe4' -stroke '#9fb3c8' -strokewidth 5 \
  -draw "scale 4,4 path '$tooth'" \
  master.png

for s in 256 48 32 24 16; do
  # A box filter keeps the 16-px glyph crisp; Lanczos rings at that size.
  filter=Lanczos
  [ "$s" -le 24 ] && filter=Box
  convert master.png -filter "$filter" -resize "${s}x${s}" -define png:color-type=6 "PNG32:icon-$s.png"
done
rm -f master.png

icotool -c -o app.ico --raw=icon-256.png icon-48.png icon-32.png icon-24.png icon-16.png
