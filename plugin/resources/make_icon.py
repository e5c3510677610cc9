#!/usr/bin/env python3
"""Builds the link icon (.ico, one 32 x 32 image in 16 colours with its mask)
from the text picture in LinkIcon.txt.

Usage: make_icon.py PICTURE.txt OUTPUT.ico

The picture: lines starting with '#' are comments; a line "X = transparent"
or "X = N ..." makes the character X a transparent pixel or palette entry N;
every other non-empty line is a row of pixels, one character each, from the
top.
"""
import os
import struct
import sys

SIZE = 32

# The standard Windows 16-colour palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]

TRANSPARENT = None


def fail(path, line_number, message):
    sys.exit(f"{path}:{line_number}: {message}")


def read_picture(path):
    legend = {}
    rows = []
    with open(path, encoding="ascii") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            if len(line) > 2 and line[1:].lstrip().startswith("="):
                meaning = line[1:].lstrip()[1:].split()
                if not meaning:
                    fail(path, number, "legend entry without a colour")
                if meaning[0] == "transparent":
                    legend[line[0]] = TRANSPARENT
                else:
                    try:
                        index = int(meaning[0])
                    except ValueError:
                        fail(path, number, f"'{meaning[0]}' is not a palette index")
                    if not 0 <= index < len(PALETTE):
                        fail(path, number, f"palette index {index} is not 0-15")
                    legend[line[0]] = index
                continue
            if len(line) != SIZE:
                fail(path, number, f"a row has {len(line)} pixels, not {SIZE}")
            for ch in line:
                if ch not in legend:
                    fail(path, number, f"'{ch}' is not in the legend")
            rows.append([legend[ch] for ch in line])
    if len(rows) != SIZE:
        sys.exit(f"{path}: the picture has {len(rows)} rows, not {SIZE}")
    return rows


def icon_image(rows):
    """BITMAPINFOHEADER, palette, 4-bit colour rows and 1-bit mask rows, both
    from the bottom up as bitmaps are stored."""
    xor_stride = SIZE * 4 // 8
    and_stride = SIZE // 8
    header = struct.pack(
        "<IiiHHIIiiII",
        40,                                       # header size
        SIZE,                                     # width
        SIZE * 2,                                 # height: colour rows and mask rows
        1,                                        # planes
        4,                                        # bits per pixel
        0,                                        # no compression
        (xor_stride + and_stride) * SIZE,         # image size
        0, 0,                                     # resolution, unused
        0,                                        # colours used: all 16
        0)                                        # colours important: all
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    colours = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        for x in range(0, SIZE, 2):
            high = row[x] or 0
            low = row[x + 1] or 0
            colours.append(high << 4 | low)
        bits = 0
        for x, pixel in enumerate(row):
            if pixel is TRANSPARENT:
                bits |= 1 << (SIZE - 1 - x)
        mask += bits.to_bytes(and_stride, "big")
    return header + palette + bytes(colours) + bytes(mask)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_icon.py PICTURE.txt OUTPUT.ico")
    image = icon_image(read_picture(sys.argv[1]))
    directory = struct.pack("<HHH", 0, 1, 1)      # reserved, type icon, one image
    entry = struct.pack(
        "<BBBBHHII",
        SIZE, SIZE,                               # width, height
        16,                                       # colours
        0,                                        # reserved
        1,                                        # planes
        4,                                        # bits per pixel
        len(image),                               # bytes of the image
        len(directory) + 16)                      # offset of the image
    data = directory + entry + image
    # Written whole or not at all, so that a failed run leaves no half icon.
    temporary = sys.argv[2] + ".tmp"
    with open(temporary, "wb") as f:
        f.write(data)
    os.replace(temporary, sys.argv[2])


if __name__ == "__main__":
    main()
