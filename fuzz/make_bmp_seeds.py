#!/usr/bin/env python3
"""Writes the seed files of the BMP fuzz target: one small file per variant the reader handles."""
import os
import struct
import sys

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "seeds", "bmp")
os.makedirs(out, exist_ok=True)


def bmp(name, width, height, bits, pixels, palette=(), header=40, compression=0, masks=(), used=0, magic=b"BM"):
    if header == 12:
        info = struct.pack("<IHHHH", 12, width, height & 0xFFFF, 1, bits)
        table = b"".join(struct.pack("<BBB", c & 255, c >> 8 & 255, c >> 16) for c in palette)
    else:
        info = struct.pack("<IiiHHIIiiII", header, width, height, 1, bits, compression, len(pixels), 2835, 2835,
                           used, 0)
        info += b"\0" * (header - 40)
        table = b"".join(struct.pack("<BBBB", c & 255, c >> 8 & 255, c >> 16, 0) for c in palette)
    extra = b"".join(struct.pack("<I", m) for m in masks)
    offset = 14 + len(info) + len(extra) + len(table)
    data = magic + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + extra + table + pixels
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def rows(width, height, bytes_per_pixel, fn):
    stride = (width * bytes_per_pixel + 3) // 4 * 4
    data = b""
    for y in range(height):
        row = b"".join(fn(x, y) for x in range(width))
        data += row + b"\0" * (stride - len(row))
    return data


grey = [i * 0x010101 for i in range(256)]
bmp("rgb24.bmp", 5, 3, 24, rows(5, 3, 3, lambda x, y: bytes((x * 50, y * 80, 128))))
bmp("rgb24_topdown.bmp", 3, -4, 24, rows(3, 4, 3, lambda x, y: bytes((x * 80, y * 60, 10))))
bmp("pal8.bmp", 6, 2, 8, rows(6, 2, 1, lambda x, y: bytes((x * 40 + y,))), grey)
bmp("pal8_short_table.bmp", 3, 3, 8, rows(3, 3, 1, lambda x, y: bytes(((x + y) % 4,))), grey[:4], used=4)
bmp("pal4.bmp", 7, 2, 4, b"\x01\x23\x45\x60" + b"\xfe\xdc\xba\x90", [i * 0x111111 for i in range(16)])
bmp("pal1.bmp", 10, 2, 1, b"\xaa\x40\0\0\x55\x80\0\0", [0x000000, 0xffffff])
bmp("core12.bmp", 4, 2, 1, b"\x90\0\0\0\x60\0\0\0", [0x102030, 0xa0b0c0], header=12)
bmp("v5.bmp", 2, 2, 24, rows(2, 2, 3, lambda x, y: bytes((1, 2, 3))), header=124)
bmp("rgb555.bmp", 3, 2, 16, rows(3, 2, 2, lambda x, y: struct.pack("<H", 0x7c00 >> (5 * x))))
bmp("rgb565.bmp", 3, 2, 16, rows(3, 2, 2, lambda x, y: struct.pack("<H", (0xf800, 0x07e0, 0x001f)[x])),
    compression=3, masks=(0xf800, 0x07e0, 0x001f))
bmp("bgrx32.bmp", 2, 2, 32, rows(2, 2, 4, lambda x, y: bytes((x * 200, y * 200, 99, 0))))
bmp("rle8.bmp", 5, 3, 8, bytes((3, 1, 0, 0, 0, 3, 2, 1, 2, 0, 0, 2, 1, 1, 2, 0, 0, 1)), grey[:4], compression=1,
    used=4)
bmp("rle4.bmp", 6, 2, 4, bytes((4, 0x12, 0, 0, 0, 3, 0x56, 0x70, 0, 1)), [i * 0x111111 for i in range(16)],
    compression=2)
bmp("mb_magic.bmp", 1, 1, 24, b"\x10\x20\x30\0", magic=b"MB")
