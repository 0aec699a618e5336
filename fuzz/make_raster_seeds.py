#!/usr/bin/env python3
"""Writes the seed files of the TIFF, PNG, GIF and TGA fuzz targets: one small file per layout the
readers handle. TIFF files come from Pillow where it writes the layout and from a small writer below
where it does not; PNG, GIF and TGA files are written byte by byte so that every chunk, block and
flag is the one wanted.

    make_raster_seeds.py [SEEDS_FOLDER]      (default: the seeds folder beside this script)
"""
import os
import struct
import sys
import zlib

from PIL import Image

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds")


def folder(name):
    path = os.path.join(root, name)
    os.makedirs(path, exist_ok=True)
    return path


def save(kind, name, data):
    with open(os.path.join(folder(kind), name), "wb") as f:
        f.write(data)


# ---------------------------------------------------------------- TIFF

def tiff(name, width, height, bits, samples, photometric, rows, colormap=None, planar=1, tile=None, deflate=False):
    """A little-endian TIFF, uncompressed or Deflate (32946). `rows` are the packed rows, in one strip;
    with separate planes, one strip per plane; with `tile` (width, height), the tiles."""
    strips = rows if (tile or planar == 2) else [b"".join(rows)]
    if deflate:
        strips = [zlib.compress(s) for s in strips]
    offsets, body = [], b""
    for s in strips:
        offsets.append(8 + len(body))
        body += s
    if len(body) % 2:
        body += b"\0"
    entries = [(256, 3, [width]), (257, 3, [height]), (258, 3, [bits] * samples), (259, 3, [32946 if deflate else 1]),
               (262, 3, [photometric]), (277, 3, [samples]), (284, 3, [planar])]
    if colormap:
        entries.append((320, 3, colormap))
    if tile:
        entries += [(322, 3, [tile[0]]), (323, 3, [tile[1]]), (324, 4, offsets), (325, 4, [len(s) for s in strips])]
    else:
        entries += [(273, 4, offsets), (278, 3, [height]), (279, 4, [len(s) for s in strips])]
    entries.sort()
    ifd_offset = 8 + len(body)
    overflow_start = ifd_offset + 2 + 12 * len(entries) + 4
    ifd, overflow = struct.pack("<H", len(entries)), b""
    for code, kind, values in entries:
        packed = b"".join(struct.pack("<H" if kind == 3 else "<I", v) for v in values)
        if len(packed) <= 4:
            ifd += struct.pack("<HHI", code, kind, len(values)) + packed.ljust(4, b"\0")
        else:
            ifd += struct.pack("<HHII", code, kind, len(values), overflow_start + len(overflow))
            overflow += packed
    ifd += struct.pack("<I", 0)
    save("tiff", name, b"II*\0" + struct.pack("<I", ifd_offset) + body + ifd + overflow)


def pack(values, bits):
    out, acc, n = bytearray(), 0, 0
    for v in values:
        acc = acc << bits | v
        n += bits
        while n >= 8:
            n -= 8
            out.append(acc >> n & 255)
    if n:
        out.append(acc << (8 - n) & 255)
    return bytes(out)


def picture(mode, width, height, fn):
    im = Image.new(mode, (width, height))
    im.putdata([fn(x, y) for y in range(height) for x in range(width)])
    return im


rgb = picture("RGB", 7, 5, lambda x, y: (x * 36, y * 60, 200 - x * y * 5))
rgb.save(os.path.join(folder("tiff"), "rgb8_lzw.tif"), compression="tiff_lzw")
rgb.save(os.path.join(folder("tiff"), "rgb8_adobe_deflate.tif"), compression="tiff_adobe_deflate")
picture("L", 9, 4, lambda x, y: x * 28 + y).save(os.path.join(folder("tiff"), "grey8_packbits.tif"),
                                                  compression="packbits")
