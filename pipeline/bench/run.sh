#!/usr/bin/env bash
# Builds the product and prints the loading benchmark's figures: decode time against the whole
# load for a 1920 x 1080 view, and peak memory against what the loaded image must hold; then how
# long tiny damaged files that declare huge images take to fail.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${PELMORA_BUILD_DIR:-$ROOT/build}
export PELMORA_BUILD_DIR=$BUILD
"$ROOT/scripts/build.sh" >/dev/null

. "$ROOT/scripts/wine-env.sh"
pelmora_wine_env "$BUILD"
trap pelmora_stop EXIT
pelmora_start_xvfb
pelmora_ensure_prefix

BENCH=$BUILD/pipeline/bench/pipeline_bench.exe
DATA=$(mktemp -d)
trap 'pelmora_stop; rm -rf "$DATA"' EXIT
WINDATA=$(winepath -w "$DATA")
wine "$BENCH" generate "$WINDATA"
# One process per file, so each peak is the load's own.
for file in photo.jpg alpha.png pages.tif; do
  wine "$BENCH" measure "$WINDATA\\$file"
done
wine "$BUILD/pipeline/bench/animation_bench.exe" "$WINDATA"
# Damaged files that declare far more image than they hold: each must fail at once, not after
# clearing gigabytes or decoding rows that are not there.
for file in "$ROOT"/tests/data/hostile/fuzz-{jxr,exr}-bitmap-clear-* "$ROOT"/tests/data/hostile/fuzz-raw-rmf-size-*; do
  wine "$BENCH" measure "$(winepath -w "$file")" || true
done
