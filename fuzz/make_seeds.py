#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_descriptor into corpus/descriptor/, in the
byte format that DescriptorFuzz.cpp reads. Run it again after changing that
format; the other corpora are plain files written by hand."""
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

os.makedirs(OUT, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