picture("1", 11, 3, lambda x, y: 255 * ((x + y) % 2)).save(os.path.join(folder("tiff"), "bilevel.tif"))
pal = picture("P", 5, 4, lambda x, y: (x + 5 * y) % 8)
pal.putpalette([c for i in range(8) for c in (i * 30, 255 - i * 30, 128)])
pal.save(os.path.join(folder("tiff"), "palette8.tif"))
picture("RGBA", 4, 3, lambda x, y: (x * 60, y * 90, 30, 255 - x * 40)).save(os.path.join(folder("tiff"), "rgba8.tif"))
picture("CMYK", 4, 2, lambda x, y: (x * 60, y * 120, 20, 40)).save(os.path.join(folder("tiff"), "cmyk8.tif"))
picture("LA", 5, 2, lambda x, y: (x * 50, 255 - y * 100)).save(os.path.join(folder("tiff"), "grey_alpha8.tif"))

tiff("grey4_miniswhite.tif", 5, 2, 4, 1, 0, [pack([0, 3, 7, 11, 15], 4), pack([15, 14, 1, 0, 8], 4)])
tiff("grey16.tif", 3, 2, 16, 1, 1, [struct.pack("<3H", 0, 0x8000, 0xFFFF), struct.pack("<3H", 0x1234, 0xABCD, 0x00FF)])
tiff("rgb16.tif", 2, 2, 16, 3, 2, [struct.pack("<6H", 0xFF00, 0x8000, 0x0100, 0, 0x7FFF, 0xFFFF),
                                   struct.pack("<6H", 0x1200, 0x3400, 0x5600, 0xAB00, 0xCD00, 0xEF00)])
tiff("palette4_8bit_map.tif", 3, 2, 4, 1, 3, [pack([0, 1, 15], 4), pack([2, 3, 4], 4)],
     colormap=[i * 16 for i in range(16)] + [255 - i * 16 for i in range(16)] + [100] * 16)
tiff("palette1_16bit_map.tif", 9, 2, 1, 1, 3, [pack([1, 0, 1, 0, 1, 1, 0, 0, 1], 1), pack([0] * 9, 1)],
     colormap=[0x1000, 0xF000, 0x2000, 0xE000, 0x3000, 0xD000])
tiff("rgb8_deflate.tif", 3, 2, 8, 3, 2, [bytes([255, 0, 0, 0, 255, 0, 0, 0, 255]), bytes(range(40, 49))],
     deflate=True)
tiff("grey2.tif", 4, 1, 2, 1, 1, [pack([0, 1, 2, 3], 2)])
tiff("rgb_planar.tif", 2, 2, 8, 3, 2, [bytes([10, 20, 30, 40]), bytes([50, 60, 70, 80]), bytes([90, 100, 110, 120])],
     planar=2)
tiff("grey8_tiled.tif", 16, 16, 8, 1, 1, [bytes(range(256))], tile=(16, 16))


# ---------------------------------------------------------------- PNG

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def png(name, width, height, depth, colour, pixels, chunks=(), interlace=False):
    """`pixels[y][x]` is a tuple of samples; rows are packed and given filter 0."""

    def row(samples):
        flat = [v for p in samples for v in p]
        if depth == 16:
            return b"\0" + b"".join(struct.pack(">H", v) for v in flat)
        return b"\0" + pack(flat, depth)

    if interlace:
        raw = b""
        for x0, y0, dx, dy in ADAM7:
            for y in range(y0, height, dy):
                cols = [pixels[y][x] for x in range(x0, width, dx)]
                if cols:
                    raw += row(cols)
    else:
        raw = b"".join(row(pixels[y]) for y in range(height))
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 1 if interlace else 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
    for kind, body in chunks:
        data += chunk(kind, body)
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    save("png", name, data)


def plte(colours):
    return (b"PLTE", b"".join(bytes(c) for c in colours))


grid = lambda w, h, fn: [[fn(x, y) for x in range(w)] for y in range(h)]
png("palette1.png", 10, 2, 1, 3, grid(10, 2, lambda x, y: ((x + y) % 2,)), [plte([(0, 0, 0), (250, 240, 10)])])
png("palette2_trns.png", 5, 3, 2, 3, grid(5, 3, lambda x, y: ((x + y) % 4,)),
    [plte([(255, 0, 0), (0, 255, 0), (0, 0, 255), (9, 9, 9)]), (b"tRNS", bytes([0, 128]))])
png("palette4.png", 6, 2, 4, 3, grid(6, 2, lambda x, y: (x * 3 + y,)), [plte([(i * 16, 0, 255 - i * 16) for i in range(16)])])
png("palette8_short.png", 4, 4, 8, 3, grid(4, 4, lambda x, y: ((x * 4 + y) % 5,)),
    [plte([(i * 50, i * 40, i * 30) for i in range(5)])])
