#!/usr/bin/env python3
"""Writes the seed files of the DAS fuzz target: small DAS files of both kinds (the length chain and
the older JFIF-searched container), damaged and hostile ones, and JPEG sources for the "3Dpic"
rewrap (with and without a JFIF segment, with other segments first).

    make_das_seeds.py [SEEDS_FOLDER]      (default: the seeds folder beside this script)
"""
import io
import os
import struct
import sys

from PIL import Image

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds")
out = os.path.join(root, "das")
os.makedirs(out, exist_ok=True)


def save(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def jpeg(w, h, colour, **options):
    buffer = io.BytesIO()
    Image.new("RGB", (w, h), colour).save(buffer, "JPEG", quality=50, **options)
    return buffer.getvalue()


def bmp(w, h, colour):
    buffer = io.BytesIO()
    Image.new("RGB", (w, h), colour).save(buffer, "BMP")
    return buffer.getvalue()


def name_field(name):
    return name[:128].ljust(128, b"\0")


def header(signature=b"DAS   ", sizes=(8, 8, 8, 8), x=12, y=-3, left=b"IMG_L.JPG", right=b"IMG_R.JPG"):
    filetime = (1100000000 + 11644473600) * 10000000
    times = struct.pack("<QQQ", filetime, filetime, filetime)
    return (signature + b"\0" * 12 + struct.pack("<IIiiII", sizes[0], sizes[1], x, y, sizes[2], sizes[3])
            + name_field(left) + times + name_field(right) + times)


def chain(parts):
    return b"".join(struct.pack("<I", len(p)) + p for p in parts)


left, right = jpeg(8, 8, (200, 30, 30)), jpeg(8, 8, (30, 30, 200))
thumb = jpeg(4, 4, (90, 90, 90))
parts = [thumb, thumb, left, right]
good = header() + chain(parts)
save("chain.das", good)
save("chain_bmp_right.das", header() + chain([thumb, thumb, left, bmp(6, 5, (10, 200, 10))]))
save("sizes_differ.das", header(sizes=(8, 8, 6, 4)) + chain([thumb, thumb, left, jpeg(6, 4, (0, 0, 0))]))
save("older.ios", header(b"IOS   ") + b"".join(b"\0\0" + struct.pack("<I", len(p)) + p for p in parts))
save("truncated.das", good[:len(good) - 7])
save("header_only.das", header())
save("huge_length.das", header() + struct.pack("<I", 0xFFFFFFFF) + left)
wrap = bytearray(good)
struct.pack_into("<I", wrap, 346 + 4 + len(thumb), 0xFFFFFFF0)  # offset + length wraps in 32 bits
save("wrapping_length.das", bytes(wrap))
save("hostile_names.das", header(left=b"../../evil.jpg", right=b"/abs/evil.jpg") + chain(parts))
save("unterminated_name.das", header(left=b"n" * 128, right=b"..") + chain(parts))

# Sources for the "3Dpic" rewrap.
plain = jpeg(16, 8, (120, 60, 30))
save("source_jfif.jpg", plain)
save("source_no_jfif.jpg", b"\xff\xd8" + plain[20:])
app1 = b"\xff\xe1" + struct.pack(">H", 2 + 10) + b"Exif\0\0MM\0*"
save("source_app1_first.jpg", b"\xff\xd8" + app1 + plain[2:])
thumbnail_jfif = b"\xff\xe0" + struct.pack(">H", 16 + 6) + b"JFIF\0\x01\x02\x01\0H\0H\x02\x01" + b"\x80" * 6
save("source_jfif_thumbnail.jpg", b"\xff\xd8" + thumbnail_jfif + plain[20:])
