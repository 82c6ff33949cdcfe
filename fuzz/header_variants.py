#!/usr/bin/env python3
"""Writes small valid files of every header variant the byte layout of a format allows, as fuzzing
seeds: mutations of ordinary files rarely turn one valid header into another, so each variant a
loader may not expect gets a file of its own.

    fuzz/header_variants.py FOLDER      files go to FOLDER/FORMAT/, a count per format is printed

The images are a few pixels a side with content that differs from pixel to pixel and channel to
channel. Names say the variant; the output is the same on every run.
"""
import math
import os
import struct
import sys
import zlib


def level(x, y, c=0):
    """The picture every file shows: a byte that changes along x, y and the channel."""
    return (x * 67 + y * 111 + c * 41 + (x ^ y) * 29 + x * y * 7) & 0xFF


def index(x, y, colours):
    return (x + 2 * y + x * y) % colours


def palette(count):
    """count RGB triples, all different."""
    return [((i * 37 + 20) & 0xFF, (i * 91 + 200) & 0xFF, (i * 151 + 90) & 0xFF) for i in range(count)]


def pack_row(values, depth):
    """Samples of 1, 2 or 4 bits packed into bytes, the leftmost in the high bits; 8 as they are."""
    if depth == 8:
        return bytes(values)
    row = bytearray((len(values) * depth + 7) // 8)
    for i, v in enumerate(values):
        bit = i * depth
        row[bit // 8] |= v << (8 - depth - bit % 8)
    return bytes(row)


def pad(data, multiple):
    return data + bytes(-len(data) % multiple)


def to_mask(value, mask):
    """An 8-bit value scaled into the bits of a channel mask."""
    if not mask:
        return 0
    shift = (mask & -mask).bit_length() - 1
    top = (1 << (mask >> shift).bit_length()) - 1
    return ((value * top + 127) // 255) << shift


def packets(values, longest, least_run):
    """Splits values into runs of at least least_run equal items and the literal stretches
    between them, none longer than longest: yields (is_run, items). The RLE schemes below
    differ only in how they write the two."""
    def run_at(j):
        count = 1
        while j + count < len(values) and count < longest and values[j + count] == values[j]:
            count += 1
        return count
    i = 0
    while i < len(values):
        count = run_at(i)
        is_run = count >= least_run
        if not is_run:
            count = 1
            while i + count < len(values) and count < longest and run_at(i + count) < least_run:
                count += 1
        yield is_run, values[i:i + count]
        i += count


def packbits(data):
    """PackBits (PSD): 1 - n repeats the next byte n times, n - 1 copies n literal bytes."""
    return b"".join(bytes([(1 - len(items)) & 0xFF, items[0]]) if run else bytes([len(items) - 1]) + items
                    for run, items in packets(data, 128, 2))


def runs(values, longest):
    """(count, value) pairs of equal neighbours, none longer than longest."""
    out = []
    for v in values:
        if out and out[-1][1] == v and out[-1][0] < longest:
            out[-1][0] += 1
        else:
            out.append([1, v])
    return out


def png(width, height, colour_type, depth, rows, plte=None, trns=None):
    """A PNG of packed rows (each without its filter byte), filter 0, not interlaced."""
    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body))
    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0))
    if plte:
        data += chunk(b"PLTE", b"".join(bytes(c) for c in plte))
    if trns:
        data += chunk(b"tRNS", trns)
    data += chunk(b"IDAT", zlib.compress(b"".join(b"\0" + r for r in rows), 9))
    return data + chunk(b"IEND", b"")


class Output:
    def __init__(self, root):
        self.root, self.counts, self.names = root, {}, set()

    def put(self, folder, name, data):
        assert (folder, name) not in self.names, (folder, name)
        self.names.add((folder, name))
        os.makedirs(os.path.join(self.root, folder), exist_ok=True)
        with open(os.path.join(self.root, folder, name), "wb") as f:
            f.write(data)
        self.counts[folder] = self.counts.get(folder, 0) + 1


# --- BMP -----------------------------------------------------------------------------------------
# Info header sizes: OS/2 1.x core, OS/2 2.x cut after the bit count and in full, then Windows'.
BMP_HEADERS = [("core", 12), ("os2-16", 16), ("os2-64", 64), ("info", 40), ("v2", 52), ("v3", 56),
               ("v4", 108), ("v5", 124)]
BI_RGB, BI_RLE8, BI_RLE4, BI_BITFIELDS, BI_RLE24, BI_PNG, BI_ALPHABITFIELDS = 0, 1, 2, 3, 4, 5, 6
# Channel masks (red, green, blue, alpha) by depth; "custom" ones sit where readers seldom look.
BMP_MASKS = {16: [("565", (0xF800, 0x07E0, 0x001F, 0)), ("555", (0x7C00, 0x03E0, 0x001F, 0)),
                  ("custom444", (0x0F00, 0x00F0, 0x000F, 0))],
             32: [("888", (0xFF0000, 0xFF00, 0xFF, 0)), ("custom101010", (0x3FF00000, 0xFFC00, 0x3FF, 0)),
                  ("customBGR", (0xFF, 0xFF00, 0xFF0000, 0))]}
BMP_ALPHA_MASKS = {16: [("4444", (0x0F00, 0x00F0, 0x000F, 0xF000)), ("1555", (0x7C00, 0x03E0, 0x001F, 0x8000))],
                   32: [("8888", (0xFF0000, 0xFF00, 0xFF, 0xFF000000))]}
LCS_SRGB, LCS_WINDOWS, LCS_CALIBRATED = 0x73524742, 0x57696E20, 0


def bmp_info(size, width, height, depth, compression, image_size, colours, masks, cs):
    if size == 12:
        return struct.pack("<IHHHH", 12, width, height, 1, depth)
    if size == 16:
        return struct.pack("<IIIHH", 16, width, height, 1, depth)
    info = struct.pack("<IiiHHIIiiII", size, width, height, 1, depth, compression, image_size,
                       2835, 2835, colours, colours)
    if size == 64:  # units, reserved, recording, rendering, two rendering sizes, encoding, id
        return info + struct.pack("<HHHHIIII", 0, 0, 0, 0, 0, 0, 0, 0)
    if size >= 52:
        info += struct.pack("<III", *masks[:3])
    if size >= 56:
        info += struct.pack("<I", masks[3])
    if size >= 108:  # colour space, its red/green/blue end points (2.30 fixed), gammas (16.16)
        ends = [0x28F5C28 * (1 + i % 3) for i in range(9)] if cs == LCS_CALIBRATED else [0] * 9
        gammas = [0x23333] * 3 if cs == LCS_CALIBRATED else [0] * 3
        info += struct.pack("<I9I3I", cs, *ends, *gammas)
    if size >= 124:  # intent (pictures), no profile
        info += struct.pack("<IIII", 4, 0, 0, 0)
    return info


def bmp_rle(rows, depth, absolute_rows, delta=False):
    """RLE8, RLE4 or OS/2's RLE24 of rows of samples (indices, or BGR triples for 24), bottom row
    first; odd rows go in absolute mode where a row is long enough, the others as runs."""
    out = bytearray()
    for y, row in enumerate(rows):
        if delta and y == 1:  # skip the row's first two pixels, then go on in runs
            out += bytes([0, 2, 2, 0])
            row = row[2:]
        if y % 2 and absolute_rows and len(row) >= 3:
            if depth == 4:
                body = pack_row(row, 4)
            elif depth == 24:
                body = b"".join(bytes(p) for p in row)
            else:
                body = bytes(row)
            out += bytes([0, len(row)]) + pad(body, 2)
        else:
            for count, v in runs(row, 255):
                out += bytes([count]) + (bytes(v) if depth == 24 else bytes([v << 4 | v if depth == 4 else v]))
        out += b"\0\0"
    return bytes(out[:-2] + b"\0\1")  # the last end of line becomes the end of the bitmap


