#!/bin/sh
# Draws the bundled sample picture (samples/mountains.png): a sky, a low sun
# and three ridges standing on a shore line at half the picture's height,
# where the water's horizon lies by default. Needs ImageMagick's convert.
# The picture is the project's own work.
set -e
out=${1:-samples/mountains.png}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert -size 960x600 gradient:'#f6c37a'-'#5b86c4' -rotate 180 "$tmp/sky.png"
convert "$tmp/sky.png" \
  -fill '#fff3c0' -draw "circle 640,175 640,135" \
  -fill '#7d6f9c' -draw "polygon 0,230 90,160 170,200 260,110 360,190 440,140 560,210 650,150 760,200 860,130 960,180 960,600 0,600" \
  -fill '#4b5a6e' -draw "polygon 0,270 120,215 210,255 330,205 470,265 600,225 720,260 840,215 960,255 960,600 0,600" \
  -fill '#2f4a2f' -draw "polygon 0,292 60,276 140,286 250,268 380,290 520,275 640,291 780,273 900,287 960,280 960,600 0,600" \
  -fill '#c9b98f' -draw "rectangle 0,297 960,600" \
  -fill '#23381f' -draw "rectangle 0,303 960,600" \
  -blur 0x0.6 -depth 8 "PNG24:$out"
