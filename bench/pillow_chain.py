#!/usr/bin/python3
"""Pillow's step chain: the image resized bicubically through the pixel sizes
listed in SIZES ("W H" a line), each step from the previous one, in memory.

usage: pillow_chain.py INPUT SIZES OUTPUT
prints: load <s> chain <s> save <s>
"""
import sys
import time

from PIL import Image


def main():
    source, sizes_path, output = sys.argv[1:4]
    with open(sizes_path) as f:
        sizes = [tuple(int(v) for v in line.split()) for line in f if line.strip()]

    start = time.perf_counter()
    image = Image.open(source)
    image.load()
    load = time.perf_counter() - start

    start = time.perf_counter()
    for size in sizes:
        image = image.resize(size, Image.BICUBIC)
    chain = time.perf_counter() - start

    start = time.perf_counter()
    image.save(output)
    save = time.perf_counter() - start
    print(f"load {load:.6f} chain {chain:.6f} save {save:.6f} width {image.width} height {image.height}")


if __name__ == "__main__":
    main()
