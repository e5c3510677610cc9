#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_descriptor into corpus/descriptor/, in the
byte format that DescriptorFuzz.cpp reads, and the EXIF blocks of
corpus/tiff_exif/ whose directories end at the block's end. Run it again after
changing that format; the other corpora are plain files written by hand."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "descriptor")

KEYS = {"Wdth": 0, "Hght": 1, "Rslt": 2, "kqS%": 3, "kqS#": 4, "kqCP": 5, "kqFI": 6}
UNITS = {"#Pxl": 0, "#Prc": 1, "#Rlt": 2, "#Rsl": 3}
SPECIAL = {"nan": 2, "inf": 3, "-inf": 4, "1e308": 5, "1e-300": 7, "2^32-1": 9}


def number(value):
    # 255 selects a raw double; a name selects one of the special values.
    if isinstance(value, str):
        return bytes([SPECIAL[value]])
    return bytes([255]) + struct.pack(">d", value)


def entry(key, kind, value, unit=None):
    out = bytes([KEYS[key]])
    if kind == "integer":
        return out + bytes([0]) + struct.pack(">i", value)
    if kind == "float":
        return out + bytes([1]) + number(value)
    if kind == "unitFloat":
        return out + bytes([2, UNITS[unit]]) + number(value)
    if kind == "boolean":
        return out + bytes([3, 1 if value else 0])
    raise ValueError(kind)


def seed(play, width, height, resolution, *entries):
    head = bytes([play]) + struct.pack(">II", width - 1, height - 1) + struct.pack(">d", resolution)
    return head + b"".join(entries)


SEEDS = {
    "percent-per-step": seed(2, 1000, 500, 72.0,
                             entry("Wdth", "unitFloat", 2000.0, "#Pxl"),
                             entry("Rslt", "unitFloat", 72.0, "#Rsl"),
                             entry("kqS%", "integer", 10),
                             entry("kqCP", "boolean", True)),
    "step-count-fit": seed(0, 1600, 1200, 300.0,
                           entry("Wdth", "unitFloat", 50.0, "#Prc"),
                           entry("Hght", "unitFloat", 40.0, "#Prc"),
                           entry("Rslt", "unitFloat", 150.0, "#Rsl"),
                           entry("kqS#", "integer", 3),
                           entry("kqFI", "boolean", True)),
    "dialog": seed(1, 600, 450, 150.0, entry("kqS%", "integer", 25)),
    "nan-width": seed(2, 1000, 500, 72.0,
                      entry("Wdth", "unitFloat", "nan", "#Pxl"),
                      entry("kqS%", "integer", 10)),
    "all-ones-steps": seed(2, 1000, 500, 72.0,
                           entry("Wdth", "unitFloat", 1500.0, "#Pxl"),
                           entry("Rslt", "float", 72.0),
                           entry("kqS#", "integer", -1)),
    "tiny-resolution": seed(2, 1000, 500, 72.0,
                            entry("Wdth", "unitFloat", 2000.0, "#Pxl"),
                            entry("Rslt", "unitFloat", "1e-300", "#Rsl"),
                            entry("kqS%", "integer", 25)),
    "wrong-types": seed(2, 1000, 500, 72.0,
                        entry("Wdth", "integer", 2000),
                        entry("Hght", "boolean", True),
                        entry("kqS%", "float", 25.0),
                        entry("kqFI", "integer", 1)),
}


# EXIF blocks. Writers often put a directory last in the block, and some
# leave out its next-directory offset there: the editors must take a
# directory that ends at the block's end, with or without those four bytes.
def ifd(order, entries, next_offset=0):
    out = struct.pack(order + "H", len(entries))
    for tag, kind, count, field in entries:
        out += struct.pack(order + "HHI", tag, kind, count) + field
    return out if next_offset is None else out + struct.pack(order + "I", next_offset)


def short(order, value):
    return struct.pack(order + "HH", value, 0)


def long(order, value):
    return struct.pack(order + "I", value)


def exif_block(order, layout, next_at_end=True):
    """An EXIF block: the first directory (orientation, resolution, EXIF and
    GPS pointers), an EXIF directory (pixel size) and a GPS directory, laid
    out in `layout` order; the last one ends the block, with its next
    offset when `next_at_end`."""
    tiff_order = b"II" if order == "<" else b"MM"
    header = tiff_order + struct.pack(order + "HI", 42, 0)
    parts = {}
    at = 8
    sizes = {"first": 2 + 5 * 12 + 4, "xres": 8, "exif": 2 + 2 * 12 + 4,
             "gpsvalues": 24, "gps": 2 + 2 * 12 + 4}
    offsets = {}
    for name in layout:
        offsets[name] = at
        at += sizes[name]
    last = layout[-1]

    def tail(name):
        return None if (name == last and not next_at_end) else 0

    parts["first"] = ifd(order, [
        (0x0112, 3, 1, short(order, 6)),
        (0x011A, 5, 1, long(order, offsets["xres"])),
        (0x0128, 3, 1, short(order, 2)),
        (0x8769, 4, 1, long(order, offsets["exif"])),
        (0x8825, 4, 1, long(order, offsets["gps"])),
    ], tail("first"))
    parts["xres"] = struct.pack(order + "II", 72, 1)
    parts["exif"] = ifd(order, [
        (0xA002, 4, 1, long(order, 640)),
        (0xA003, 3, 1, short(order, 480)),
    ], tail("exif"))
    parts["gpsvalues"] = struct.pack(order + "6I", 52, 1, 31, 1, 0, 1)
    parts["gps"] = ifd(order, [
        (0x0000, 1, 4, bytes([2, 2, 0, 0])),
        (0x0002, 5, 3, long(order, offsets["gpsvalues"])),
    ], tail("gps"))
    header = tiff_order + struct.pack(order + "HI", 42, offsets["first"])
    return b"Exif\0\0" + header + b"".join(parts[name] for name in layout)


EXIF_SEEDS = {
    "gps-directory-last": exif_block("<", ["first", "xres", "exif", "gpsvalues", "gps"]),
    "gps-directory-last-mm": exif_block(">", ["first", "xres", "exif", "gpsvalues", "gps"]),
    "first-directory-last": exif_block("<", ["xres", "exif", "gpsvalues", "gps", "first"]),
    "exif-directory-last-no-next": exif_block(
        "<", ["first", "xres", "gpsvalues", "gps", "exif"], next_at_end=False),
}

for folder, seeds in ((OUT, SEEDS), (os.path.join(HERE, "corpus", "tiff_exif"), EXIF_SEEDS)):
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
