#!/usr/bin/env python3
"""Paints the four lens-flare pictures (32 x 32, RGBA) that textures.txt packs
with their alpha as the mask: a hot core, a warm ring, a small soft spot and a
wide faint halo. Run from this folder: python3 flares.py"""
import math
import struct
import zlib

SIZE = 32


def png(path, rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def paint(path, colour, alpha_of):
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            r = math.hypot(x + 0.5 - SIZE / 2, y + 0.5 - SIZE / 2) / (SIZE / 2)
            a = max(0.0, min(1.0, alpha_of(r)))
            row += [colour[0], colour[1], colour[2], int(a * 255 + 0.5)]
        rows.append(row)
    png(path, rows)


paint("flare0.png", (255, 250, 225), lambda r: max(0.0, 1 - r) ** 1.5)
paint("flare1.png", (255, 190, 110), lambda r: 0.7 * math.exp(-((r - 0.75) / 0.12) ** 2))
paint("flare2.png", (170, 255, 190), lambda r: 0.6 * (1 - r) if r < 1 else 0)
paint("flare3.png", (150, 190, 255), lambda r: 0.45 * math.exp(-((r - 0.85) / 0.08) ** 2) + 0.12 * (1 - r))
