#!/usr/bin/env bash
# Grabs the X screen (Wine's virtual desktop fills it) into a PNG.
#   tests/e2e/screenshot.sh OUT.png [LEFT TOP RIGHT BOTTOM]
# With a rectangle (e.g. the "rect" the box driver reports) the image is
# cropped to it, title bar included. Uses $DISPLAY.
set -u
if [ $# -ne 1 ] && [ $# -ne 5 ]; then
  echo "usage: $0 OUT.png [LEFT TOP RIGHT BOTTOM]" >&2
  exit 2
fi
out=$1
if [ $# -eq 5 ]; then
  width=$(($4 - $2))
  height=$(($5 - $3))
  exec timeout 30 import -display "$DISPLAY" -window root -crop "${width}x${height}+$2+$3" +repage "$out"
fi
exec timeout 30 import -display "$DISPLAY" -window root "$out"
