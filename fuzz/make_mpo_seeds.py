#!/usr/bin/env python3
"""Writes the seed files of the MPO fuzz target: small multi-picture files of the kinds the reader
tells apart, made from two of the JPEG seeds (run fuzz/make_jpeg_seeds.sh first)."""
import os
import struct
import sys

here = os.path.dirname(os.path.abspath(__file__))
out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "seeds", "mpo")
os.makedirs(out, exist_ok=True)
left = open(os.path.join(here, "seeds", "jpeg", "baseline.jpg"), "rb").read()
right = open(os.path.join(here, "seeds", "jpeg", "h2v1.jpg"), "rb").read()
third = open(os.path.join(here, "seeds", "jpeg", "full_chroma.jpg"), "rb").read()  # over 1000 bytes

BYTE, ASCII, SHORT, LONG, RATIONAL, UNDEFINED, SRATIONAL = 1, 2, 3, 4, 5, 7, 10
SIZES = {BYTE: 1, ASCII: 1, SHORT: 2, LONG: 4, RATIONAL: 8, UNDEFINED: 1, SRATIONAL: 8}


def ifd(e, at, entries, next_ifd=0):
    """One IFD at offset `at` with its values after it; each entry is (tag, type, count, value bytes)
    or (tag, type, count, function of the value's offset giving its bytes)."""
    table = struct.pack(e + "H", len(entries))
    data_at = at + 2 + 12 * len(entries) + 4
    data = b""
    for tag, kind, count, value in sorted(entries, key=lambda x: x[0]):
        if callable(value):
            value = value(data_at + len(data))
        if len(value) <= 4:
            table += struct.pack(e + "HHI", tag, kind, count) + value.ljust(4, b"\0")
        else:
            table += struct.pack(e + "HHII", tag, kind, count, data_at + len(data))
            data += value + b"\0" * (len(value) & 1)
    return table + struct.pack(e + "I", next_ifd) + data


def segment(marker, payload):
    return b"\xff" + bytes([marker]) + struct.pack(">H", len(payload) + 2) + payload


def exif(order, model=b"Seed", orientation=1, maker_note=None):
    """An EXIF segment: IFD0 (model, orientation, Exif IFD pointer) and an Exif IFD with the maker note
    built by `maker_note(offset)`, offsets from the TIFF header."""
    e = "<" if order == b"II" else ">"
    ifd0_entries = [(0x0110, ASCII, len(model) + 1, model + b"\0"),
                    (0x0112, SHORT, 1, struct.pack(e + "H", orientation))]
    if maker_note:
        ifd0_entries.append((0x8769, LONG, 1, b"\0\0\0\0"))
    ifd0 = ifd(e, 8, ifd0_entries)
    tiff = order + struct.pack(e + "HI", 42, 8) + ifd0
    if maker_note:
        exif_at = len(tiff)
        note_at = exif_at + 2 + 12 + 4
        note = maker_note(note_at)
        tiff += ifd(e, exif_at, [(0x927C, UNDEFINED, len(note), note)])
        # The Exif IFD pointer is the last entry of IFD0 (tags in order).
        pointer = 8 + 2 + 12 * (len(ifd0_entries) - 1) + 8
        tiff = tiff[:pointer] + struct.pack(e + "I", exif_at) + tiff[pointer + 4:]
    return segment(0xE1, b"Exif\0\0" + tiff)


def nintendo_note(parallax):
    def build(at):
        block = b"3DS1" + b"\0" * 0x24 + struct.pack("<f", parallax) + b"\0" * 4
        return ifd(">", at, [(0x1101, UNDEFINED, len(block), block)])
    return build


def fuji_note(x, y):
    def build(at):
        body = ifd("<", 12, [(0xB211, SRATIONAL, 1, struct.pack("<ii", *x)), (0xB212, SRATIONAL, 1, struct.pack("<ii", *y))])
        return b"FUJIFILM" + struct.pack("<I", 12) + body
    return build


def mpf(order, entries=None, individual=1):
    """An MPF segment: with `entries` (attribute, size, offset) the index and the first image's
    attributes, else the attributes only."""
    e = "<" if order == b"II" else ">"
    attributes = [(0xB101, LONG, 1, struct.pack(e + "I", individual)), (0xB204, LONG, 1, struct.pack(e + "I", 1)),
                  (0xB205, SRATIONAL, 1, struct.pack(e + "ii", 0, 1)), (0xB206, RATIONAL, 1, struct.pack(e + "II", 77, 1000))]
    version = (0xB000, UNDEFINED, 4, b"0100")
    if entries is None:
        body = ifd(e, 8, [version] + attributes)
    else:
        table = b"".join(struct.pack(e + "IIIHH", a, s, o, 0, 0) for a, s, o in entries)
        index = [version, (0xB001, LONG, 1, struct.pack(e + "I", len(entries))), (0xB002, UNDEFINED, len(table), table)]
        first = ifd(e, 8, index, 1)
        body = ifd(e, 8, index, 8 + len(first)) + ifd(e, 8 + len(first), attributes)
    return segment(0xE2, b"MPF\0" + order + struct.pack(e + "HI", 42, 8) + body)


def frame(jpeg, app1, app2=b""):
    return jpeg[:2] + app1 + app2 + jpeg[2:]


def mpo(order, first_exif, second_exif, types=(0x20020002, 0x00020002), stale=False, pad=20, second_mpf=True):
    second = frame(right, second_exif, mpf(order, individual=2) if second_mpf else b"")
    probe = mpf(order, [(types[0], 0, 0), (types[1], 0, 0)])
    header_at = 2 + len(first_exif) + 8
    start = len(frame(left, first_exif, probe)) + pad
    entries = [(types[0], start, 0), (types[1], len(second), start - header_at + (7 if stale else 0))]
    first = frame(left, first_exif, mpf(order, entries))
    return first + b"\0" * pad + second


def write(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


write("stereo_ii.mpo", mpo(b"II", exif(b"II"), exif(b"II")))
write("stereo_mm.mpo", mpo(b"MM", exif(b"MM"), exif(b"MM"), pad=1))
write("nintendo.mpo", mpo(b"MM", exif(b"MM", b"Nintendo 3DS", maker_note=nintendo_note(-44.8)),
                          exif(b"MM", b"Nintendo 3DS", maker_note=nintendo_note(-44.8))))
write("nintendo_nan.mpo", mpo(b"MM", exif(b"MM", b"Nintendo 3DS", maker_note=nintendo_note(float("nan"))), exif(b"MM")))
write("fuji.mpo", mpo(b"II", exif(b"II", b"FinePix REAL3D W1"),
                      exif(b"II", b"FinePix REAL3D W1", maker_note=fuji_note((-3125, 1000), (0, 2736)))))
write("fuji_zero_denominator.mpo", mpo(b"II", exif(b"II"), exif(b"II", maker_note=fuji_note((5, 0), (0, 0)))))
write("portrait.mpo", mpo(b"II", exif(b"II", orientation=6), exif(b"II", orientation=1)))
write("stale_offset.mpo", mpo(b"II", exif(b"II"), exif(b"II"), stale=True))
write("stale_offset_no_mpf.mpo", mpo(b"II", exif(b"II"), exif(b"II"), stale=True, second_mpf=False))
write("gain_map.jpg", mpo(b"MM", exif(b"MM"), exif(b"MM"), types=(0x00030000, 0x00000000), second_mpf=False))
write("three_images.mpo", mpo(b"II", exif(b"II"), exif(b"II")) + b"\0" * 3 + third + b"tail")
write("concatenated.jpg", left + right)