def bmp_file(header, width, height, depth, compression=BI_RGB, colours=0, masks=(0, 0, 0, 0),
             top_down=False, cs=LCS_SRGB, absolute=True, delta=False):
    size = dict(BMP_HEADERS)[header]
    used = colours or (1 << depth if depth <= 8 else 0)
    pal = palette(used)
    if depth <= 8:
        rows = [[index(x, y, used) for x in range(width)] for y in range(height)]
    else:
        rows = [[(level(x, y, 2), level(x, y, 1), level(x, y, 0), level(x, y, 3)) for x in range(width)]
                for y in range(height)]
    stored = rows if top_down else rows[::-1]
    if compression in (BI_RLE8, BI_RLE4, BI_RLE24):
        data = bmp_rle([[p[:3] for p in r] if depth == 24 else r for r in stored], depth, absolute, delta)
    elif compression == BI_PNG:
        data = png(width, height, 2, 8, [b"".join(bytes(p[2::-1]) for p in r) for r in rows])
        depth = 0
    else:
        packed = []
        for r in stored:
            if depth <= 8:
                line = pack_row(r, depth)
            elif depth == 24:
                line = b"".join(bytes(p[:3]) for p in r)
            else:
                m = masks if any(masks) else ((0x7C00, 0x3E0, 0x1F, 0) if depth == 16 else (0xFF0000, 0xFF00, 0xFF, 0))
                line = b"".join(
                    (to_mask(p[2], m[0]) | to_mask(p[1], m[1]) | to_mask(p[0], m[2]) | to_mask(p[3], m[3]))
                    .to_bytes(depth // 8, "little") for p in r)
            packed.append(pad(line, 4))
        data = b"".join(packed)
    info = bmp_info(size, width, -height if top_down else height, depth, compression, len(data),
                    colours, masks, cs)
    # Masks follow a 40-byte header (three, or four for alpha); later headers hold them.
    if size == 40 and compression == BI_BITFIELDS:
        info += struct.pack("<III", *masks[:3])
    if size == 40 and compression == BI_ALPHABITFIELDS:
        info += struct.pack("<IIII", *masks)
    if depth:  # also the optional palette of a deeper bitmap that names a colour count
        info += b"".join(bytes([b, g, r]) if size == 12 else bytes([b, g, r, 0]) for r, g, b in pal)
    offset = 14 + len(info)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + data


def write_bmp(out):
    w, h = 5, 3
    for header, size in BMP_HEADERS:
        os2 = size in (12, 16, 64)
        flips = (False,) if os2 else (False, True)  # OS/2 heights are unsigned
        # OS/2 bitmaps have 1, 4, 8 or 24 bits; the cut 2.x header and the core one have no
        # colour count, so their palettes are full.
        depths = (1, 4, 8, 24) if os2 else (1, 2, 4, 8, 16, 24, 32)
        for depth in depths:
            smaller = [] if depth == 1 or depth > 8 or size in (12, 16) else [max(3, (1 << depth) // 2 - 2)]
            for colours in [0] + smaller:
                for top in flips:
                    name = "%s-rgb-%d%s%s.bmp" % (header, depth, "-pal%d" % colours if colours else "",
                                                 "-topdown" if top else "")
                    out.put("bmp", name, bmp_file(header, w, h, depth, colours=colours, top_down=top))
        if size in (12, 16):
            continue
        for depth, compression, cname in ((8, BI_RLE8, "rle8"), (4, BI_RLE4, "rle4")):
            for colours in (0, 6):
                out.put("bmp", "%s-%s%s.bmp" % (header, cname, "-pal%d" % colours if colours else ""),
                        bmp_file(header, 7, 4, depth, compression, colours))
        if os2:
            out.put("bmp", "os2-64-rle24.bmp", bmp_file(header, 7, 4, 24, BI_RLE24))
            continue
        for compression, cname, table in ((BI_BITFIELDS, "bitfields", BMP_MASKS),
                                          (BI_ALPHABITFIELDS, "alphabitfields", BMP_ALPHA_MASKS)):
            if compression == BI_ALPHABITFIELDS and size == 52:  # no alpha mask in this header
                continue
            for depth, masks in table.items():
                for mname, m in masks:
                    for top in flips:
                        out.put("bmp", "%s-%s-%d-%s%s.bmp" % (header, cname, depth, mname, "-topdown" if top else ""),
                                bmp_file(header, w, h, depth, compression, masks=m, top_down=top))
    for header in ("info", "v4", "v5"):
        out.put("bmp", "%s-png.bmp" % header, bmp_file(header, w, h, 24, BI_PNG))
    out.put("bmp", "info-rle8-delta.bmp", bmp_file("info", 7, 4, 8, BI_RLE8, delta=True))
    out.put("bmp", "info-rle4-runs-only.bmp", bmp_file("info", 7, 4, 4, BI_RLE4, absolute=False))
    out.put("bmp", "v4-rgb-24-calibrated.bmp", bmp_file("v4", w, h, 24, cs=LCS_CALIBRATED))
    out.put("bmp", "v5-rgb-24-windows-space.bmp", bmp_file("v5", w, h, 24, cs=LCS_WINDOWS))
    out.put("bmp", "info-rgb-24-pal4.bmp", bmp_file("info", w, h, 24, colours=4))


# --- PSD and PSB ---------------------------------------------------------------------------------
# Colour modes: number, channels of colour, most channels written (extra ones are alpha or spot
# channels; bitmap documents have none, indexed and duotone ones one), depths.
PSD_MODES = [("bitmap", 0, 1, 1, (1,)), ("grey", 1, 1, 8, (8, 16, 32)), ("indexed", 2, 1, 2, (8,)),
             ("rgb", 3, 3, 8, (8, 16, 32)), ("cmyk", 4, 4, 8, (8, 16, 32)), ("multichannel", 7, 1, 8, (8, 16, 32)),
             ("duotone", 8, 1, 2, (8, 16, 32)), ("lab", 9, 3, 8, (8, 16, 32))]


def psd_plane(w, h, depth, c):
    """One channel's rows."""
    rows = []
    for y in range(h):
        if depth == 1:
            rows.append(pack_row([(x + y + c) % 3 == 0 for x in range(w)], 1))
        elif depth == 8:
            rows.append(bytes(level(x, y, c) for x in range(w)))
        elif depth == 16:
            rows.append(b"".join(struct.pack(">H", level(x, y, c) * 257 ^ x) for x in range(w)))
        else:
            rows.append(b"".join(struct.pack(">f", level(x, y, c) / 255.0) for x in range(w)))
    return rows


def psd_resource(rid, data):
    return b"8BIM" + struct.pack(">H", rid) + b"\0\0" + struct.pack(">I", len(data)) + pad(data, 2)


def psd_channel_data(planes, rle, psb):
    """Image data: raw planes, or PackBits rows after a table of their lengths."""
    if not rle:
        return struct.pack(">H", 0) + b"".join(b"".join(p) for p in planes)
    rows = [packbits(r) for p in planes for r in p]
    counts = b"".join(struct.pack(">I" if psb else ">H", len(r)) for r in rows)
    return struct.pack(">H", 1) + counts + b"".join(rows)


def psd_layers(w, h, depth, planes, colour, alpha, psb):
    """One layer over the whole image: its colour channels and a transparency channel (-1)."""
    length = ">Q" if psb else ">I"
    ids = list(range(colour)) + [-1]
    data = [struct.pack(">H", 0) + b"".join(planes[i if i >= 0 else colour]) for i in ids]
    record = struct.pack(">iiiiH", 0, 0, h, w, len(ids))
    record += b"".join(struct.pack(">h", i) + struct.pack(length, len(d)) for i, d in zip(ids, data))
    extra = struct.pack(">II", 0, 0) + pad(b"\x05layer", 4)
    record += b"8BIMnorm" + bytes([255, 0, 0, 0]) + struct.pack(">I", len(extra)) + extra
    # A negative count says the first alpha channel of the merged image holds its transparency.
    info = pad(struct.pack(">h", -1 if alpha else 1) + record + b"".join(data), 2)
    body = struct.pack(length, len(info)) + info + struct.pack(">I", 0)
    return struct.pack(length, len(body)) + body


def psd_file(mode, depth, channels, rle, layers=False, psb=False):
    name, number, colour, _, _ = mode
    w, h = 5, 3
    planes = [psd_plane(w, h, depth, c) for c in range(max(channels, colour + 1))]
    data = b"8BPS" + struct.pack(">H6xHIIHH", 2 if psb else 1, channels, h, w, depth, number)
    if number == 2:  # 256 reds, then greens, then blues
        pal = palette(256)
        mode_data = bytes(c[0] for c in pal) + bytes(c[1] for c in pal) + bytes(c[2] for c in pal)
    elif number == 8:  # the duotone settings: kept, not read, by other programs
        mode_data = struct.pack(">HH", 1, 2) + bytes(range(60))
    else:
        mode_data = b""
    data += struct.pack(">I", len(mode_data)) + mode_data
    resources = psd_resource(0x03ED, struct.pack(">IHHIHH", 72 << 16, 1, 1, 72 << 16, 1, 1))
    extra = channels - colour
    if extra > 0:
        resources += psd_resource(0x03EE, b"".join(b"\x05alpha" for _ in range(extra)))
    if number == 2:
        resources += psd_resource(0x0416, struct.pack(">H", 200))
        if extra:
            resources += psd_resource(0x0417, struct.pack(">H", 3))
    data += struct.pack(">I", len(resources)) + resources
    if layers:
        data += psd_layers(w, h, depth, planes, colour, extra > 0, psb)
    else:
        data += struct.pack(">Q" if psb else ">I", 0)
    return data + psd_channel_data(planes[:channels], rle, psb)


def write_psd(out):
    for mode in PSD_MODES:
        name, number, colour, most, depths = mode
        for depth in depths:
            for channels in range(colour, most + 1):
                for rle in (False, True):
                    out.put("psd", "%s-%d-ch%d-%s.psd" % (name, depth, channels, "rle" if rle else "raw"),
                            psd_file(mode, depth, channels, rle))
            # Layers: the viewer's programs make none in bitmap or indexed documents.
            if number not in (0, 2):
                for channels in (colour, colour + 1):
                    out.put("psd", "%s-%d-ch%d-layer.psd" % (name, depth, channels),
                            psd_file(mode, depth, channels, False, layers=True))
            for rle in (False, True):
                out.put("psd", "%s-%d-ch%d-%s.psb" % (name, depth, colour, "rle" if rle else "raw"),
                        psd_file(mode, depth, colour, rle, psb=True))
            if number not in (0, 2):
                out.put("psd", "%s-%d-ch%d-layer.psb" % (name, depth, colour + 1),
                        psd_file(mode, depth, colour + 1, True, layers=True, psb=True))


# --- GIF -----------------------------------------------------------------------------------------
def lzw(indices, min_size):
    """GIF's variable-width LZW, codes packed from the low bits up, with a clear code at the start
    and whenever the table fills."""
    clear, end = 1 << min_size, (1 << min_size) + 1
    out, acc, bits = bytearray(), 0, 0
    width = min_size + 1

    def emit(code):
        nonlocal acc, bits
        acc |= code << bits
        bits += width
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8

    def reset():
        return {bytes([i]): i for i in range(clear)}, end + 1, min_size + 1

    emit(clear)
    table, next_code, width = reset()
    prefix = b""
    for v in indices:
        if prefix + bytes([v]) in table:
            prefix += bytes([v])
            continue
        emit(table[prefix])
        if next_code >= 4095:
            emit(clear)
            table, next_code, width = reset()
        else:
            if next_code >= 1 << width and width < 12:
                width += 1
            table[prefix + bytes([v])] = next_code
            next_code += 1
        prefix = bytes([v])
    emit(table[prefix])
    emit(end)
    if bits:
        out.append(acc & 0xFF)
    return bytes(out)


def sub_blocks(data):
    return b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255)) + b"\0"


def gif_table(bits):
    return b"".join(bytes(c) for c in palette(1 << bits))


def gif_gce(disposal=0, delay=0, transparent=None):
    flags = disposal << 2 | (transparent is not None)
    return b"\x21\xf9\x04" + struct.pack("<BHB", flags, delay, transparent or 0) + b"\0"


def gif_image(x, y, w, h, colours, min_size, local_bits=None, interlaced=False, shift=0):
    rows = [[(index(i, j, colours) + shift) % colours for i in range(w)] for j in range(h)]
    if interlaced:
        order = list(range(0, h, 8)) + list(range(4, h, 8)) + list(range(2, h, 4)) + list(range(1, h, 2))
        rows = [rows[j] for j in order]
    flags = (0x80 | (local_bits - 1) if local_bits else 0) | (0x40 if interlaced else 0)
    data = b"\x2c" + struct.pack("<HHHHB", x, y, w, h, flags)
    if local_bits:
        data += gif_table(local_bits)
    return data + bytes([min_size]) + sub_blocks(lzw([v for r in rows for v in r], min_size))


def gif_file(version, w, h, global_bits, body, background=0):
    flags = (0x80 | 0x70 | (global_bits - 1)) if global_bits else 0x70
    data = b"GIF" + version + struct.pack("<HHBBB", w, h, flags, background, 0)
    if global_bits:
        data += gif_table(global_bits)
    return data + body + b"\x3b"


def write_gif(out):
    w, h = 6, 9  # nine rows reach every interlace pass
    for version in (b"87a", b"89a"):
        for bits in range(1, 9):
            for table in ("global", "local", "both"):
                for interlaced in (False, True):
                    # With both tables the local one is the smaller, and the one the image uses.
                    g = bits if table != "local" else None
                    l = None if table == "global" else bits if table == "local" else max(1, bits - 1)
                    body = gif_image(0, 0, w, h, 1 << (l or g), max(2, l or g), l, interlaced)
                    out.put("gif", "%s-%s-%d%s.gif" % (version.decode(), table, 1 << bits,
                                                    "-interlaced" if interlaced else ""),
                            gif_file(version, w, h, g, body))
    # Minimum code sizes above what the table needs are allowed.
    for size in range(2, 9):
        out.put("gif", "lzw-min-%d.gif" % size, gif_file(b"89a", w, h, 2, gif_image(0, 0, w, h, 4, size)))
    out.put("gif", "no-table.gif", gif_file(b"89a", w, h, None, gif_image(0, 0, w, h, 4, 2)))
    for bits in (1, 4, 8):
        for t in (0, (1 << bits) - 1):
            out.put("gif", "transparent-%d-index%d.gif" % (1 << bits, t),
                    gif_file(b"89a", w, h, bits,
                             gif_gce(transparent=t) + gif_image(0, 0, w, h, 1 << bits, max(2, bits))))
    # Animations: three frames, smaller than the screen and offset, with each disposal method.
    for disposal in range(8):  # 4-7 are reserved, but the field holds them
        frames = b"".join(gif_gce(disposal, 5, 3 if k else None) +
                          gif_image(k, k, w - 2, h - 3, 16, 4, 4 if k == 1 else None, shift=k)
                          for k in range(3))
        out.put("gif", "frames-dispose%d.gif" % disposal, gif_file(b"89a", w, h, 4, frames, background=2))
    mixed = b"".join(gif_gce(k % 4, 10 * k, k if k % 2 else None) + gif_image(k % 3, k % 4, 4, 5, 16, 4, shift=k)
                     for k in range(5))
    netscape = b"\x21\xff\x0bNETSCAPE2.0\x03\x01" + struct.pack("<H", 0) + b"\0"
    out.put("gif", "frames-mixed-disposals.gif", gif_file(b"89a", w, h, 4, mixed))
    out.put("gif", "netscape-loop-forever.gif", gif_file(b"89a", w, h, 4, netscape + mixed))
    out.put("gif", "netscape-loop-3.gif", gif_file(
        b"89a", w, h, 4, b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x03\x00\x00" + mixed))
    out.put("gif", "netscape-buffer.gif", gif_file(
        b"89a", w, h, 4, b"\x21\xff\x0bNETSCAPE2.0\x05\x02\x00\x10\x00\x00\x00" + netscape + mixed))
    out.put("gif", "comment.gif", gif_file(b"89a", w, h, 4, b"\x21\xfe" + sub_blocks(b"a comment " * 40) +
                                           gif_image(0, 0, w, h, 16, 4)))
    text = b"\x21\x01\x0c" + struct.pack("<HHHHBBBB", 0, 0, w, h, 3, 3, 1, 0) + sub_blocks(b"Hi")
    out.put("gif", "plain-text.gif", gif_file(b"89a", w, h, 4, text + gif_image(0, 0, w, h, 16, 4)))
    out.put("gif", "plain-text-only.gif", gif_file(b"89a", w, h, 4, gif_gce(0, 10) + text))
    out.put("gif", "unknown-application.gif", gif_file(
        b"89a", w, h, 4, b"\x21\xff\x0bXMP DataXMP" + sub_blocks(b"<x/>") + gif_image(0, 0, w, h, 16, 4)))
    out.put("gif", "extensions-87a.gif", gif_file(b"87a", w, h, 4, b"\x21\xfe" + sub_blocks(b"x") +
                                                  gif_image(0, 0, w, h, 16, 4)))
    big = [(x * 7 + y * 3) % 256 for y in range(64) for x in range(64)]  # fills the code table
    out.put("gif", "table-full-64x64.gif", gif_file(b"89a", 64, 64, 8, b"\x2c" + struct.pack(
        "<HHHHB", 0, 0, 64, 64, 0) + b"\x08" + sub_blocks(lzw(big, 8))))


# --- TGA -----------------------------------------------------------------------------------------
def tga_pixel(rgba, depth, alpha_bits):
    r, g, b, a = rgba
    if depth == 8:
        return bytes([r])
    if depth in (15, 16):
        v = (r >> 3) << 10 | (g >> 3) << 5 | b >> 3 | ((a >> 7) << 15 if alpha_bits else 0)
        return struct.pack("<H", v)
    if depth == 24:
        return bytes([b, g, r])
    return bytes([b, g, r, a])


def tga_rle(pixels):
    """Run packets (top bit set) for repeats, raw packets for the rest; none crosses a row."""
    return b"".join(bytes([0x80 | len(items) - 1]) + items[0] if run else bytes([len(items) - 1]) + b"".join(items)
                    for run, items in packets(pixels, 128, 2))


def tga_file(image_type, depth, origin, map_depth=0, first=0, image_id=b"", footer=False, index_depth=8):
    w, h = 5, 3
    mapped = image_type in (1, 9)
    alpha_bits = {32: 8, 16: 1}.get(map_depth if mapped else depth, 0)
    if image_type in (3, 11) and depth == 16:  # grey with an alpha byte
        alpha_bits = 8
    colours = 12
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            if mapped:
                row.append(struct.pack("<H", first + index(x, y, colours))[:index_depth // 8])
            elif image_type in (3, 11):
                row.append(bytes([level(x, y)]) + (bytes([level(x, y, 3)]) if depth == 16 else b""))
            else:
                row.append(tga_pixel((level(x, y), level(x, y, 1), level(x, y, 2), level(x, y, 3)), depth, alpha_bits))
        rows.append(row)
    # Origin bit 5 set: the first row stored is the top one; bit 4: rows run right to left.
    stored = rows if origin & 0x20 else rows[::-1]
    stored = [r[::-1] if origin & 0x10 else r for r in stored]
    data = b"".join(tga_rle(r) for r in stored) if image_type >= 9 else b"".join(b"".join(r) for r in stored)
    # The map stores `colours` entries; the first is number `first`, which the indices count from.
    cmap = b""
    if mapped:
        cmap = b"".join(tga_pixel(c + ((c[0] * 3) & 0xFF,), map_depth, alpha_bits) for c in palette(colours))
    head = struct.pack("<BBBHHBHHHHBB", len(image_id), 1 if mapped else 0, image_type, first if mapped else 0,
                       colours if mapped else 0, map_depth, 0, 0, w, h, index_depth if mapped else depth,
                       origin | alpha_bits)
    body = head + image_id + cmap + data
    if footer:
        ext = struct.pack("<H", 495) + pad(b"pelmora", 41) + bytes(324) + struct.pack("<6H", 1, 2, 2024, 3, 4, 5)
        ext += bytes(41) + bytes(6) + pad(b"seed", 41) + struct.pack("<Hc", 100, b" ") + struct.pack("<I", 0)
        ext += struct.pack("<HHHH", 1, 1, 22, 10) + struct.pack("<III", 0, 0, 0) + bytes([3 if alpha_bits else 0])
        assert len(ext) == 495
        body += ext + struct.pack("<II", len(body), 0) + b"TRUEVISION-XFILE.\0"
    return body


def write_tga(out):
    origins = [(0x00, "bottom-left"), (0x20, "top-left"), (0x10, "bottom-right"), (0x30, "top-right")]
    # The image ID and the 2.0 footer take turns with the origins, so each meets each type.
    extras = [(b"", False), (b"seed", False), (b"", True), (b"an image id", True)]
    for rle in (False, True):
        for (origin, oname), (image_id, footer) in zip(origins, extras):
            suffix = "%s%s%s%s" % ("-rle" if rle else "", "-" + oname, "-id" if image_id else "",
                                   "-footer" if footer else "")
            for map_depth in (15, 16, 24, 32):
                for first in (0, 3):
                    out.put("tga", "mapped-map%d%s%s.tga" % (map_depth, "-first%d" % first if first else "", suffix),
                            tga_file(9 if rle else 1, 8, origin, map_depth, first, image_id, footer))
            out.put("tga", "mapped16-map24%s.tga" % suffix,
                    tga_file(9 if rle else 1, 16, origin, 24, 0, image_id, footer, index_depth=16))
            for depth in (15, 16, 24, 32):
                out.put("tga", "truecolour-%d%s.tga" % (depth, suffix),
                        tga_file(10 if rle else 2, depth, origin, image_id=image_id, footer=footer))
            for depth in (8, 16):
                out.put("tga", "grey-%d%s.tga" % (depth, suffix),
                        tga_file(11 if rle else 3, depth, origin, image_id=image_id, footer=footer))


# --- ICO and CUR ---------------------------------------------------------------------------------
def ico_dib(w, h, depth):
    """A BMP without its file header, twice as tall, the AND mask after the colour bits."""
    colours = 1 << depth if depth <= 8 else 0
    info = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, depth, 0, 0, 0, 0, 0, 0)
    info += b"".join(bytes([b, g, r, 0]) for r, g, b in palette(colours))
    rows = []
    for y in reversed(range(h)):
        if depth <= 8:
            line = pack_row([index(x, y, colours) for x in range(w)], depth)
        elif depth == 16:
            line = b"".join(struct.pack("<H", (level(x, y) >> 3) << 10 | (level(x, y, 1) >> 3) << 5 |
                                        level(x, y, 2) >> 3) for x in range(w))
        else:
            channels = (2, 1, 0, 3) if depth == 32 else (2, 1, 0)
            line = bytes(level(x, y, c) for x in range(w) for c in channels)
        rows.append(pad(line, 4))
    mask = [pad(pack_row([(x + y) % 3 == 0 for x in range(w)], 1), 4) for y in reversed(range(h))]
    return info + b"".join(rows) + b"".join(mask)


def ico_png(w, h, kind):
    if kind == "grey":
        return png(w, h, 0, 8, [bytes(level(x, y) for x in range(w)) for y in range(h)])
    if kind == "rgb":
        return png(w, h, 2, 8, [bytes(level(x, y, c) for x in range(w) for c in range(3)) for y in range(h)])
    if kind == "rgba":
        return png(w, h, 6, 8, [bytes(level(x, y, c) for x in range(w) for c in range(4)) for y in range(h)])
    return png(w, h, 3, 4, [pack_row([index(x, y, 16) for x in range(w)], 4) for y in range(h)],
               plte=palette(16), trns=bytes(range(0, 256, 16)))


def ico_file(kind, images):
    """images: (width, height, depth, payload); a size of 256 is stored as 0."""
    data = struct.pack("<HHH", 0, 2 if kind == "cur" else 1, len(images))
    offset = len(data) + 16 * len(images)
    for w, h, depth, payload in images:
        colours = (1 << depth) & 0xFF if depth <= 8 else 0
        planes, bits = (w // 2, h // 2) if kind == "cur" else (1, depth)  # a cursor's hot spot
        data += struct.pack("<BBBBHHII", w & 0xFF, h & 0xFF, colours, 0, planes, bits, len(payload), offset)
        offset += len(payload)
    return data + b"".join(p for *_, p in images)


def write_ico(out):
    for kind in ("ico", "cur"):
        for size in ((5, 3), (16, 16)):
            for depth in (1, 4, 8, 16, 24, 32):
                out.put("ico", "%s-bmp-%d-%dx%d.%s" % (kind, depth, size[0], size[1], kind),
                        ico_file(kind, [(size[0], size[1], depth, ico_dib(size[0], size[1], depth))]))
        for p in ("grey", "rgb", "rgba", "palette"):
            out.put("ico", "%s-png-%s.%s" % (kind, p, kind), ico_file(kind, [(5, 3, 32, ico_png(5, 3, p))]))
        out.put("ico", "%s-every-depth.%s" % (kind, kind),
                ico_file(kind, [(4 + d % 5, 3 + d % 4, d, ico_dib(4 + d % 5, 3 + d % 4, d))
                                for d in (1, 4, 8, 16, 24, 32)]))
        out.put("ico", "%s-bmp-and-png.%s" % (kind, kind),
                ico_file(kind, [(16, 16, 8, ico_dib(16, 16, 8)), (8, 8, 32, ico_png(8, 8, "rgba")),
                                (5, 3, 4, ico_dib(5, 3, 4))]))
        out.put("ico", "%s-256-png.%s" % (kind, kind), ico_file(kind, [(256, 256, 32, ico_png(256, 256, "rgba"))]))
        out.put("ico", "%s-256-bmp-1.%s" % (kind, kind), ico_file(kind, [(256, 256, 1, ico_dib(256, 256, 1))]))
        out.put("ico", "%s-256x12-bmp-32.%s" % (kind, kind), ico_file(kind, [(256, 12, 32, ico_dib(256, 12, 32))]))


# --- PCX -----------------------------------------------------------------------------------------
PCX_LAYOUTS = [(1, 1), (1, 2), (1, 4), (1, 8), (3, 8), (4, 8), (4, 1)]  # planes, bits per pixel


def pcx_rle(line):
    """Runs as a count byte (0xC0 | n) and the value; single bytes below 0xC0 stand as they are."""
    out = bytearray()
    for count, v in runs(line, 63):
        out += bytes([v]) if count == 1 and v < 0xC0 else bytes([0xC0 | count, v])
    return bytes(out)


def pcx_file(version, planes, bits, bytes_per_line, w=5, h=3, vga=False, grey=False):
    rows = []
    for y in range(h):
        line = b""
        for p in range(planes):
            if planes == 1 and bits <= 8:
                values = pack_row([index(x, y, 1 << bits) for x in range(w)], bits)
            elif bits == 1:  # 4 planes of one bit: bit p of a 16-colour index
                values = pack_row([index(x, y, 16) >> p & 1 for x in range(w)], 1)
            else:
                values = bytes(level(x, y, p) for x in range(w))
            line += values.ljust(bytes_per_line, b"\0")
        rows.append(pcx_rle(line))
    ega = b"".join(bytes(c) for c in palette(16))
    head = struct.pack("<BBBBHHHHHH48sBBHHHH54x", 10, version, 1, bits, 0, 0, w - 1, h - 1, 72, 72,
                       ega, 0, planes, bytes_per_line, 2 if grey else 1, 0, 0)
    tail = b"\x0c" + b"".join(bytes(c) for c in palette(256)) if vga else b""
    return head + b"".join(rows) + tail


def write_pcx(out):
    w = 5
    for version in (0, 2, 3, 4, 5):
        for planes, bits in PCX_LAYOUTS:
            least = (w * bits + 7) // 8
            for bpl in sorted({least, least + least % 2}):
                odd = "-odd" if bpl % 2 else ""
                if planes == 1 and bits == 8:
                    for vga in (False, True):
                        out.put("pcx", "v%d-%dx%d%s%s.pcx" % (version, planes, bits, odd, "-vga" if vga else ""),
                                pcx_file(version, planes, bits, bpl, vga=vga))
                else:
                    out.put("pcx", "v%d-%dx%d%s.pcx" % (version, planes, bits, odd),
                            pcx_file(version, planes, bits, bpl))
    out.put("pcx", "v5-1x8-grey.pcx", pcx_file(5, 1, 8, 6, grey=True))
    out.put("pcx", "v5-1x8-vga-wide-padding.pcx", pcx_file(5, 1, 8, 12, vga=True))
    out.put("pcx", "v5-3x8-long-runs.pcx", pcx_file(5, 3, 8, 80, w=79, h=2))


# --- PNM, PAM, PFM -------------------------------------------------------------------------------
def pnm_header(magic, w, h, maxval, comments):
    if comments:  # a comment after each token, and other whitespace between them
        return ("%s# made for fuzzing\n%d\t# width\n%d # height\r\n" % (magic, w, h) +
                ("%d# maxval\n" % maxval if maxval else "")).encode()
    return ("%s\n%d %d\n" % (magic, w, h) + ("%d\n" % maxval if maxval else "")).encode()


def pnm_sample(x, y, c, maxval):
    return level(x, y, c) * maxval // 255


# PAM tuple types: depth, maxvals; the last has none (readers go by the depth).
PAM_TUPLES = [("BLACKANDWHITE", 1, (1,)), ("GRAYSCALE", 1, (255, 65535)), ("RGB", 3, (255, 65535)),
              ("BLACKANDWHITE_ALPHA", 2, (1,)), ("GRAYSCALE_ALPHA", 2, (255, 65535)),
              ("RGB_ALPHA", 4, (15, 255, 65535)), ("", 3, (255,))]


def write_pnm(out):
    w, h = 11, 3
    for comments in (False, True):
        tag = "-comments" if comments else ""
        bits = [[(x + y) % 3 == 0 for x in range(w)] for y in range(h)]
        out.put("pnm", "p1%s.pbm" % tag, pnm_header("P1", w, h, 0, comments) +
                "\n".join(" ".join(str(int(b)) for b in r) for r in bits).encode() + b"\n")
        out.put("pnm", "p1-packed%s.pbm" % tag, pnm_header("P1", w, h, 0, comments) +
                "".join("".join(str(int(b)) for b in r) for r in bits).encode())
        out.put("pnm", "p4%s.pbm" % tag, pnm_header("P4", w, h, 0, comments) + b"".join(pack_row(r, 1) for r in bits))
        for maxval in (1, 15, 255, 256, 65535):
            for magic, ext, channels in (("P2", "pgm", 1), ("P3", "ppm", 3), ("P5", "pgm", 1), ("P6", "ppm", 3)):
                head = pnm_header(magic, w, h, maxval, comments)
                samples = [[pnm_sample(x, y, c, maxval) for x in range(w) for c in range(channels)] for y in range(h)]
                if magic in ("P2", "P3"):
                    body = "\n".join(" ".join(map(str, r)) for r in samples).encode() + b"\n"
                else:  # two bytes a sample, big-endian, above 255
                    body = b"".join(struct.pack(">%d%s" % (len(r), "H" if maxval > 255 else "B"), *r) for r in samples)
                out.put("pnm", "%s-max%d%s.%s" % (magic.lower(), maxval, tag, ext), head + body)
    for tupltype, depth, maxvals in PAM_TUPLES:
        for maxval in maxvals:
            head = "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL %d\n" % (w, h, depth, maxval)
            head += ("TUPLTYPE %s\n" % tupltype if tupltype else "") + "ENDHDR\n"
            body = struct.pack(">%d%s" % (w * h * depth, "H" if maxval > 255 else "B"),
                               *[pnm_sample(x, y, c, maxval) for y in range(h) for x in range(w) for c in range(depth)])
            out.put("pnm", "p7-%s-max%d.pam" % (tupltype.lower() or "no-tupltype", maxval), head.encode() + body)
    first = pnm_header("P5", w, h, 255, False) + bytes(level(x, y) for y in range(h) for x in range(w))
    second = pnm_header("P5", h, w, 255, False) + bytes(level(x, y, 1) for y in range(w) for x in range(h))
    out.put("pnm", "p5-two-images.pgm", first + second)


def write_pfm(out):
    w, h = 5, 3
    for magic, channels in (("PF", 3), ("Pf", 1)):
        for scale in ("-1.0", "1.0", "-2.5", "0.5", "-1", "1", "-1e0", "4e-2"):
            little = scale.startswith("-")
            # Rows run from the bottom of the picture to its top.
            values = [level(x, y, c) / 64.0 - 1 for y in reversed(range(h)) for x in range(w) for c in range(channels)]
            body = struct.pack(("<" if little else ">") + "%df" % len(values), *values)
            name = "%s-%s-scale%s.pfm" % ("colour" if channels == 3 else "grey", "le" if little else "be",
                                          scale.lstrip("-"))
            out.put("pfm", name, ("%s\n%d %d\n%s\n" % (magic, w, h, scale)).encode() + body)
    out.put("pfm", "colour-one-line-header.pfm", ("PF %d %d -1.0\n" % (w, h)).encode() + struct.pack(
        "<%df" % (w * h * 3), *[level(i, i // 3) / 255.0 for i in range(w * h * 3)]))


# --- SGI -----------------------------------------------------------------------------------------
def sgi_rle(samples, bpc):
    """Runs of one sample (count, value), literals (0x80 | count, samples); a zero count ends."""
    unit = ">H" if bpc == 2 else ">B"
    out = b""
    for run, items in packets(samples, 127, 3):
        out += struct.pack(unit, len(items) if run else 0x80 | len(items))
        out += b"".join(struct.pack(unit, s) for s in (items[:1] if run else items))
    return out + struct.pack(unit, 0)


def sgi_file(w, h, channels, bpc, rle, dimension, shared=False):
    top = 255 if bpc == 1 else 65535
    rows = [[[level(x, y, c) * top // 255 for x in range(w)] for y in range(h)] for c in range(channels)]
    head = struct.pack(">HBBHHHHii4s80si404s", 474, int(rle), bpc, dimension, w, h, channels, 0, top,
                       b"", b"seed", 0, b"")
    if not rle:  # each channel's rows, bottom row first
        unit = ">%d%s" % (w, "H" if bpc == 2 else "B")
        return head + b"".join(struct.pack(unit, *r) for plane in rows for r in plane)
    # Tables of each row's offset and length, channel after channel; equal rows may share data.
    data, offsets, lengths, seen = b"", [], [], {}
    start = 512 + 8 * h * channels
    for plane in rows:
        for r in plane:
            packed = sgi_rle(r, bpc)
            if shared and packed in seen:
                offsets.append(seen[packed])
            else:
                seen[packed] = start + len(data)
                offsets.append(start + len(data))
                data += packed
            lengths.append(len(packed))
    return head + struct.pack(">%dI" % len(offsets), *offsets) + struct.pack(">%dI" % len(lengths), *lengths) + data


def write_sgi(out):
    for bpc in (1, 2):
        for rle in (False, True):
            tag = "%d-%s" % (bpc, "rle" if rle else "verbatim")
            out.put("sgi", "dim1-%s.sgi" % tag, sgi_file(9, 1, 1, bpc, rle, 1))
            out.put("sgi", "dim2-%s.sgi" % tag, sgi_file(9, 4, 1, bpc, rle, 2))
            for channels in range(1, 5):
                out.put("sgi", "dim3-ch%d-%s.sgi" % (channels, tag), sgi_file(9, 4, channels, bpc, rle, 3))
            if rle:
                out.put("sgi", "dim3-ch3-%s-shared-rows.sgi" % tag, sgi_file(9, 4, 3, bpc, True, 3, shared=True))
                out.put("sgi", "dim3-ch4-%s-long.sgi" % tag, sgi_file(300, 2, 4, bpc, True, 3))
            out.put("sgi", "dim3-ch1-%s-1x1.sgi" % tag, sgi_file(1, 1, 1, bpc, rle, 3))


# --- DDS -----------------------------------------------------------------------------------------
DDSD_CAPS, DDSD_HEIGHT, DDSD_WIDTH, DDSD_PITCH, DDSD_PIXELFORMAT = 0x1, 0x2, 0x4, 0x8, 0x1000
DDSD_MIPMAPCOUNT, DDSD_LINEARSIZE, DDSD_DEPTH = 0x20000, 0x80000, 0x800000
DDPF_ALPHAPIXELS, DDPF_ALPHA, DDPF_FOURCC, DDPF_RGB, DDPF_LUMINANCE = 0x1, 0x2, 0x4, 0x40, 0x20000
DDSCAPS_COMPLEX, DDSCAPS_TEXTURE, DDSCAPS_MIPMAP = 0x8, 0x1000, 0x400000
DDSCAPS2_CUBEMAP_ALL, DDSCAPS2_VOLUME = 0xFE00, 0x200000
# Uncompressed pixel formats: flags, bits, red, green, blue and alpha masks (luminance in red).
DDS_MASKED = [
    ("rgb565", DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0),
    ("xrgb1555", DDPF_RGB, 16, 0x7C00, 0x03E0, 0x001F, 0),
    ("argb1555", DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x7C00, 0x03E0, 0x001F, 0x8000),
    ("argb4444", DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x0F00, 0x00F0, 0x000F, 0xF000),
    ("rgb888", DDPF_RGB, 24, 0xFF0000, 0xFF00, 0xFF, 0),
    ("xrgb8888", DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0),
    ("argb8888", DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000),
    ("abgr8888", DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000),
    ("a2r10g10b10", DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000),
    ("l8", DDPF_LUMINANCE, 8, 0xFF, 0, 0, 0),
    ("a8l8", DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 16, 0xFF, 0, 0, 0xFF00),
    ("l16", DDPF_LUMINANCE, 16, 0xFFFF, 0, 0, 0),
    ("a8", DDPF_ALPHA, 8, 0, 0, 0, 0xFF),
]
DXT_BLOCK = {b"DXT1": 8, b"DXT2": 16, b"DXT3": 16, b"DXT4": 16, b"DXT5": 16}
# DX10 formats: number, name, bytes a pixel (0: 4 x 4 blocks of that many bytes, given negated).
DXGI = [(28, "rgba8", 4), (87, "bgra8", 4), (10, "rgba16f", 8), (2, "rgba32f", 16), (71, "bc1", -8),
        (74, "bc2", -16), (77, "bc3", -16)]


def dds_levels(w, h, count):
    sizes = []
    for _ in range(count):
        sizes.append((w, h))
        w, h = max(1, w // 2), max(1, h // 2)
    return sizes


def dds_masked(w, h, bits, masks, seed):
    return b"".join(sum(to_mask(level(x, y, c + seed), m) for c, m in enumerate(masks)).to_bytes(bits // 8, "little")
                    for y in range(h) for x in range(w))


def dxt_blocks(w, h, block, seed):
    """Blocks with varied end points and indices; every other DXT1 block in its 3-colour mode,
    every other DXT5 alpha block in its 6-value mode."""
    out = b""
    for n in range(((w + 3) // 4) * ((h + 3) // 4)):
        k = n + seed
        c0, c1 = 0xF800 - k * 1234 & 0xFFFF, 0x07E0 + k * 777 & 0xFFFF
        if k % 2:
            c0, c1 = min(c0, c1), max(c0, c1)
        else:
            c0, c1 = max(c0, c1), min(c0, c1) - (c0 == c1)
        colour = struct.pack("<HH", c0, c1) + bytes(level(i, k) for i in range(4))
        if block == 8:
            out += colour
        elif block == 16 and k % 3 == 0:  # explicit 4-bit alpha
            out += bytes(level(i, k, 3) for i in range(8)) + colour
        else:  # interpolated alpha
            a0, a1 = (200, 30) if k % 2 == 0 else (30, 200)
            out += bytes([a0, a1]) + bytes(level(i, k, 2) for i in range(6)) + colour
    return out


def dds_file(w, h, pf, surfaces, mips=1, caps2=0, depth=0, dx10=b"", pitch=0, flags=0):
    flags |= DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT
    flags |= (DDSD_MIPMAPCOUNT if mips > 1 else 0) | (DDSD_DEPTH if depth else 0)
    caps = DDSCAPS_TEXTURE | (DDSCAPS_COMPLEX if mips > 1 or caps2 else 0) | (DDSCAPS_MIPMAP if mips > 1 else 0)
    head = struct.pack("<4s7I44x", b"DDS ", 124, flags, h, w, pitch, depth, mips if mips > 1 else 0)
    return head + pf + struct.pack("<5I", caps, caps2, 0, 0, 0) + dx10 + surfaces


def dds_pf(flags, fourcc=b"\0\0\0\0", bits=0, masks=(0, 0, 0, 0)):
    return struct.pack("<II4sI4I", 32, flags, fourcc, bits, *masks)


def write_dds(out):
    for name, pfflags, bits, *masks in DDS_MASKED:
        pf = dds_pf(pfflags, bits=bits, masks=masks)
        out.put("dds", "%s-5x3.dds" % name, dds_file(5, 3, pf, dds_masked(5, 3, bits, masks, 0),
                                                    pitch=(5 * bits + 7) // 8, flags=DDSD_PITCH))
        levels = dds_levels(8, 8, 4)
        out.put("dds", "%s-8x8-mips.dds" % name, dds_file(8, 8, pf, b"".join(
            dds_masked(lw, lh, bits, masks, i) for i, (lw, lh) in enumerate(levels)), mips=4,
            pitch=(8 * bits + 7) // 8, flags=DDSD_PITCH))
    for name in ("xrgb8888", "rgb565"):
        _, pfflags, bits, *masks = next(m for m in DDS_MASKED if m[0] == name)
        out.put("dds", "%s-5x3-no-pitch.dds" % name,
                dds_file(5, 3, dds_pf(pfflags, bits=bits, masks=masks), dds_masked(5, 3, bits, masks, 0)))
    for fourcc, block in DXT_BLOCK.items():
        pf = dds_pf(DDPF_FOURCC, fourcc)
        tag = fourcc.decode().lower()
        out.put("dds", "%s-5x3.dds" % tag, dds_file(5, 3, pf, dxt_blocks(5, 3, block, 0), pitch=2 * block,
                                                   flags=DDSD_LINEARSIZE))
        levels = dds_levels(8, 8, 4)
        out.put("dds", "%s-8x8-mips.dds" % tag, dds_file(8, 8, pf, b"".join(
            dxt_blocks(lw, lh, block, i) for i, (lw, lh) in enumerate(levels)), mips=4, pitch=4 * block,
            flags=DDSD_LINEARSIZE))
    # Cube maps: six faces, each with its own mip chain.
    argb = next(m for m in DDS_MASKED if m[0] == "argb8888")
    argb_pf = dds_pf(argb[1], bits=32, masks=argb[3:])
    for mips in (1, 3):
        chain = list(enumerate(dds_levels(4, 4, mips)))
        faces = b"".join(dds_masked(lw, lh, 32, argb[3:], f + i) for f in range(6) for i, (lw, lh) in chain)
        out.put("dds", "cube-argb8888%s.dds" % ("-mips" if mips > 1 else ""),
                dds_file(4, 4, argb_pf, faces, mips=mips, caps2=DDSCAPS2_CUBEMAP_ALL, pitch=16, flags=DDSD_PITCH))
        faces = b"".join(dxt_blocks(lw, lh, 8, f + i) for f in range(6) for i, (lw, lh) in chain)
        out.put("dds", "cube-dxt1%s.dds" % ("-mips" if mips > 1 else ""),
                dds_file(4, 4, dds_pf(DDPF_FOURCC, b"DXT1"), faces, mips=mips, caps2=DDSCAPS2_CUBEMAP_ALL,
                         pitch=8, flags=DDSD_LINEARSIZE))
    out.put("dds", "volume-argb8888-depth2.dds", dds_file(
        4, 4, argb_pf, dds_masked(4, 4, 32, argb[3:], 0) + dds_masked(4, 4, 32, argb[3:], 1), caps2=DDSCAPS2_VOLUME,
        depth=2, pitch=16, flags=DDSD_PITCH))
    for number, name, size in DXGI:
        for cube in (False, True):
            faces = 6 if cube else 1
            dx10 = struct.pack("<5I", number, 3, 4 if cube else 0, 1, 0)  # a 2D texture, or a cube
            if size < 0:
                data = b"".join(dxt_blocks(5, 3, -size, f) for f in range(faces))
            else:
                data = bytes(level(i % 20, i // 20, f) for f in range(faces) for i in range(5 * 3 * size))
            out.put("dds", "dx10-%s%s.dds" % (name, "-cube" if cube else ""),
                    dds_file(5, 3, dds_pf(DDPF_FOURCC, b"DX10"), data,
                             caps2=DDSCAPS2_CUBEMAP_ALL if cube else 0, dx10=dx10))


# --- XBM, XPM, Sun raster, WBMP ------------------------------------------------------------------
def write_xbm(out):
    h = 3
    for w in (1, 5, 8, 12, 17):
        bits = [[(x * 3 + y) % 5 < 2 for x in range(w)] for y in range(h)]
        for x10 in (False, True):
            for hot in (False, True):
                head = "#define seed_width %d\n#define seed_height %d\n" % (w, h)
                if hot:
                    head += "#define seed_x_hot %d\n#define seed_y_hot %d\n" % (w // 2, 1)
                # Bits run from the low bit of each byte (X11) or 16-bit word (X10) to the left.
                unit = 16 if x10 else 8
                words = []
                for r in bits:
                    for start in range(0, w, unit):
                        words.append(sum(1 << i for i, b in enumerate(r[start:start + unit]) if b))
                fmt = "0x%04x" if x10 else "0x%02x"
                decl = "static short" if x10 else ("static unsigned char" if w % 2 else "static char")
                body = "%s seed_bits[] = {\n   %s};\n" % (decl, ", ".join(fmt % v for v in words))
                out.put("xbm", "%s-w%d%s.xbm" % ("x10" if x10 else "x11", w, "-hotspot" if hot else ""),
                        (head + body).encode())


XPM_COLOURS = {  # how each colour line names its colour
    "hex6": lambda i, rgb: "c #%02X%02X%02X" % rgb,
    "hex3": lambda i, rgb: "c #%X%X%X" % tuple(v >> 4 for v in rgb),
    "hex12": lambda i, rgb: "c #%04X%04X%04X" % tuple(v * 257 for v in rgb),
    "names": lambda i, rgb: "c %s" % ("red", "white", "black", "gray50", "dark slate blue", "#00FF00")[i % 6],
    "none": lambda i, rgb: "c None" if i == 0 else "c #%02X%02X%02X" % rgb,
    "every-key": lambda i, rgb: "s sym%d m %s g4 gray%d g #%02X%02X%02X c #%02X%02X%02X" % (
        i, ("black", "white")[i % 2], i * 10, rgb[1], rgb[1], rgb[1], *rgb),
    "mono-only": lambda i, rgb: "m %s" % ("black", "white", "None")[i % 3],
    "grey-only": lambda i, rgb: "g #%02X%02X%02X" % (rgb[0], rgb[0], rgb[0]) if i % 2 else "g4 gray%d" % (i * 10),
    "symbolic-only": lambda i, rgb: "s sym%d" % i,
}


def write_xpm(out):
    w, h, colours = 6, 4, 6
    for cpp in (1, 2):
        keys = ["abcdef"[i] if cpp == 1 else ".#ab+@"[i] + "xy"[i % 2] for i in range(colours)]
        for style, line in XPM_COLOURS.items():
            for extended in (False, True):
                values = "%d %d %d %d" % (w, h, colours, cpp) + (" 2 1 XPMEXT" if extended else "")
                lines = ['"%s"' % values]
                lines += ['"%s\t%s"' % (keys[i], line(i, rgb)) for i, rgb in enumerate(palette(colours))]
                lines += ['"%s"' % "".join(keys[index(x, y, colours)] for x in range(w)) for y in range(h)]
                if extended:
                    lines += ['"XPMEXT note one line"', '"XPMEXT lines"', '"first"', '"second"', '"XPMENDEXT"']
                text = "/* XPM */\nstatic %s *seed[] = {\n/* values */\n%s\n};\n" % (
                    "const char" if extended else "char", ",\n".join(lines))
                out.put("xpm", "cpp%d-%s%s.xpm" % (cpp, style, "-hotspot-ext" if extended else ""), text.encode())


RAS_TYPES = [(0, "old"), (1, "standard"), (2, "rle"), (3, "rgb")]


def ras_rle(data):
    """0x80 escapes: 0x80 0 is a literal 0x80, 0x80 n v is n + 1 copies of v."""
    out = bytearray()
    for count, v in runs(data, 256):
        if count > 2 or v == 0x80:
            out += bytes([0x80, count - 1]) + (bytes([v]) if count > 1 else b"")
        else:
            out += bytes([v]) * count
    return bytes(out)


def ras_file(depth, kind, colour_map):
    w, h = 5, 3
    rows = []
    for y in range(h):
        if depth == 1:
            row = pack_row([(x + y) % 3 == 0 for x in range(w)], 1)
        elif depth == 8:
            row = bytes(index(x, y, 16) * 13 if not colour_map else index(x, y, 16) for x in range(w))
        else:  # BGR or XBGR, RGB or XRGB in the RGB type
            px = [(level(x, y), level(x, y, 1), level(x, y, 2)) for x in range(w)]
            row = b"".join((b"\0" if depth == 32 else b"") + bytes(p if kind == 3 else p[::-1]) for p in px)
        rows.append(pad(row, 2))  # rows end on 16 bits
    data = b"".join(rows)
    if kind == 2:
        data = ras_rle(data)
    cmap = b""
    if colour_map:
        pal = palette(2 if depth == 1 else 16)
        cmap = bytes(c[0] for c in pal) + bytes(c[1] for c in pal) + bytes(c[2] for c in pal)
    length = 0 if kind == 0 else len(data)  # old files may leave the length out
    return struct.pack(">8I", 0x59A66A95, w, h, depth, length, kind, 1 if cmap else 0, len(cmap)) + cmap + data


def write_ras(out):
    for depth in (1, 8, 24, 32):
        for kind, kname in RAS_TYPES:
            for colour_map in ((False, True) if depth <= 8 else (False,)):
                out.put("ras", "%d-%s%s.ras" % (depth, kname, "-map" if colour_map else ""),
                        ras_file(depth, kind, colour_map))


def mbi(n):
    """WBMP's multi-byte integer: 7 bits a byte, high groups first, the top bit set on all but the last."""
    groups = [n & 0x7F]
    while n > 0x7F:
        n >>= 7
        groups.append(n & 0x7F | 0x80)
    return bytes(reversed(groups))


def write_wbmp(out):
    for w, h in ((1, 1), (5, 3), (8, 2), (13, 4), (130, 2), (3, 129)):
        rows = b"".join(pack_row([(x * 2 + y) % 5 < 3 for x in range(w)], 1) for y in range(h))
        out.put("wbmp", "%dx%d.wbmp" % (w, h), mbi(0) + b"\0" + mbi(w) + mbi(h) + rows)


# --- Radiance HDR --------------------------------------------------------------------------------
# Resolution lines: the first axis counts scanlines, the second is along them.
HDR_ORIENTATIONS = ["-Y %(h)d +X %(w)d", "-Y %(h)d -X %(w)d", "+Y %(h)d -X %(w)d", "+Y %(h)d +X %(w)d",
                    "+X %(w)d -Y %(h)d", "+X %(w)d +Y %(h)d", "-X %(w)d +Y %(h)d", "-X %(w)d -Y %(h)d"]


def rgbe(r, g, b):
    top = max(r, g, b)
    if top < 1e-32:
        return b"\0\0\0\0"
    mantissa, exponent = math.frexp(top)
    scale = mantissa * 256 / top
    return bytes([int(r * scale), int(g * scale), int(b * scale), exponent + 128])


def hdr_rle(line):
    """New-style scanline: 2 2 and the length, then each component in runs (128 + n, value) and
    literals (n, values)."""
    out = bytearray([2, 2, len(line) >> 8, len(line) & 0xFF])
    for c in range(4):
        for run, items in packets(bytes(p[c] for p in line), 127, 3):
            out += bytes([128 + len(items), items[0]]) if run else bytes([len(items)]) + items
    return bytes(out)


def hdr_file(signature, orientation, rle, w=10, h=9, header=b"FORMAT=32-bit_rle_rgbe\n", old_runs=False):
    res = orientation % {"w": w, "h": h}
    lines, length = (h, w) if res[1] == "Y" else (w, h)
    head = signature + header + b"\n" + res.encode() + b"\n"
    body = b""
    for i in range(lines):
        line = [rgbe(level(j, i) / 40.0, level(j, i, 1) / 90.0, (j + 1) * (i + 1) / 7.0) for j in range(length)]
        if old_runs:  # 1 1 1 n repeats the pixel before n times
            line[3:6] = [line[2], b"\1\1\1\2"]
            body += b"".join(line)
        elif rle:
            body += hdr_rle(line)
        else:
            body += b"".join(line)
    return head + body


def write_hdr(out):
    for signature in (b"#?RADIANCE\n", b"#?RGBE\n"):
        sname = signature[2:-1].decode().lower()
        for n, orientation in enumerate(HDR_ORIENTATIONS):
            oname = orientation.replace(" %(h)d", "").replace(" %(w)d", "").replace(" ", "")
            for rle in (False, True):
                out.put("hdr", "%s-%s-%s.hdr" % (sname, oname, "rle" if rle else "flat"),
                        hdr_file(signature, orientation, rle))
    sig, first = b"#?RADIANCE\n", HDR_ORIENTATIONS[0]
    out.put("hdr", "xyze.hdr", hdr_file(sig, first, True, header=b"FORMAT=32-bit_rle_xyze\n"))
    out.put("hdr", "header-lines.hdr", hdr_file(sig, first, True, header=(
        b"# made for fuzzing\nSOFTWARE=seed\nEXPOSURE=2.5\nEXPOSURE=0.5\nGAMMA=2.2\nPIXASPECT=0.5\n"
        b"PRIMARIES=0.640 0.330 0.290 0.600 0.150 0.060 0.333 0.333\nCOLORCORR=1.1 1.0 0.9\n"
        b"VIEW= -vtv -vp 0 0 0 -vd 0 1 0\nFORMAT=32-bit_rle_rgbe\n")))
    out.put("hdr", "no-format-line.hdr", hdr_file(sig, first, False, header=b""))
    out.put("hdr", "old-runs.hdr", hdr_file(sig, first, False, old_runs=True))
    out.put("hdr", "narrow-flat.hdr", hdr_file(sig, first, False, w=5, h=3))
    out.put("hdr", "wide-rle.hdr", hdr_file(sig, first, True, w=300, h=2))


WRITERS = [("bmp", write_bmp), ("psd", write_psd), ("tga", write_tga), ("gif", write_gif), ("ico", write_ico),
           ("pcx", write_pcx), ("pnm", write_pnm), ("pfm", write_pfm), ("sgi", write_sgi), ("dds", write_dds),
           ("xbm", write_xbm), ("xpm", write_xpm), ("ras", write_ras), ("wbmp", write_wbmp), ("hdr", write_hdr)]


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: header_variants.py FOLDER")
    out = Output(sys.argv[1])
    for _, write in WRITERS:
        write(out)
    for folder, _ in WRITERS:
        print("header variants: %-4s %d" % (folder, out.counts.get(folder, 0)))


if __name__ == "__main__":
    main()
