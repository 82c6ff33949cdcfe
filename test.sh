#!/usr/bin/env bash
# Sets up what is missing, builds, and runs the whole test suite under Wine inside its own Xvfb.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")" && pwd)
BUILD=${PELMORA_BUILD_DIR:-$ROOT/build}
export PELMORA_BUILD_DIR=$BUILD

"$ROOT/scripts/build.sh"

. "$ROOT/scripts/wine-env.sh"
pelmora_wine_env "$BUILD"
trap pelmora_stop EXIT
pelmora_start_xvfb
pelmora_new_prefix
# One wineserver for the whole run: a new one for each test executable costs seconds.
wineserver -p
# Start Wine's own services now, with no pipe of CTest's that they would keep open.
wine cmd /c exit </dev/null >/dev/null 2>&1
cd "$BUILD"
ctest --output-on-failure "$@"
