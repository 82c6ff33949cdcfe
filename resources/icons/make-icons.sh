#!/usr/bin/env bash
# Makes the toolbar icons (106-127) and the application icon (105) from the Tango icon library
# (public domain). Needs tango-icon-theme, imagemagick, librsvg2-bin and icoutils; the build
# does not: the .ico files it writes are committed next to this script.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
tango=/usr/share/icons/Tango
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

svg() { find "$tango/scalable" -name "$1.svg" | head -n 1; }

# A Tango icon as a 256-pixel PNG, the canvas every drawn icon starts from.
render() { rsvg-convert -w 256 -h 256 "$(svg "$1")" -o "$2"; }

# Magnifier with something drawn inside its lens (centre about 104,104 at 256 pixels).
magnifier() {
  local out=$1; shift
  render system-search "$out"
  convert "$out" -stroke '#204a87' -fill '#204a87' "$@" "$out"
}

flip_icon() {
  # Two mirrored arrowheads on both sides of a dashed axis: the left one solid, the right one
  # its pale reflection.
  convert -size 256x256 xc:none \
    -stroke '#204a87' -strokewidth 10 -fill '#3465a4' \
    -draw 'polygon 108,40 108,216 20,216' \
    -stroke '#3465a4' -fill '#c6d7ec' \
    -draw 'polygon 148,40 148,216 236,216' \
    -stroke '#555753' -strokewidth 8 -fill none -draw 'stroke-dasharray 18 12 line 128,8 128,248' \
    "$1"
}

# Each icon as a 256-pixel master, or as a Tango name whose hand-drawn small sizes are used.
declare -A plain=(
  [106]=document-open [107]=document-save [108]=edit-delete [109]=accessories-text-editor
  [110]=view-fullscreen [111]=media-playback-start [112]=go-previous [113]=go-next
  [114]=go-up [115]=go-down [122]=view-refresh [125]=emblem-system [126]=help-browser
  [127]=process-stop
)

magnifier "$work/116.png" -strokewidth 16 -fill none \
  -draw 'polyline 58,72 76,58 76,140' -draw 'polyline 120,72 138,58 138,140' \
  -fill '#204a87' -strokewidth 1 -draw 'circle 104,82 104,72 circle 104,120 104,110'
magnifier "$work/117.png" -strokewidth 14 -fill none \
  -draw 'polyline 60,84 60,56 88,56' -draw 'polyline 122,56 150,56 150,84' \
  -draw 'polyline 60,112 60,140 88,140' -draw 'polyline 122,140 150,140 150,112'
magnifier "$work/118.png" -strokewidth 18 -draw 'line 72,104 136,104 line 104,72 104,136'
magnifier "$work/119.png" -strokewidth 18 -draw 'line 72,104 136,104'
render edit-redo "$work/121.png"
convert "$work/121.png" -flop "$work/120.png"
flip_icon "$work/123.png"
convert "$work/123.png" -rotate 90 "$work/124.png"

# One size of one icon, 32-bit with alpha.
size() {
  local id=$1 px=$2 out=$3 name=${plain[$1]:-}
  if [ -n "$name" ]; then
    local png
    png=$(find "$tango/${px}x${px}" -name "$name.png" 2>/dev/null | head -n 1)
    if [ -n "$png" ]; then
      convert "$png" -define png:color-type=6 "$out"
    else
      rsvg-convert -w "$px" -h "$px" "$(svg "$name")" -o "$out"
    fi
  else
    convert "$work/$id.png" -filter Mitchell -resize "${px}x${px}" -define png:color-type=6 "$out"
  fi
}

for id in $(seq 106 127); do
  files=()
  # The context menu's icons also need a 16-pixel image.
  if [ "$id" -ne 106 ] && [ "$id" -ne 110 ] && [ "$id" -lt 125 ]; then
    size "$id" 16 "$work/$id-16.png"; files+=("$work/$id-16.png")
  fi
  size "$id" 24 "$work/$id-24.png"; files+=("$work/$id-24.png")
  size "$id" 32 "$work/$id-32.png"; files+=("$work/$id-32.png")
  icotool -c -b 32 -o "$here/$id.ico" "${files[@]}"
done

# The application icon: a picture, at 16, 32 and 48 pixels in 8-bit colour for old shells and at
# 16, 32, 48 and 256 pixels with alpha.
app=$(svg image-x-generic)
for px in 16 32 48; do
  rsvg-convert -w "$px" -h "$px" "$app" -o "$work/app-$px.png"
  convert "$work/app-$px.png" -channel A -threshold 50% +channel -background none \
    -colors 255 -define png:color-type=3 "$work/app-$px-8.png"
done
rsvg-convert -w 256 -h 256 "$app" -o "$work/app-256.png"
icotool -c -o "$here/105.ico" \
  -b 8 "$work/app-16-8.png" -b 8 "$work/app-32-8.png" -b 8 "$work/app-48-8.png" \
  -b 32 "$work/app-16.png" -b 32 "$work/app-32.png" -b 32 "$work/app-48.png" \
  -r "$work/app-256.png"
