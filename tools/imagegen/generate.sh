#!/usr/bin/env bash
# Redraws every picture under resources/images: builds the generator (Qt, QPainter), runs it, and assembles
# the two animations from their frames with ImageMagick's convert (Debian package imagemagick).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${IMAGEGEN_BUILD_DIR:-$top/build-imagegen}
out=$top/resources/images
frames=$build/frames

command -v convert >/dev/null || { echo "needs ImageMagick's convert (apt-get install imagemagick)" >&2; exit 1; }
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j6 >/dev/null
rm -rf "$frames"
mkdir -p "$out" "$frames"
QT_QPA_PLATFORM=offscreen "$build/tavix_imagegen" "$out" "$frames"

# Frames are written with binary alpha already; keep them as they are (no dithering, no re-quantising of alpha).
assemble() { # <name> <delay in 1/100 s>
    convert -dispose background -delay "$2" -loop 0 "$frames/$1"_*.png \
        +dither "$out/$1.gif"
}
assemble ID_SEARNING_WAIT 5
assemble ID_INTALLING_WAIT 8
echo "pictures written to $out"
