#!/usr/bin/env bash
# Makes the seed corpus, one folder per format under build-fuzz/seeds: small images written
# from the bundled samples in every variant worth a start (depths, alpha, palettes, RLE), a few
# hand-made headers for formats nothing here writes, the regression files of the tests, the
# hostile files, and the test images of the image libraries' own test suites, each in the
# folder of its format.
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

# OpenEXR and JPEG XR, written by FreeImage itself (fuzz/build.sh builds the writer).
writer=${FUZZ_WORK:-$ROOT/build-fuzz}/build/seed_writer
if [ -x "$writer" ]; then
  mkdir -p "$OUT/exr" "$OUT/jxr"
  for s in rgb rgba gray; do
    ASAN_OPTIONS=detect_leaks=0 "$writer" "$tmp/$s.png" "$OUT" "$s" ||
      echo "seeds: could not write every exr and jxr seed of $s" >&2
  done
else
  echo "seeds: no exr or jxr seeds: run fuzz/build.sh first" >&2
fi

# Every header variant the format libraries write, through their own APIs (fuzz/build.sh builds
# the writer).
variants=${FUZZ_WORK:-$ROOT/build-fuzz}/build/variant_writer
if [ -x "$variants" ]; then
  ASAN_OPTIONS=detect_leaks=0 "$variants" "$OUT" || echo "seeds: could not write the header variants" >&2
else
  echo "seeds: no header variant seeds: run fuzz/build.sh first" >&2
fi

# Formats nothing here writes: headers of their layout over a few pixels.
mkdir -p "$OUT/koa" "$OUT/iff" "$OUT/lbm" "$OUT/cut" "$OUT/raw"
python3 - "$OUT" <<'PY'
import os, struct, sys
out = sys.argv[1]
# C64 Koala: load address, 8000 bytes of bitmap, 1000 of screen, 1000 of colour, background;
# also without the load address, which the loader accepts too.
body = bytes((i * 37) & 0xFF for i in range(10001))
open(os.path.join(out, "koa", "plain.koa"), "wb").write(bytes([0x00, 0x60]) + body)
stripes = bytes([0x1B] * 8000) + bytes([0x2F] * 1000) + bytes([0x05] * 1000) + bytes([6])
open(os.path.join(out, "koa", "stripes.koa"), "wb").write(bytes([0x00, 0x60]) + stripes)
open(os.path.join(out, "koa", "no-address.koa"), "wb").write(bytes([0x55, 0xAA]) + body[2:])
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
# IFF's .lbm variant (PBM): chunky 8-bit rows padded to even widths, raw and ByteRun1.
w, h = 7, 3
for compression in (0, 1):
    bmhd = struct.pack(">HHhhBBBBHBBhh", w, h, 0, 0, 8, 0, compression, 0, 0, 10, 11, w, h)
    cmap = bytes((i * 7) & 0xFF for i in range(3 * 256))
    row = bytes(range(40, 40 + w + 1))
    rows = b"".join(row if compression == 0 else b"\x02" + row[:3] + b"\xFC" + row[3:4]
                    for _ in range(h))
    form = b"PBM " + chunk(b"BMHD", bmhd) + chunk(b"CMAP", cmap) + chunk(b"BODY", rows)
    open(os.path.join(out, "lbm", "chunky-%d.lbm" % compression), "wb").write(chunk(b"FORM", form))
# Dr. Halo CUT: width, height, reserved, then per line a byte count and RLE runs (a count
# byte with the top bit set repeats the next byte, else that many bytes follow), ended by 0.
def cut(width, lines):
    body = b"".join(struct.pack("<H", len(line) + 1) + line + b"\0" for line in lines)
    return struct.pack("<HHH", width, len(lines), 0) + body
open(os.path.join(out, "cut", "runs.cut"), "wb").write(
    cut(8, [bytes([0x03, 9, 8, 7, 0x85, 200])] * 3 + [bytes([0x88, 17])]))
open(os.path.join(out, "cut", "literal.cut"), "wb").write(
    cut(5, [bytes([0x05]) + bytes(range(y * 5, y * 5 + 5)) for y in range(6)]))
