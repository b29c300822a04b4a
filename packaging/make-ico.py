#!/usr/bin/env python3
"""Packs the theme icons the window program draws (hicolor/NxN/apps/veltrane.png,
made by veltrane-icon-export in a Linux build) into packaging/veltrane.ico, the
icon of the Windows programs. An .ico may hold PNG images as they are.

    packaging/make-ico.py build/packaging/hicolor packaging/veltrane.ico
"""
import struct
import sys

SIZES = (16, 24, 32, 48, 64, 128, 256)


def main(hicolor, out):
    images = []
    for size in SIZES:
        with open(f"{hicolor}/{size}x{size}/apps/veltrane.png", "rb") as f:
            images.append((size, f.read()))
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, data = b"", b""
    for size, png in images:
        side = size if size < 256 else 0   # 0 stands for 256
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(png), offset + len(data))
        data += png
    with open(out, "wb") as f:
        f.write(header + entries + data)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
