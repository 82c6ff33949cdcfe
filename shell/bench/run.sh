#!/usr/bin/env bash
# Builds the product and prints the start-up benchmark's figures: process start to the first
# paint of a 24-megapixel JPEG in the standard window, and Right keys stepping through a folder
# of them (median and worst), against the decode time of the same files by FreeImage and by
# libjpeg-turbo alone.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${PELMORA_BUILD_DIR:-$ROOT/build}
export PELMORA_BUILD_DIR=$BUILD
"$ROOT/scripts/build.sh" >/dev/null

. "$ROOT/scripts/wine-env.sh"
pelmora_wine_env "$BUILD"
export WINEPREFIX=$BUILD/wineprefix-bench
DATA=$(mktemp -d)
trap 'pelmora_stop; rm -rf "$DATA"' EXIT
pelmora_start_xvfb
pelmora_ensure_prefix

BENCH=$BUILD/shell/bench/startup_bench.exe
WINDATA=$(winepath -w "$DATA")
wine "$BENCH" generate "$WINDATA"
wine "$BENCH" measure "$(winepath -w "$BUILD/Pelmora.exe")" "$WINDATA"
# Process start to first paint against a minimal Win32 window program, with no file and with
# the first JPEG.
wine "$BUILD/shell/bench/startup_times.exe" "$(winepath -w "$BUILD/shell/bench/minimal_window.exe")" \
  "$WINDATA\\a.jpg" "$(winepath -w "$BUILD/Pelmora.exe")"
