#!/bin/sh
# Draws the demo app's icon: a rounded square with a loop, 256x256 pixels.
# Needs ImageMagick.
set -e
cd "$(dirname "$0")"
convert -size 256x256 xc:none \
  -fill '#2b5fd9' -draw 'roundrectangle 16,16 240,240 48,48' \
  -fill none -stroke white -strokewidth 22 -draw 'circle 128,128 128,60' \
  -fill white -stroke none -draw 'polygon 150,38 196,60 150,86' \
  -define png:exclude-chunks=date,time -strip \
  PNG32:icon.png
