#!/usr/bin/env python3
"""Draws the display's fifteen ammunition icons (one per weapon with an icon, indexed as the
weapon table's icon column) into content/resources/ikony/amunicja/<weapon>.png.

Plain shapes on a coloured tile, drawn here so the game ships no outside pictures.

    python3 tools/make_icons.py [--content content]
"""
import argparse
import math
import os
import struct
import zlib

SIZE = 64

# icon index, weapon name, tile colour, glyph
ICONS = [
    (0, "pistolet", (90, 90, 100), "naboje1"),
    (1, "shotgun", (150, 60, 40), "naboje2"),
    (2, "m16", (70, 110, 60), "naboje3"),
    (3, "minigun", (110, 100, 50), "tasma"),
    (4, "tesla", (40, 90, 170), "piorun"),
    (5, "topor", (120, 80, 50), "ostrze"),
    (6, "trucizna", (70, 150, 60), "butelka"),
    (7, "miotacz", (200, 90, 30), "plomien"),
    (8, "noz", (120, 120, 130), "ostrze"),
    (9, "pila", (170, 140, 40), "zebatka"),
    (10, "koktajl", (180, 60, 40), "butelka"),
    (11, "katana", (60, 60, 80), "ostrze"),
    (12, "c4", (150, 130, 90), "kostka"),
    (13, "granat", (60, 90, 50), "kolo"),
    (14, "bazooka", (90, 80, 60), "rakieta"),
]


def inside(glyph, x, y):
    """Whether the point (x, y) in 0..1 with y up is part of the glyph."""
    cx, cy = x - 0.5, y - 0.5
    if glyph.startswith("naboje"):
        n = int(glyph[-1])
        for i in range(n):
            bx = 0.5 + (i - (n - 1) / 2) * 0.2
            if abs(x - bx) < 0.06 and 0.2 < y < 0.65:
                return True
            if (x - bx) ** 2 + (y - 0.65) ** 2 < 0.06 ** 2:
                return True
        return False
    if glyph == "tasma":
        return 0.25 < y < 0.75 and (int(x * 10) % 2 == 0) and 0.15 < x < 0.85
    if glyph == "piorun":
        t = (y - 0.15) / 0.7
        if not 0 <= t <= 1:
            return False
        mid = 0.6 - 0.3 * t if t < 0.5 else 0.75 - 0.3 * t
        return abs(x - mid) < 0.08
    if glyph == "ostrze":
        return abs(cx + cy) < 0.07 and abs(cx - cy) < 0.4
    if glyph == "butelka":
        return (abs(cx) < 0.15 and -0.35 < cy < 0.1) or (abs(cx) < 0.06 and 0.1 <= cy < 0.35)
    if glyph == "plomien":
        r = 0.32 - 0.25 * max(0.0, cy + 0.1)
        return cx * cx + (cy + 0.1) ** 2 < 0.25 ** 2 or (abs(cx) < r and -0.1 < cy < 0.35)
    if glyph == "zebatka":
        a = math.atan2(cy, cx)
        r = math.hypot(cx, cy)
        return r < 0.3 + 0.06 * (math.cos(8 * a) > 0) and r > 0.1
    if glyph == "kostka":
        return abs(cx) < 0.28 and abs(cy) < 0.2
    if glyph == "kolo":
        return math.hypot(cx, cy + 0.05) < 0.25 or (abs(cx) < 0.06 and 0.15 < cy < 0.33)
    if glyph == "rakieta":
        return (abs(cx - cy) < 0.09 and abs(cx + cy) < 0.5) or math.hypot(cx - 0.25, cy - 0.25) < 0.1
    return False


def draw(colour, glyph):
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # filter: none
        for px in range(SIZE):
            x, y = (px + 0.5) / SIZE, 1 - (py + 0.5) / SIZE
            edge = min(px, py, SIZE - 1 - px, SIZE - 1 - py)
            if edge < 2:
                r, g, b = (int(c * 0.5) for c in colour)
            elif inside(glyph, x, y):
                r, g, b = 240, 236, 220
            else:
                r, g, b = colour
            row += bytes((r, g, b, 255))
        rows.append(bytes(row))
    return b"".join(rows)


def png(pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--content", default=os.path.join(here, "..", "content"))
    args = parser.parse_args()
    out = os.path.join(args.content, "resources", "ikony", "amunicja")
    os.makedirs(out, exist_ok=True)
    for _, weapon, colour, glyph in ICONS:
        with open(os.path.join(out, weapon + ".png"), "wb") as f:
            f.write(png(draw(colour, glyph)))
    print(f"wrote {len(ICONS)} icons to {os.path.normpath(out)}")


if __name__ == "__main__":
    main()
