#!/usr/bin/env python3
"""Writes the seed files of fuzz_jps: JPEG heads with JPS headers of several layouts, and one whose
descriptor is cut short. Run from the fuzz folder."""
import struct


def segment(marker, payload):
    return bytes([0xFF, marker]) + struct.pack('>H', len(payload) + 2) + payload


def jps(separation, flags, layout, kind, comment=b''):
    return segment(0xE3, b'_JPSJPS_' + struct.pack('>H', 4) + bytes([separation, flags, layout, kind]) +
                   struct.pack('>H', len(comment)) + comment)


SOI, EOI = b'\xff\xd8', b'\xff\xd9'
JFIF = segment(0xE0, b'JFIF\0\x01\x01\0\0\x01\0\x01\0\0')
seeds = {
    'side_by_side_left_first.jps': SOI + jps(0, 4, 2, 1) + EOI,
    'over_under_half_height.jps': SOI + JFIF + jps(12, 1, 3, 1, b'a comment') + EOI,
    'mono_right_eye.jps': SOI + jps(0, 0, 2, 0) + EOI,
    'short_descriptor.jps': SOI + segment(0xE3, b'_JPSJPS_\x00\x02\x00\x04') + EOI,
}
for name, data in seeds.items():
    with open('seeds/jps/' + name, 'wb') as f:
        f.write(data)