png("grey1.png", 9, 1, 1, 0, grid(9, 1, lambda x, y: (x % 2,)))
png("grey2.png", 4, 2, 2, 0, grid(4, 2, lambda x, y: ((x + y) % 4,)))
png("grey4.png", 5, 2, 4, 0, grid(5, 2, lambda x, y: (x * 3 + y,)))
png("grey8_trns.png", 4, 2, 8, 0, grid(4, 2, lambda x, y: (x * 60 + y,)), [(b"tRNS", struct.pack(">H", 60))])
png("grey16.png", 3, 2, 16, 0, grid(3, 2, lambda x, y: (x * 0x7000 + y * 0x00FF,)))
png("grey_alpha8.png", 3, 2, 8, 4, grid(3, 2, lambda x, y: (x * 100, 255 - y * 200)))
png("rgb8.png", 5, 3, 8, 2, grid(5, 3, lambda x, y: (x * 50, y * 100, 77)))
png("rgb8_trns.png", 3, 2, 8, 2, grid(3, 2, lambda x, y: (x * 100, 0, 0)), [(b"tRNS", struct.pack(">3H", 100, 0, 0))])
png("rgb16.png", 2, 2, 16, 2, grid(2, 2, lambda x, y: (0xFF00 - x * 0x1234, 0x8000 + y, 0x00FF)))
png("rgba8.png", 3, 3, 8, 6, grid(3, 3, lambda x, y: (200, x * 100, y * 100, x * 120)))
png("rgba16.png", 2, 1, 16, 6, grid(2, 1, lambda x, y: (0xFFFF, 0x8080, 0x0101, x * 0xFFFF)))
png("rgb8_adam7.png", 11, 9, 8, 2, grid(11, 9, lambda x, y: (x * 20, y * 25, (x ^ y) * 10)), interlace=True)
png("palette4_adam7.png", 9, 3, 4, 3, grid(9, 3, lambda x, y: ((x + y) % 16,)),
    [plte([(i * 16, i * 8, i * 4) for i in range(16)])], interlace=True)
png("rgb8_gamma.png", 2, 1, 8, 2, [[(128, 64, 255), (0, 200, 10)]], [(b"gAMA", struct.pack(">I", 100000))])


# ---------------------------------------------------------------- GIF