# Camera RAW: an uncompressed DNG (little-endian TIFF, 16-bit Bayer mosaic), like the one the
# tests make, in two sizes (LibRaw takes none below 22 pixels) and two colour filter layouts.
def dng(width, height, cfa, orientation):
    entries = [
        (254, 4, [0]), (256, 4, [width]), (257, 4, [height]), (258, 3, [16]), (259, 3, [1]),
        (262, 3, [32803]), (271, 2, b"Pelmora"), (272, 2, b"Test Camera"), (273, 4, [0]),
        (274, 3, [orientation]), (277, 3, [1]), (278, 4, [height]),
        (279, 4, [width * height * 2]), (284, 3, [1]), (33421, 3, [2, 2]), (33422, 1, cfa),
        (50706, 1, [1, 4, 0, 0]), (50707, 1, [1, 1, 0, 0]), (50708, 2, b"Pelmora Test Camera"),
        (50717, 4, [65535]),
        (50721, 10, [1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 1]),
        (50728, 5, [1, 1, 1, 1, 1, 1]), (50778, 3, [21]),
    ]
    sizes = {1: 1, 2: 1, 3: 2, 4: 4, 5: 4, 10: 4}
    extra_at = 8 + 2 + 12 * len(entries) + 4
    ifd, extra, strip_field = struct.pack("<H", len(entries)), b"", 0
    for tag, kind, values in entries:
        if kind == 2:
            data, count = values + b"\0", len(values) + 1
        else:
            data = b"".join(v.to_bytes(sizes[kind], "little") for v in values)
            count = len(values) // 2 if kind in (5, 10) else len(values)
        ifd += struct.pack("<HHI", tag, kind, count)
        if tag == 273:
            strip_field = 8 + len(ifd)
        if len(data) <= 4:
            ifd += data.ljust(4, b"\0")
        else:
            ifd += struct.pack("<I", extra_at + len(extra))
            extra += data + (b"\0" if len(data) % 2 else b"")
    head = bytearray(b"II*\0" + struct.pack("<I", 8) + ifd + struct.pack("<I", 0) + extra)
    head[strip_field:strip_field + 4] = struct.pack("<I", len(head))
    pixels = b"".join(struct.pack("<H", 25000 + (x + y) * 100 + 15000 * ((x + y) % 2 == 0))
                      for y in range(height) for x in range(width))
    return bytes(head) + pixels
open(os.path.join(out, "raw", "rggb.dng"), "wb").write(dng(32, 24, [0, 1, 1, 2], 1))
open(os.path.join(out, "raw", "bggr-turned.dng"), "wb").write(dng(24, 22, [2, 1, 1, 0], 6))
PY

# Every header variant the byte layouts of BMP, PSD, GIF, TGA, ICO/CUR, PCX, PNM/PAM/PFM, SGI,
# DDS, XBM, XPM, Sun raster, WBMP and HDR allow: valid files a loader may not expect, which
# mutations of ordinary files seldom reach.
python3 "$HERE/header_variants.py" "$OUT"

