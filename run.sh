#!/usr/bin/env bash
# Sets up what is missing, builds, and runs Pelmora under Wine with an image or folder
# (default: the first bundled sample). With no DISPLAY it runs in its own Xvfb, saves
# build/screenshot.png once the window has painted, and closes the program.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")" && pwd)
BUILD=${PELMORA_BUILD_DIR:-$ROOT/build}
export PELMORA_BUILD_DIR=$BUILD

"$ROOT/scripts/build.sh" >/dev/null

target=${1:-}
if [ -z "$target" ]; then
  target=$(find "$ROOT/samples" -maxdepth 1 -type f | LC_ALL=C sort | head -n 1)
fi
if [ -n "$target" ]; then
  target=$(realpath "$target")
  target=$(winepath -w "$target" 2>/dev/null || echo "Z:${target//\//\\}")
fi

. "$ROOT/scripts/wine-env.sh"
pelmora_wine_env "$BUILD"
export HOME=$BUILD/home-run
export WINEPREFIX=$BUILD/wineprefix-run
mkdir -p "$HOME"

if [ -n "${DISPLAY:-}" ]; then
  pelmora_ensure_prefix
  exec wine "$BUILD/Pelmora.exe" ${target:+"$target"}
fi

trap pelmora_stop EXIT
pelmora_start_xvfb
pelmora_ensure_prefix
wine "$BUILD/Pelmora.exe" ${target:+"$target"} &
viewer=$!
if ! wine "$BUILD/window_tool.exe" wait 60; then
  kill "$viewer" 2>/dev/null || true
  exit 1
fi
import -display "$DISPLAY" -window root "$BUILD/screenshot.png"
echo "screenshot: $BUILD/screenshot.png"
wine "$BUILD/window_tool.exe" close 30
wait "$viewer"
