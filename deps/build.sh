#!/usr/bin/env bash
# Cross-builds FreeImage and its format libraries as static x86_64-w64-mingw32 libraries from
# Debian's source packages (Debian's patches applied) into PREFIX.
#   deps/build.sh PREFIX
# Each library leaves a stamp in PREFIX, so an interrupted build resumes where it stopped.
set -euo pipefail

PREFIX=$1
HERE=$(cd "$(dirname "$0")" && pwd)
TOOLCHAIN=$HERE/../cmake/mingw-w64-x86_64.cmake
WORK=$PREFIX.work
JOBS=${JOBS:-$(nproc)}
ZLIB_A=/usr/x86_64-w64-mingw32/lib/libz.a
ZLIB_INC=/usr/x86_64-w64-mingw32/include

mkdir -p "$PREFIX" "$WORK/src" "$WORK/build"
log() { printf 'deps: %s\n' "$*" >&2; }

# apt-get source can fail for the newest version the index lists (the file is gone from the
# archive): try each listed version, newest first.
fetch() {
  local pkg=$1 dir=$WORK/src/$1
  if [ -f "$dir/.extracted" ]; then echo "$dir"; return; fi
  rm -rf "$dir" "$WORK/src/$pkg.dl"; mkdir -p "$WORK/src/$pkg.dl"
  local v ok=""
  for v in $(apt-cache showsrc "$pkg" | awk '/^Version:/ {print $2}' | sort -ruV); do
    if (cd "$WORK/src/$pkg.dl" && apt-get source --download-only -qq "$pkg=$v" >/dev/null 2>&1); then
      ok=$v; break
    fi
    rm -f "$WORK/src/$pkg.dl"/*
  done
  if [ -z "$ok" ]; then
    # Some sources lose their Debian tarball from the archive: keep what downloads of the
    # newest version and build from its orig tarball.
    (cd "$WORK/src/$pkg.dl" && apt-get source --download-only -qq "$pkg" >/dev/null 2>&1) || true
    ls "$WORK/src/$pkg.dl"/*.orig.tar.* >/dev/null 2>&1 ||
      { log "cannot download the source of $pkg"; return 1; }
    ok="(orig tarball only)"
  fi
  local dsc; dsc=$(ls "$WORK/src/$pkg.dl"/*.dsc 2>/dev/null | head -n 1)
  if [ -z "$dsc" ] || ! dpkg-source --no-check -x "$dsc" "$dir" >/dev/null 2>&1; then
    # A source whose Debian tarball cannot be had is built from its orig tarball alone.
    rm -rf "$dir"; mkdir -p "$dir"
    local orig; orig=$(ls "$WORK/src/$pkg.dl"/*.orig.tar.* | grep -v '\.asc$' | head -n 1)
    tar -xf "$orig" -C "$dir" --strip-components=1
  fi
  touch "$dir/.extracted"
  log "source $pkg $ok"
  echo "$dir"
}


cmake_build() {
  local name=$1 src=$2; shift 2
  local b=$WORK/build/$name
  rm -rf "$b"
  cmake -S "$src" -B "$b" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DPELMORA_DEPS_PREFIX="$PREFIX" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF \
    -DZLIB_LIBRARY="$ZLIB_A" -DZLIB_INCLUDE_DIR="$ZLIB_INC" \
    "$@" >"$b.log" 2>&1 || { tail -n 40 "$b.log" >&2; return 1; }
  cmake --build "$b" -j "$JOBS" >>"$b.log" 2>&1 || { tail -n 60 "$b.log" >&2; return 1; }
  cmake --install "$b" >>"$b.log" 2>&1 || { tail -n 40 "$b.log" >&2; return 1; }
}

# Applies patches of deps/patches, in the order given, to a fetched source once.
#   apply_patches SRC NAME...
apply_patches() {
  local src=$1 p; shift
  if [ ! -f "$src/.patched-pelmora" ]; then
    for p in "$@"; do
      patch -d "$src" -p1 -s --binary < "$HERE/patches/$p.patch"
    done
    touch "$src/.patched-pelmora"
  fi
}

stage() {
  local name=$1; shift
  if [ -f "$PREFIX/.stamp-$name" ]; then return; fi
  log "building $name"
  local t0=$SECONDS
  "$@"
  touch "$PREFIX/.stamp-$name"
  log "built $name in $((SECONDS - t0)) s"
}

build_jpeg() {
  local src; src=$(fetch libjpeg-turbo)
  cmake_build libjpeg-turbo "$src" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DWITH_JPEG8=OFF -DWITH_SIMD=ON -DREQUIRE_SIMD=ON
  # transupp.c ships in the source package only.
  cmake_build transupp "$HERE/transupp" -DJPEG_SOURCE_DIR="$src" \
    -DJPEG_BUILD_DIR="$WORK/build/libjpeg-turbo"
}

build_png() {
  local src; src=$(fetch libpng1.6)
  cmake_build libpng "$src" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON
}

build_webp() {
  local src; src=$(fetch libwebp)
  cmake_build libwebp "$src" -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF \
    -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF \
    -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF \
    -DWEBP_BUILD_EXTRAS=OFF
}

build_tiff() {
  local src; src=$(fetch tiff)
  cmake_build tiff "$src" -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF \
    -Dcxx=OFF -Dzlib=ON -Dpixarlog=ON -Djpeg=ON -Dold-jpeg=ON -Dwebp=ON -Dlzma=OFF -Dzstd=OFF \
    -Djbig=OFF -Dlerc=OFF -Dlibdeflate=OFF \
    -DJPEG_INCLUDE_DIR="$PREFIX/include" -DJPEG_LIBRARY="$PREFIX/lib/libjpeg.a" \
    -DWebP_INCLUDE_DIR="$PREFIX/include" -DWebP_LIBRARY="$PREFIX/lib/libwebp.a"
  # FreeImage's G3 loader needs libtiff's private header.
  mkdir -p "$PREFIX/include/tiff-private"
  cp "$src"/libtiff/*.h "$WORK/build/tiff/libtiff/tif_config.h" "$PREFIX/include/tiff-private/"
}

# Applied in this order; fuzz/build.sh reads this list to fuzz the same sources.
OPENJPEG_PATCHES=(
  openjpeg-empty-area-shift
)

build_openjpeg() {
  local src; src=$(fetch openjpeg2)
  apply_patches "$src" "${OPENJPEG_PATCHES[@]}"
  cmake_build openjpeg "$src" -DBUILD_CODEC=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_DOC=OFF \
    -DBUILD_JPIP=OFF -DBUILD_JAVA=OFF
}

build_imath() {
  local src; src=$(fetch imath)
  cmake_build imath "$src" -DPYTHON=OFF -DBUILD_WEBSITE=OFF
}

build_openexr() {
  local src; src=$(fetch openexr)
  cmake_build openexr "$src" -DOPENEXR_BUILD_TOOLS=OFF -DOPENEXR_INSTALL_TOOLS=OFF \
    -DOPENEXR_INSTALL_EXAMPLES=OFF -DOPENEXR_BUILD_EXAMPLES=OFF -DBUILD_WEBSITE=OFF \
    -DImath_DIR="$PREFIX/lib/cmake/Imath" -DOPENEXR_FORCE_INTERNAL_IMATH=OFF
}

# Applied in this order; fuzz/build.sh reads this list to fuzz the same sources.
LIBRAW_PATCHES=(
  libraw-subfile-type-range
  libraw-riff-end-of-file
  libraw-scale-colors-range
  libraw-ahd-square-range
  libraw-tiff-ifd-offset
  libraw-ciff-header-length
  libraw-nokia-bits
  libraw-bayer-fourth-colour
  libraw-green-eof-shift
  libraw-negative-left-shifts
  libraw-radc-column-range
  libraw-zero-length-diff
  libraw-long-codes
  libraw-thumb-levels
)

build_libraw() {
  local src; src=$(fetch libraw)
  apply_patches "$src" "${LIBRAW_PATCHES[@]}"
  cmake_build libraw "$HERE/libraw" -DLIBRAW_SOURCE_DIR="$src"
}

# Applied in this order; fuzz/build.sh reads this list to fuzz the same sources.
JXRLIB_PATCHES=(
  jxrlib-mingw
  jxrlib-bounds
  jxrlib-pixel-format
  jxrlib-end-of-data
  jxrlib-alpha-plane-leak
  jxrlib-lookup-table-leak
)

build_jxrlib() {
  local src; src=$(fetch jxrlib)
  apply_patches "$src" "${JXRLIB_PATCHES[@]}"
  cmake_build jxrlib "$HERE/jxrlib" -DJXRLIB_SOURCE_DIR="$src"
}

# Applied in this order; fuzz/build.sh reads this list to fuzz the same sources.
FREEIMAGE_PATCHES=(
  freeimage-restore-g3-loader
  freeimage-bmp-rle8-success
  freeimage-bmp-v4-v5-headers
  freeimage-tiff-defaulted-tags
  freeimage-tiff-orientation
  freeimage-jpeg-direct-bgr
  freeimage-psd-bounds
  freeimage-xbm-eof
  freeimage-pnm-size
  freeimage-dds-size
  freeimage-ico-entry
  freeimage-png-error-leak
  freeimage-mng-chunk-size
  freeimage-pfm-size
  freeimage-tga-size
  freeimage-gif-frame-size
  freeimage-pcx-planes
  freeimage-sgi-size
  freeimage-hdr-size
  freeimage-ras-size
  freeimage-xpm-bounds
  freeimage-psd-section-sizes
  freeimage-tiff-ascii-length
  freeimage-png-chunk-size
  freeimage-ras-file-size
  freeimage-mng-end-of-file
  freeimage-pixel-cap
  freeimage-pict-bounds
  freeimage-cut-bounds
  freeimage-exr-end-of-file
  freeimage-rational-range
  freeimage-iff-body-eof
  freeimage-wbmp-eof
  freeimage-xpm-string-leak
  freeimage-xpm-size
  freeimage-xpm-colour-message
  freeimage-sgi-raw-rows
  freeimage-memory-write-empty
  freeimage-mng-chunk-lengths
  freeimage-pict-opcodes
  freeimage-exr-attribute-size
  freeimage-exr-header-walk
  freeimage-exr-data-window
  freeimage-koala-pcd-eof
  freeimage-bmp-rle-size
  freeimage-jxr-metadata
  freeimage-jxr-resolution
  freeimage-jxr-profile-size
  freeimage-raw-data-size
  freeimage-tiff-null-copies
  freeimage-bmp-data-size
  freeimage-jpeg-data-size
  freeimage-j2k-tile-count
  freeimage-exr-block-buffers
  freeimage-tiff-data-size
  freeimage-exr-seek-range
  freeimage-tiff-iptc-size
  freeimage-tiff-icc-copy
  freeimage-tga-extension
  freeimage-bmp-masks
  freeimage-exif-bounds
  freeimage-exif-orientation-type
  freeimage-raw-line-end
  freeimage-gif-lzw-code-size
  freeimage-pfm-number-overflow
  freeimage-gif-decoder-table
  freeimage-raw-data-offset
  freeimage-grey-percent-range
  freeimage-bitmap-calloc
  freeimage-exr-image-size
  freeimage-raw-rmf-size
  freeimage-hdr-rows-fit
  freeimage-pict-reversed-bounds
  freeimage-exr-header-end
  freeimage-tiff-resolution
  freeimage-mng-text-end
  freeimage-tiff-pixel-depth
  freeimage-tiff-narrow-samples
  freeimage-jpeg-components
  freeimage-bitmap-depth
  freeimage-tiff-sample-copy
  freeimage-tiff-palette-room
  freeimage-psd-palette-size
  freeimage-ras-colour-map
  freeimage-g3-allocation
)

build_freeimage() {
  local src; src=$(fetch freeimage)
  apply_patches "$src" "${FREEIMAGE_PATCHES[@]}"
  cmake_build freeimage "$HERE/freeimage" -DFREEIMAGE_SOURCE_DIR="$src"
}

stage jpeg build_jpeg
stage png build_png
stage webp build_webp
stage tiff build_tiff
stage openjpeg build_openjpeg
stage imath build_imath
stage openexr build_openexr
stage libraw build_libraw
stage jxrlib build_jxrlib
stage freeimage build_freeimage
log "all dependencies are in $PREFIX"
