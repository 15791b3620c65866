#!/bin/sh
# Draws the floating close button's image: a dark translucent disc with a
# white "x", 180x180 pixels (60 points at 3x). Needs ImageMagick.
set -e
cd "$(dirname "$0")"
convert -size 180x180 xc:none \
  -fill 'rgba(20,20,24,0.72)' -stroke 'rgba(255,255,255,0.85)' -strokewidth 4 \
  -draw 'circle 90,90 90,6' \
  -stroke white -strokewidth 14 -draw 'stroke-linecap round' \
  -draw 'line 62,62 118,118' -draw 'line 118,62 62,118' \
  -define png:exclude-chunks=date,time -strip \
  PNG32:backlobby.png
