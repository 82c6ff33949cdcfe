#!/usr/bin/env bash
# Builds fuzz/load_fuzzer natively with clang, libFuzzer, AddressSanitizer and UBSan: Debian's
# FreeImage, jxrlib and LibRaw sources with the project's patches (the lists in deps/build.sh,
# in their order) over the format libraries built here from the same Debian sources as deps/build.sh,
# with the same sanitizers and libFuzzer's coverage, linked statically.
#   fuzz/build.sh            builds into build-fuzz/ of the checkout
# Run fuzz/setup.sh once first.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/.." && pwd)
W=${FUZZ_WORK:-$ROOT/build-fuzz}
JOBS=${JOBS:-4}
P=$W/codecs
mkdir -p "$W/dl" "$P" "$W/codecs-build"
. "$HERE/source.sh"
log() { printf 'fuzz build: %s\n' "$*" >&2; }

# Every library, FreeImage and the target itself get these; alignment findings are many and
# harmless on x86-64. UBSAN_OFF lists, per library, the checks that stay off because valid
# seeds trip them, or because all they can find is wrapping pixel arithmetic (fuzz/README.md
# says what fired and why).
SANITIZE="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize=alignment
  -fno-sanitize-recover=all -fno-omit-frame-pointer -g -O1 -DNDEBUG"
declare -A UBSAN_OFF=(
  [jxrlib]=shift,signed-integer-overflow
  [openexr]=pointer-overflow
)
flags() { echo $SANITIZE ${UBSAN_OFF[$1]:+-fno-sanitize=${UBSAN_OFF[$1]}}; }

#   cmake_codec NAME SOURCE CMAKE-ARGS...     builds and installs into $P
cmake_codec() {
  local name=$1 src=$2 b=$W/codecs-build/$1; shift 2
  rm -rf "$b"
  cmake -S "$src" -B "$b" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="$(flags "$name")" -DCMAKE_CXX_FLAGS="$(flags "$name")" \
    -DCMAKE_INSTALL_PREFIX="$P" -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_PREFIX_PATH="$P" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF \
    -DZLIB_LIBRARY="$P/lib/libz.a" -DZLIB_INCLUDE_DIR="$P/include" \
    "$@" >"$b.log" 2>&1 || { tail -n 40 "$b.log" >&2; return 1; }
  cmake --build "$b" -j "$JOBS" >>"$b.log" 2>&1 || { tail -n 60 "$b.log" >&2; return 1; }
  cmake --install "$b" >>"$b.log" 2>&1 || { tail -n 40 "$b.log" >&2; return 1; }
}

