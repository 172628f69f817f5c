#!/bin/sh
# Draws the bundled sample picture (samples/mountains.png): a sky, a low sun
# and three ridges, with the horizon of the ridges near the middle. Needs
# ImageMagick's convert. The picture is the project's own work.
set -e
out=${1:-samples/mountains.png}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert -size 960x600 gradient:'#f6c37a'-'#5b86c4' -rotate 180 "$tmp/sky.png"
convert "$tmp/sky.png" \
  -fill '#fff3c0' -draw "circle 640,250 640,205" \
  -fill '#7d6f9c' -draw "polygon 0,330 90,250 170,290 260,200 360,280 440,230 560,300 650,240 760,290 860,220 960,270 960,600 0,600" \
  -fill '#4b5a6e' -draw "polygon 0,360 120,300 210,340 330,290 470,350 600,310 720,345 840,300 960,340 960,600 0,600" \
  -fill '#2f4a2f' -draw "polygon 0,380 60,360 140,372 250,352 380,375 520,360 640,376 780,358 900,372 960,365 960,600 0,600" \
  -fill '#23381f' -draw "rectangle 0,378 960,600" \
  -blur 0x0.6 -depth 8 "PNG24:$out"
