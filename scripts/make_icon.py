#!/usr/bin/env python3
"""Draws the program's icon: a white circling arrow (a listing that comes back) on a
rounded blue square. Writes app/windows/zanoki.ico (16 to 256 pixels, PNG entries, for
zanoki.exe's resources) and app/windows/zanoki.png (256 pixels, for the window and the
tray). Run again only to change the icon; its output is kept in the checkout."""
import math
import os
import struct
import zlib

SIZES = [16, 24, 32, 48, 64, 256]
BLUE = (30, 120, 215)
WHITE = (255, 255, 255)
SAMPLES = 4  # per pixel side, for smooth edges


def inside_square(x, y):
    r = 0.2
    dx = max(abs(x - 0.5) - (0.5 - r) + 0.02, 0)
    dy = max(abs(y - 0.5) - (0.5 - r) + 0.02, 0)
    return dx * dx + dy * dy <= r * r


def inside_arrow(x, y):
    cx, cy = x - 0.5, y - 0.5
    d = math.hypot(cx, cy)
    angle = math.degrees(math.atan2(-cy, cx)) % 360
    # The ring, open between 20 and 75 degrees; the head at its end near 75 degrees.
    if 0.2 <= d <= 0.31 and not 20 <= angle <= 75:
        return True
    # The arrowhead: a triangle pointing along the ring, its base across the ring at 20.
    a = math.radians(20)
    base = (math.cos(a), -math.sin(a))
    tangent = (-math.sin(a), -math.cos(a))  # the ring's direction of travel
    p1 = (0.5 + base[0] * 0.11, 0.5 + base[1] * 0.11)
    p2 = (0.5 + base[0] * 0.40, 0.5 + base[1] * 0.40)
    tip = (0.5 + base[0] * 0.255 + tangent[0] * 0.16, 0.5 + base[1] * 0.255 + tangent[1] * 0.16)
    return in_triangle((x, y), p1, p2, tip)


def in_triangle(p, a, b, c):
    def side(p, q, r):
        return (p[0] - r[0]) * (q[1] - r[1]) - (q[0] - r[0]) * (p[1] - r[1])
    d1, d2, d3 = side(p, a, b), side(p, b, c), side(p, c, a)
    return not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0))


def pixels(size):
    rows = []
    for py in range(size):
        row = bytearray([0])  # PNG filter: none
        for px in range(size):
            square = arrow = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    if inside_square(x, y):
                        square += 1
                        arrow += inside_arrow(x, y)
            n = SAMPLES * SAMPLES
            alpha = square / n
            white = arrow / square if square else 0
            color = [round(b * (1 - white) + w * white) for b, w in zip(BLUE, WHITE)]
            row += bytes(color + [round(alpha * 255)])
        rows.append(bytes(row))
    return b"".join(rows)


def png(size):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(pixels(size), 9)) + chunk(b"IEND", b""))


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app", "windows")
    images = {size: png(size) for size in SIZES}
    with open(os.path.join(folder, "zanoki.png"), "wb") as f:
        f.write(images[256])
    entries = b""
    offset = 6 + 16 * len(SIZES)
    for size in SIZES:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32,
                               len(images[size]), offset)
        offset += len(images[size])
    with open(os.path.join(folder, "zanoki.ico"), "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, len(SIZES)) + entries +
                b"".join(images[size] for size in SIZES))


if __name__ == "__main__":
    main()
