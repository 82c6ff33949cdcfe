#!/usr/bin/env bash
# Makes the seed corpus, one folder per format under build-fuzz/seeds: small images written
# from the bundled samples in every variant worth a start (depths, alpha, palettes, RLE), a few
# hand-made headers for formats nothing here writes, the regression files of the tests, and
# the hostile files, each in the folder of its format.
#   fuzz/seeds.sh [HOSTILE-DIR]
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/.." && pwd)
OUT=${FUZZ_WORK:-$ROOT/build-fuzz}/seeds
HOSTILE=${1:-$ROOT/tests/data/hostile}
rm -rf "$OUT"; mkdir -p "$OUT"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

# Three small sources: opaque colour, colour with alpha, greyscale.
convert "$ROOT/samples/01-plasma.jpg" -resize 24x17! "$tmp/rgb.png"
convert "$ROOT/samples/02-gradient-alpha.png" -resize 19x13! "$tmp/rgba.png"
convert "$tmp/rgb.png" -colorspace Gray "$tmp/gray.png"

put() {  # put FORMAT-FOLDER NAME CONVERT-ARGS...
  local dir=$OUT/$1 name=$2 coder=""; shift 2
  # A last argument such as BMP3:- names the coder to write with.
  if [[ "${*: -1}" == *:- ]]; then coder=${*: -1}; coder=${coder%-}; set -- "${@:1:$#-1}"; fi
  mkdir -p "$dir"
  convert "$@" "$coder$dir/$name" 2>/dev/null || echo "seeds: could not write $1/$name" >&2
}
for s in rgb rgba gray; do
  src=$tmp/$s.png
  put bmp $s.bmp "$src"
  put bmp $s-8.bmp "$src" -colors 200 -type Palette BMP3:-
  put bmp $s-rle.bmp "$src" -colors 16 -type Palette -compress RLE BMP3:-
  put jpeg $s.jpg "$src"
  put jpeg $s-progressive.jpg "$src" -interlace Plane
  put jng $s.jng "$src"
  put j2k $s.j2k "$src"
  put jp2 $s.jp2 "$src"
  put png $s.png "$src"
  put png $s-8.png "$src" -colors 16 PNG8:-
  put png $s-16.png "$src" -depth 16 PNG48:-
  put gif $s.gif "$src" -colors 32
  put gif $s-anim.gif -delay 5 "$src" \( "$src" -negate \) -colors 32 -loop 0
  put tiff $s.tif "$src"
  put tiff $s-lzw.tif "$src" -compress LZW
  put tiff $s-jpeg.tif "$src" -compress JPEG
  put tiff $s-zip-2pages.tif "$src" \( "$src" -flip \) -compress Zip
  put tiff $s-packbits-1bit.tif "$src" -monochrome -compress RLE
  put ico $s.ico "$src"
  put ico $s-sizes.ico "$src" \( "$src" -resize 8x8! \) \( "$src" -colors 4 \)
  put webp $s.webp "$src"
  put webp $s-lossless.webp "$src" -define webp:lossless=true
  put pnm $s.pbm "$src" -monochrome
  put pnm $s.pgm "$src"
  put pnm $s.ppm "$src"
  put pnm $s-ascii.pbm "$src" -monochrome -compress None
  put pnm $s-ascii.pgm "$src" -compress None
  put pnm $s-ascii.ppm "$src" -compress None
  put pcx $s.pcx "$src"
  put pcx $s-8.pcx "$src" -colors 16 -type Palette
  put ras $s.ras "$src" SUN:-
  put ras $s-8.ras "$src" -colors 16 -type Palette SUN:-
  put tga $s.tga "$src"
  put tga $s-rle.tga "$src" -compress RLE
  put tga $s-8.tga "$src" -colors 16 -type Palette
  put wbmp $s.wbmp "$src"
  put psd $s.psd "$src"
  put psd $s-raw.psd "$src" -compress None
  put psd $s-8.psd "$src" -colors 16 -type Palette
  put psd $s-cmyk.psd "$src" -colorspace CMYK
  put xbm $s.xbm "$src"
  put xpm $s.xpm "$src" -colors 16
  put dds $s.dds "$src"
  put dds $s-dxt5.dds "$src" -define dds:compression=dxt5
  put dds $s-none.dds "$src" -define dds:compression=none
  put hdr $s.hdr "$src"
  put g3 $s.g3 "$src" -monochrome
  put sgi $s.sgi "$src"
  put sgi $s-rle.sgi "$src" -compress RLE
  put pfm $s.pfm "$src"
  put pict $s.pct "$src"
  put pcd $s.pcd "$src" -resize 192x128!
done

# Formats nothing here writes: headers of their layout over a few pixels.
mkdir -p "$OUT/koa" "$OUT/iff" "$OUT/cut"
python3 - "$OUT" <<'PY'
import os, struct, sys
out = sys.argv[1]
# C64 Koala: load address, 8000 bytes of bitmap, 1000 of screen, 1000 of colour, background.
data = bytes([0x00, 0x60]) + bytes((i * 37) & 0xFF for i in range(10001))
open(os.path.join(out, "koa", "plain.koa"), "wb").write(data)
# IFF ILBM: 16 x 4 pixels, 4 planes, uncompressed and ByteRun1.
def chunk(tag, body):
    pad = b"\0" if len(body) % 2 else b""
    return tag + struct.pack(">I", len(body)) + body + pad
w, h, planes = 16, 4, 4
for compression in (0, 1):
    bmhd = struct.pack(">HHhhBBBBHBBhh", w, h, 0, 0, planes, 0, compression, 0, 0, 10, 11, w, h)
    cmap = bytes((i * 17) & 0xFF for i in range(3 * (1 << planes)))
    row = bytes([0xA5, 0x3C])
    rows = b"".join(row if compression == 0 else b"\x01" + row for _ in range(h * planes))
    form = b"ILBM" + chunk(b"BMHD", bmhd) + chunk(b"CMAP", cmap) + chunk(b"BODY", rows)
    open(os.path.join(out, "iff", "planes-%d.iff" % compression), "wb").write(chunk(b"FORM", form))
# Dr. Halo CUT: width, height, reserved, then per line a byte count and RLE runs.
lines = b"".join(struct.pack("<H", 6) + bytes([0x84, 1, 2, 3, 4, 0x00]) for _ in range(4))
open(os.path.join(out, "cut", "plain.cut"), "wb").write(struct.pack("<HHH", 4, 4, 0) + lines)
PY

# The regression files of the tests and the hostile files, each with its format's seeds.
if [ -d "$HOSTILE" ]; then
  for f in "$HOSTILE"/*.*; do
    case "${f##*.}" in
      md|tsv) continue ;;
      pbm|pgm|ppm) dir=pnm ;; jpg|jpeg) dir=jpeg ;; tif|tiff) dir=tiff ;; *) dir=${f##*.} ;;
    esac
    [ -d "$OUT/$dir" ] || mkdir -p "$OUT/$dir"
    cp "$f" "$OUT/$dir/"
  done
fi
du -sh "$OUT"; ls "$OUT" | tr '\n' ' '; echo
