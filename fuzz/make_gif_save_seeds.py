#!/usr/bin/env python3
"""Writes the seed files of the GIF writer's fuzz target: each names the choices of one image (depth,
interlace, transparency, two frames), its size, the recorded transparent index and colour, and some
of its colour table and pixels (fuzz_gif_save.cpp fills the rest).

    make_gif_save_seeds.py [SEEDS_FOLDER]      (default: the seeds folder beside this script)
"""
import os
import sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds")
out = os.path.join(root, "gif_save")
os.makedirs(out, exist_ok=True)

DEPTH = {1: 0, 4: 1, 8: 2}
INTERLACE, RECORDED, WRITTEN, TWO_FRAMES, OTHER_SIZE = 4, 8, 16, 32, 64


def seed(name, bits, width, height, flags=0, index=255, colour=(0, 0, 0), table=b"", pixels=b""):
    head = bytes([DEPTH[bits] | flags, width - 1, height - 1, index, *colour])
    with open(os.path.join(out, name), "wb") as f:
        f.write(head + table + pixels)


grey2 = bytes([0, 0, 0, 255, 255, 255])
seed("one_pixel_1bit", 1, 1, 1, table=grey2, pixels=b"\1")
seed("pattern_1bit", 1, 4, 1, table=grey2, pixels=bytes([1, 0, 1, 0]))
seed("nibbles_4bit", 4, 7, 3, table=bytes(range(48)), pixels=bytes(range(21)))
seed("one_colour_8bit", 8, 256, 16, table=bytes(768), pixels=bytes(256 * 16))
# Short inputs: the generated pixels are noise, enough for codes of 12 bits and clears.
seed("noise_8bit", 8, 256, 64)
seed("noise_1bit_interlaced", 1, 256, 64, INTERLACE)
seed("interlaced_9_rows", 4, 5, 9, INTERLACE, table=bytes(range(48)), pixels=bytes(range(45)))
seed("transparent_index", 4, 6, 4, RECORDED | WRITTEN, index=3, table=bytes(range(48)))
seed("transparent_colour", 4, 6, 4, RECORDED | WRITTEN, index=255, colour=(6, 7, 8), table=bytes(range(48)))
seed("recorded_not_written", 8, 9, 2, RECORDED, index=7)
seed("transparent_colour_missing", 8, 9, 2, RECORDED | WRITTEN, index=255, colour=(1, 2, 3), table=bytes(768))
seed("two_frames", 8, 40, 30, TWO_FRAMES, index=10)
seed("two_frames_1bit", 1, 17, 3, TWO_FRAMES, table=grey2)
seed("two_frames_other_size", 4, 8, 8, TWO_FRAMES | OTHER_SIZE)