# Each build_NAME gets its Debian source; the options are deps/build.sh's where they apply
# natively.
# Debian's zlib source lacks what its CMake file lists for Windows: its own configure, in a copy.
build_zlib() {
  local b=$W/codecs-build/zlib
  rm -rf "$b"; cp -a "$1" "$b"
  (cd "$b" && CC=clang CFLAGS="$(flags zlib)" ./configure --static --prefix="$P" &&
    make -j "$JOBS" libz.a && make install) >"$b.log" 2>&1 ||
    { tail -n 40 "$b.log" >&2; return 1; }
}
# SIMD off: its assembly is seen neither by ASan nor by libFuzzer's coverage, and the C code
# that replaces it (colour conversion, up-sampling, IDCT) is where the decoder writes its rows.
build_jpeg() {
  cmake_codec jpeg "$1" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF -DWITH_SIMD=OFF -DCMAKE_INSTALL_LIBDIR="$P/lib"
}
build_png() {
  cmake_codec png "$1" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
    -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON
}
build_webp() {
  cmake_codec webp "$1" -DWEBP_BUILD_ANIM_UTILS=OFF \
    -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF \
    -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF \
    -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF
}
# FreeImage's G3 loader needs libtiff's private headers. libtiff's WebP module takes only the
# library of a Release build.
build_tiff() {
  cmake_codec tiff "$1" -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF \
    -Dcxx=OFF -Dzlib=ON -Dpixarlog=ON -Djpeg=ON -Dold-jpeg=ON -Dwebp=ON -Dlzma=OFF -Dzstd=OFF \
    -Djbig=OFF -Dlerc=OFF -Dlibdeflate=OFF \
    -DJPEG_INCLUDE_DIR="$P/include" -DJPEG_LIBRARY="$P/lib/libjpeg.a" \
    -DWebP_INCLUDE_DIR="$P/include" -DWebP_LIBRARY_RELEASE="$P/lib/libwebp.a"
  mkdir -p "$P/include/tiff-private"
  cp "$1"/libtiff/*.h "$W/codecs-build/tiff/libtiff/tif_config.h" "$P/include/tiff-private/"
}
build_openjpeg() {
  cmake_codec openjpeg "$1" -DBUILD_CODEC=OFF \
    -DBUILD_STATIC_LIBS=ON -DBUILD_DOC=OFF -DBUILD_JPIP=OFF -DBUILD_JAVA=OFF
}
build_imath() {
  cmake_codec imath "$1" -DPYTHON=OFF -DBUILD_WEBSITE=OFF
}
build_openexr() {
  cmake_codec openexr "$1" -DOPENEXR_BUILD_TOOLS=OFF \
    -DOPENEXR_INSTALL_TOOLS=OFF -DOPENEXR_INSTALL_EXAMPLES=OFF -DOPENEXR_BUILD_EXAMPLES=OFF \
    -DBUILD_WEBSITE=OFF -DImath_DIR="$P/lib/cmake/Imath" -DOPENEXR_FORCE_INTERNAL_IMATH=OFF
}
build_libraw() {
  cmake_codec libraw "$ROOT/deps/libraw" -DLIBRAW_SOURCE_DIR="$1"
}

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

# A library is rebuilt when its recipe changes: its build function, its flags, its CMake file
# here, its source package, its patches, or the recipe of a library it builds on. LibRaw and
# OpenJPEG are built from trees with LIBRAW_PATCHES and OPENJPEG_PATCHES applied.
#   codec NAME PACKAGE [USED-LIBRARY...]
codec() {
  local name=$1 package=$2 src stamp u; shift 2
  src=$(debian_source "$package" "$W")
  case $name in
    libraw) patched LIBRAW_PATCHES "$src" "$W/libraw"; src=$W/libraw ;;
    openjpeg) patched OPENJPEG_PATCHES "$src" "$W/openjpeg"; src=$W/openjpeg ;;
  esac
  stamp=$( (declare -f "build_$name" cmake_codec; flags "$name"; ls "$W/dl/$package"
    [ "$name" != libraw ] || cat "$ROOT/deps/libraw/CMakeLists.txt"
    [ ! -f "$src/.patched" ] || cat "$src/.patched"
    for u in "$@"; do cat "$P/.stamp-$u"; done) | sha256sum | cut -c1-16)
  if [ "$(cat "$P/.stamp-$name" 2>/dev/null)" != "$stamp" ]; then
    log "building $name"
    local t0=$SECONDS
    "build_$name" "$src"
    echo "$stamp" > "$P/.stamp-$name"
    log "built $name in $((SECONDS - t0)) s"
  fi
}
codec zlib zlib
codec jpeg libjpeg-turbo
codec png libpng1.6 zlib
codec webp libwebp
codec tiff tiff zlib jpeg webp
codec openjpeg openjpeg2
codec imath imath
codec openexr openexr zlib imath
codec libraw libraw zlib jpeg

# jxrlib is built here too, with the viewer's patches, without its assertions and with the
# sanitizers, as the viewer builds it (Debian's native library aborts on damaged metadata).
jxrlib=$W/jxrlib
patched JXRLIB_PATCHES "$(debian_source jxrlib "$W")" "$jxrlib"
src=$W/freeimage
patched FREEIMAGE_PATCHES "$(debian_source freeimage "$W")" "$src"

cmake -S "$HERE" -B "$W/build" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DFREEIMAGE_SOURCE_DIR="$src" -DJXRLIB_SOURCE_DIR="$jxrlib" -DCODECS_PREFIX="$P" \
  -DFREEIMAGE_FLAGS="$(flags freeimage)" -DJXRLIB_FLAGS="$(flags jxrlib)" \
  -DHARNESS_FLAGS="$(flags harness)" >/dev/null
cmake --build "$W/build" -j "$JOBS"
echo "$W/build/load_fuzzer"
