#!/usr/bin/python3
"""Reads an image file with Pillow and compares its pixels with raw bytes.

usage: read_back.py FILE RAW BANDS DEPTH
RAW holds the pixels, rows top to bottom, bands interleaved, 16-bit samples
little-endian. Exit 0 when Pillow gives the same samples, 1 when it gives
others or cannot read the file. 16-bit images must be grayscale: Pillow has
no mode for 16-bit colour.
"""
import struct
import sys

from PIL import Image


def main():
    path, raw_path, bands, depth = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    with open(raw_path, "rb") as f:
        raw = f.read()
    image = Image.open(path)
    image.load()
    if depth == 16:
        if bands != 1 or image.mode not in ("I", "I;16", "I;16B"):
            print(f"{path}: Pillow mode {image.mode}", file=sys.stderr)
            return 1
        values = list(image.getdata())
        got = struct.pack(f"<{len(values)}H", *values)
    else:
        got = image.tobytes()
    if got != raw:
        same = sum(1 for a, b in zip(got, raw) if a == b)
        print(f"{path}: mode {image.mode}, {len(got)} bytes against {len(raw)}, "
              f"{same} equal", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
