#!/usr/bin/env bash
# Sets up what is missing and builds into build/ (or $PELMORA_BUILD_DIR).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${PELMORA_BUILD_DIR:-$ROOT/build}
prefix=$("$ROOT/scripts/setup.sh" | tail -n 1)
if [ ! -f "$BUILD/build.ninja" ] || ! grep -qx "PELMORA_DEPS_PREFIX:PATH=$prefix" "$BUILD/CMakeCache.txt"; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DPELMORA_DEPS_PREFIX="$prefix" >/dev/null
fi
cmake --build "$BUILD" -j "$(nproc)"