def lzw(indices, min_code_size):
    """A plain GIF LZW encoder: clear code first, a new clear when the dictionary is full."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    codes = []

    def emit(code, width):
        codes.append((code, width))

    width = min_code_size + 1
    table = {}
    next_code = end + 1
    emit(clear, width)
    prefix = None
    for v in indices:
        if prefix is None:
            prefix = (v,)
            continue
        candidate = prefix + (v,)
        if candidate in table or len(candidate) == 1:
            prefix = candidate
            continue
        emit(table[prefix] if len(prefix) > 1 else prefix[0], width)
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear, width)
            table, next_code, width = {}, end + 1, min_code_size + 1
        prefix = (v,)
    if prefix is not None:
        emit(table[prefix] if len(prefix) > 1 else prefix[0], width)
    emit(end, width)
    acc = n = 0
    out = bytearray()
    for code, w in codes:
        acc |= code << n
        n += w
        while n >= 8:
            out.append(acc & 255)
            acc >>= 8
            n -= 8
    if n:
        out.append(acc & 255)
    return bytes(out)


def sub_blocks(data):
    out = b""
    for i in range(0, len(data), 255):
        piece = data[i:i + 255]
        out += bytes([len(piece)]) + piece
    return out + b"\0"


def table_bits(n):
    return max(1, (n - 1).bit_length()) - 1


def gif_image(width, height, indices, local=None, interlace=False, min_code_size=None):
    flags = (0x40 if interlace else 0)
    data = b""
    if local:
        flags |= 0x80 | table_bits(len(local))
        data = b"".join(bytes(c) for c in local)
    if interlace:
        rows = [indices[y * width:(y + 1) * width] for y in range(height)]
        order = list(range(0, height, 8)) + list(range(4, height, 8)) + list(range(2, height, 4)) + list(range(1, height, 2))
        indices = [v for y in order for v in rows[y]]
    size = min_code_size or max(2, max(indices).bit_length())
    return (b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, flags) + data + bytes([size]) +
            sub_blocks(lzw(indices, size)))


def gif(name, width, height, blocks, global_table=None):
    flags = 0
    table = b""
    if global_table:
        flags = 0x80 | 0x70 | table_bits(len(global_table))
        table = b"".join(bytes(c) for c in global_table)
    save("gif", name, b"GIF89a" + struct.pack("<HHBBB", width, height, flags, 0, 0) + table + b"".join(blocks) + b";")


def control(transparent_index=None):
    flags = 1 if transparent_index is not None else 0
    return b"\x21\xf9\x04" + struct.pack("<BHB", flags, 10, transparent_index or 0) + b"\0"


four = [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255)]
ramp = [(i, 255 - i, i // 2) for i in range(0, 256, 8)]
gif("global4.gif", 6, 4, [gif_image(6, 4, [(x + y) % 4 for y in range(4) for x in range(6)])], four)
gif("global2.gif", 10, 2, [gif_image(10, 2, [x % 2 for x in range(20)])], four[:2])
gif("local32.gif", 8, 3, [gif_image(8, 3, [(x * 3 + y) % 32 for y in range(3) for x in range(8)], local=ramp)], four[:2])
gif("transparent.gif", 4, 4, [control(2), gif_image(4, 4, [(x + y) % 4 for y in range(4) for x in range(4)])], four)
gif("interlaced.gif", 3, 11, [gif_image(3, 11, [y % 4 for y in range(11) for x in range(3)], interlace=True)], four)
gif("no_table.gif", 5, 2, [gif_image(5, 2, [x * 60 + y for y in range(2) for x in range(5)])])
gif("comment.gif", 2, 2, [b"\x21\xfe" + sub_blocks(b"left and right"), gif_image(2, 2, [0, 1, 2, 3])], four)
gif("two_frames.gif", 4, 2, [b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", control(),
                             gif_image(4, 2, [0, 1, 2, 3, 3, 2, 1, 0]), control(1),
                             gif_image(4, 2, [1, 1, 2, 2, 3, 3, 0, 0], local=four[::-1])], four)
gif("long_runs.gif", 64, 64, [gif_image(64, 64, [(x // 16 + y // 16) % 4 for y in range(64) for x in range(64)])], four)
gif("index_past_table.gif", 4, 1, [gif_image(4, 1, [0, 1, 6, 7], min_code_size=3)], four[:2])


# ---------------------------------------------------------------- TGA

def tga(name, kind, width, height, depth, body, descriptor=0, ident=b""):
    header = struct.pack("<BBB5sHHHHBB", len(ident), 0, kind, b"\0" * 5, 0, 0, width, height, depth, descriptor)
    save("tga", name, header + ident + body)


def bgr(pixels, depth):
    return b"".join(bytes((b, g, r)) + (b"\xff" if depth == 32 else b"") for r, g, b in pixels)


# Rows bottom-up unless the descriptor says top-down.
px = [(x * 60, y * 120, 33) for y in range(2) for x in range(4)]
tga("rgb24.tga", 2, 4, 2, 24, bgr(px, 24))
tga("rgb32_topdown.tga", 2, 4, 2, 32, bgr(px, 32), descriptor=0x28)
tga("rgb24_id.tga", 2, 1, 1, 24, bgr([(1, 2, 3)], 24), ident=b"orvelle")
# Run-length: a run of 5 crossing the row end, raw 2, a run of 1.
rle = bytes([0x84]) + bgr([(200, 0, 0)], 24) + bytes([0x01]) + bgr([(0, 200, 0), (0, 0, 200)], 24) + bytes([0x80]) + \
    bgr([(9, 9, 9)], 24)
tga("rle24.tga", 10, 4, 2, 24, rle)
# Packets that end with their rows, as some readers require.
tga("rle24_rows.tga", 10, 3, 2, 24, bytes([0x82]) + bgr([(7, 8, 9)], 24) + bytes([0x01]) + bgr([(1, 1, 1), (2, 2, 2)], 24) +
    bytes([0x80]) + bgr([(4, 5, 6)], 24))
tga("rle32_topdown.tga", 10, 3, 3, 32, bytes([0x88]) + bgr([(50, 60, 70)], 32), descriptor=0x20)