# The regression files of the tests and the hostile files, each with its format's seeds.
if [ -d "$HOSTILE" ]; then
  for f in "$HOSTILE"/*.*; do
    case "${f##*.}" in
      md|tsv) continue ;;
      pbm|pgm|ppm) dir=pnm ;; jpg|jpeg) dir=jpeg ;; tif|tiff) dir=tiff ;; pct) dir=pict ;;
      dng) dir=raw ;; *) dir=${f##*.} ;;
    esac
    [ -d "$OUT/$dir" ] || mkdir -p "$OUT/$dir"
    cp "$f" "$OUT/$dir/"
  done
fi

# The test images of the image libraries' own test suites, from their Debian sources (kept
# outside the checkout), each in the folder of its format: by its signature where the format has
# one, else by its extension. Files over 1 MB are left out; libFuzzer reads no more than the
# run's -max_len of the others, but fuzz/replay.sh replays them whole.
SOURCES=${PELMORA_FUZZ_SOURCES:-$HOME/.cache/pelmora-fuzz-sources}
. "$HERE/source.sh"
trees=()
for pkg in pillow tiff libpng1.6 giflib libjpeg-turbo openjpeg2 libwebp openexr libraw jxrlib; do
  trees+=("$(debian_source "$pkg" "$SOURCES")")
done
python3 - "$OUT" "${trees[@]}" <<'PY'
import hashlib, os, re, struct, sys
out = sys.argv[1]

def by_content(h):
    if h.startswith(b"BM"): return "bmp"
    if h[:6] in (b"GIF87a", b"GIF89a"): return "gif"
    if h.startswith(b"\xff\xd8\xff"): return "jpeg"
    if h.startswith(b"\x89PNG\r\n\x1a\n"): return "png"
    if h.startswith(b"\x8bJNG\r\n\x1a\n"): return "jng"
    if h.startswith(b"\x8aMNG\r\n\x1a\n"): return "mng"
    if h[:4] in (b"II*\0", b"MM\0*", b"II+\0", b"MM\0+"): return "tiff"
    if h.startswith(b"8BPS"): return "psd"
    if h[:3] == b"II\xbc" or h.startswith(b"WMPHOTO"): return "jxr"
    if h.startswith(b"\xff\x4f\xff\x51"): return "j2k"
    if h.startswith(b"\0\0\0\x0cjP  \r\n\x87\n"): return "jp2"
    if h[:4] == b"\0\0\1\0" and len(h) > 5 and h[4] and not h[5]: return "ico"
    if h[:4] == b"RIFF" and h[8:12] == b"WEBP": return "webp"
    if h[:4] == b"FORM" and h[8:12] == b"ILBM": return "iff"
    if h[:4] == b"FORM" and h[8:12] == b"PBM ": return "lbm"
    if re.match(rb"P[1-6]\s", h): return "pnm"
    if re.match(rb"P[fF]\s", h): return "pfm"
    if len(h) > 3 and h[0] == 0x0A and h[1] in (0, 2, 3, 4, 5) and h[2] in (0, 1) and h[3] in (1, 2, 4, 8):
        return "pcx"
    if h.startswith(b"\x59\xa6\x6a\x95"): return "ras"
    if h.startswith(b"/* XPM */"): return "xpm"
    if h.startswith(b"#define ") and b"_width" in h[:200]: return "xbm"
    if h.startswith(b"DDS "): return "dds"
    if h.startswith(b"#?RADIANCE") or h.startswith(b"#?RGBE"): return "hdr"
    if h.startswith(b"\x01\xda"): return "sgi"
    if h.startswith(b"\x76\x2f\x31\x01"): return "exr"
    return None

# Formats without a signature, and camera raw files (most are TIFF inside), by extension.
by_extension = {"tga": "tga", "targa": "tga", "icb": "tga", "vda": "tga", "vst": "tga",
                "pct": "pict", "pict": "pict", "cut": "cut", "koa": "koa", "kla": "koa",
                "pcd": "pcd", "wbmp": "wbmp", "wap": "wbmp", "wbm": "wbmp", "g3": "g3"}
for ext in ("3fr arw bay bmq cap cine cr2 crw cs1 dc2 dcr dng drf dsc erf fff ia iiq k25 kc2 kdc "
            "mdc mef mos mrw nef nrw orf pef ptx pxn qtk raf rdc rw2 rwl rwz sr2 srf srw sti x3f").split():
    by_extension[ext] = "raw"

seen = set()
for name in os.listdir(out):
    for f in os.listdir(os.path.join(out, name)):
        seen.add(hashlib.sha1(open(os.path.join(out, name, f), "rb").read()).digest())
counts = {}
for tree in sys.argv[2:]:
    package = os.path.basename(tree)[:-len("-pristine")]
    for folder, dirs, files in os.walk(tree):
        dirs[:] = sorted(d for d in dirs if d not in ("debian", ".pc", ".git"))
        for f in sorted(files):
            path = os.path.join(folder, f)
            if os.path.islink(path) or not 0 < os.path.getsize(path) <= 1 << 20:
                continue
            data = open(path, "rb").read()
            ext = f.rsplit(".", 1)[-1].lower() if "." in f else ""
            fmt = by_extension.get(ext) if by_extension.get(ext) == "raw" else None
            fmt = fmt or by_content(data[:256]) or by_extension.get(ext)
            digest = hashlib.sha1(data).digest()
            if fmt is None or digest in seen:
                continue
            seen.add(digest)
            rel = os.path.relpath(path, tree).replace("/", "-")
            os.makedirs(os.path.join(out, fmt), exist_ok=True)
            open(os.path.join(out, fmt, package + "-" + rel), "wb").write(data)
            counts[(fmt, package)] = counts.get((fmt, package), 0) + 1
for fmt in sorted({f for f, _ in counts}):
    print("seeds: %-5s from sources: %s" % (fmt, ", ".join(
        "%s %d" % (p, n) for (f, p), n in sorted(counts.items()) if f == fmt)))
PY

du -sh "$OUT"
for d in "$OUT"/*/; do printf '%s %d  ' "$(basename "$d")" "$(ls "$d" | wc -l)"; done; echo
