#!/usr/bin/env bash
# Builds fuzz/load_fuzzer natively: Debian's FreeImage and jxrlib sources with the project's
# patches (the lists in deps/build.sh, in their order), with clang, libFuzzer, AddressSanitizer
# and UBSan.
#   fuzz/build.sh            builds into build-fuzz/ of the checkout
# Run fuzz/setup.sh once first.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/.." && pwd)
W=${FUZZ_WORK:-$ROOT/build-fuzz}
JOBS=${JOBS:-4}
mkdir -p "$W/dl"

# Like deps/build.sh, take the newest version whose files the archive still has; a source
# whose Debian files are gone is used from its orig tarball.
extract() {
  local pkg=$1 dir=$W/$1-pristine dl=$W/dl/$1 v
  if [ ! -f "$dir/.extracted" ]; then
    rm -rf "$dir" "$dl"; mkdir -p "$dl"
    for v in $(apt-cache showsrc "$pkg" | awk '/^Version:/ {print $2}' | sort -ruV) ""; do
      (cd "$dl" && apt-get source --download-only -qq "$pkg${v:+=$v}" >/dev/null 2>&1) && break
    done
    if ! dpkg-source --no-check -x "$(ls "$dl"/*.dsc 2>/dev/null | head -n 1)" "$dir" \
         >/dev/null 2>&1; then
      rm -rf "$dir"; mkdir -p "$dir"
      tar -xf "$(ls "$dl"/*.orig.tar.* | grep -v '\.asc$' | head -n 1)" -C "$dir" \
        --strip-components=1
    fi
    touch "$dir/.extracted"
  fi
  echo "$dir"
}

# FreeImage's G3 loader needs libtiff's private headers and a native tif_config.h.
tiff=$(extract tiff)
if [ ! -f "$W/tiff-private/tif_config.h" ]; then
  cmake -S "$tiff" -B "$W/tiff-config" -G Ninja -Wno-dev -Dtiff-tools=OFF -Dtiff-tests=OFF \
    -Dtiff-contrib=OFF -Dtiff-docs=OFF >/dev/null
  mkdir -p "$W/tiff-private"
  cp "$tiff"/libtiff/*.h "$W/tiff-config/libtiff/"*.h "$W/tiff-private/"
fi

# A patched tree is made anew from its pristine source whenever its patch list in deps/build.sh
# or one of its patches changes.
#   patched LIST PRISTINE TREE
patched() {
  local list=$1 pristine=$2 tree=$3 patches stamp p
  patches=$(sed -n "/^$list=(/,/^)/{/^ /p}" "$ROOT/deps/build.sh")
  stamp=$( (echo "$patches"; for p in $patches; do cat "$ROOT/deps/patches/$p.patch"; done) |
    sha256sum | cut -c1-16)
  if [ "$(cat "$tree/.patched" 2>/dev/null)" != "$stamp" ]; then
    rm -rf "$tree"; cp -a "$pristine" "$tree"
    for p in $patches; do
      patch -d "$tree" -p1 -s --binary < "$ROOT/deps/patches/$p.patch"
    done
    echo "$stamp" > "$tree/.patched"
  fi
}

# jxrlib is built here too, with the viewer's patches, without its assertions and with the
# sanitizers, as the viewer builds it (Debian's native library aborts on damaged metadata).
jxrlib=$W/jxrlib
patched JXRLIB_PATCHES "$(extract jxrlib)" "$jxrlib"
src=$W/freeimage
patched FREEIMAGE_PATCHES "$(extract freeimage)" "$src"

cmake -S "$HERE" -B "$W/build" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DFREEIMAGE_SOURCE_DIR="$src" -DTIFF_PRIVATE_DIR="$W/tiff-private" \
  -DJXRLIB_SOURCE_DIR="$jxrlib" >/dev/null
cmake --build "$W/build" -j "$JOBS"
echo "$W/build/load_fuzzer"
