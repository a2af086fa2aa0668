#!/usr/bin/env python3
"""Renders an SVG picture at the icon sizes with rsvg-convert and packs the
PNG pictures into one Windows icon file (.ico), which windres takes.

    make-icon.py <rsvg-convert> <picture.svg> <out.ico> [<colour from>=<colour to>]

The optional pair replaces one colour of the picture first, so that one logo
gives the icons of several product kinds."""
import os
import struct
import subprocess
import sys
import tempfile

SIZES = (16, 24, 32, 48, 256)


def main():
    converter, source, target = sys.argv[1:4]
    with open(source, encoding="utf-8") as picture:
        svg = picture.read()
    if len(sys.argv) > 4:
        old, new = sys.argv[4].split("=", 1)
        svg = svg.replace(old, new)
    images = []
    with tempfile.TemporaryDirectory() as work:
        recoloured = os.path.join(work, "picture.svg")
        with open(recoloured, "w", encoding="utf-8") as picture:
            picture.write(svg)
        for size in SIZES:
            png = os.path.join(work, "%d.png" % size)
            subprocess.run([converter, "-w", str(size), "-h", str(size), "-o", png, recoloured], check=True)
            with open(png, "rb") as rendered:
                images.append((size, rendered.read()))
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries = b""
    for size, data in images:
        # 256 is written as 0 in the one-byte width and height.
        side = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(target, "wb") as icon:
        icon.write(header + entries + b"".join(data for _, data in images))


if __name__ == "__main__":
    main()
