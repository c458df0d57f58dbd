#!/usr/bin/env python3
"""Draws the display's pictures, so the game ships no outside pictures:

  ikony/amunicja/<weapon>.png   the fifteen ammunition icons (one per weapon with an icon,
                                indexed as the weapon table's icon column): plain shapes on a
                                coloured tile
  ikony/krawedzKrwi.png         the blood flash of the display: white, clear in the middle and
                                thickening toward the edges (the display tints it red)
  szescianyDoTabeli/<item>.png  the inventory thumbnails: each piece's template under
                                "szesciany/" rendered from its boxes, textures included, seen
                                from the front, a little from the right and above

Run tools/make_templates.py first: the thumbnails are drawn from the templates it writes.

    python3 tools/make_icons.py [--content content]
"""
import argparse
import json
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


def png(pixels, width=SIZE, height=SIZE):
    """An RGBA picture from rows that each start with a filter byte of 0."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b""))


# ---------------------------------------------------------------- thumbnails

THUMB = 64
SAMPLES = 3  # per side of a pixel, for smooth edges
VIEW = (0.55, 0.65, -1.0)  # from the piece towards the eye
LIGHT = (0.35, 0.9, -0.55)


def unit(v):
    n = math.sqrt(sum(c * c for c in v))
    return tuple(c / n for c in v)


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def colour_of(text):
    text = text.lstrip("#")
    rgba = [int(text[i:i + 2], 16) for i in range(0, len(text), 2)]
    return rgba + [255] * (4 - len(rgba))


def read_png(path):
    """The 8-bit RGB or RGBA pictures this project writes (no interlacing)."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat, width, height, channels = 8, b"", 0, 0, 4
    while pos < len(data):
        n = struct.unpack(">I", data[pos:pos + 4])[0]
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            width, height, _, ctype = struct.unpack(">IIBB", body[:10])
            channels = 4 if ctype == 6 else 3
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw, stride, rows, prev = zlib.decompress(idat), width * channels, [], bytearray(width * channels)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, cur = line[0], bytearray(line[1:])
        for i in range(stride):
            a = cur[i - channels] if i >= channels else 0
            b, c = prev[i], prev[i - channels] if i >= channels else 0
            if kind == 1:
                cur[i] = (cur[i] + a) & 255
            elif kind == 2:
                cur[i] = (cur[i] + b) & 255
            elif kind == 3:
                cur[i] = (cur[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                cur[i] = (cur[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(cur[x * channels:x * channels + 3]) for x in range(width)])
        prev = cur
    return rows


def boxes_of(template, resources, offset=(0.0, 0.0, 0.0), textures=None):
    """The renderer boxes of a template tree: (lo, hi, rgba, texture rows or None)."""
    textures = {} if textures is None else textures
    pos = template.get("position", [0, 0, 0])
    here = tuple(o + p for o, p in zip(offset, pos))
    out = []
    for c in template.get("components", []):
        if c.get("type") != "Renderer":
            continue
        size, centre = c.get("size", [1, 1, 1]), c.get("center", [0, 0, 0])
        mid = tuple(h + m for h, m in zip(here, centre))
        lo = tuple(m - s / 2 for m, s in zip(mid, size))
        hi = tuple(m + s / 2 for m, s in zip(mid, size))
        tex = c.get("texture")
        if tex and tex not in textures:
            textures[tex] = read_png(os.path.join(resources, tex))
        out.append((lo, hi, colour_of(c.get("colour", "#ffffff")), textures.get(tex)))
    for child in template.get("children", []):
        out += boxes_of(child, resources, here, textures)
    return out


def hits(boxes, origin, direction):
    """Every box the ray enters, nearest first: (distance, box, axis of the face)."""
    found = []
    for b in boxes:
        lo, hi = b[0], b[1]
        near, far, axis = -1e30, 1e30, 0
        for k in range(3):
            d = direction[k]
            if abs(d) < 1e-9:
                if not lo[k] <= origin[k] <= hi[k]:
                    break
                continue
            t0, t1 = (lo[k] - origin[k]) / d, (hi[k] - origin[k]) / d
            if t0 > t1:
                t0, t1 = t1, t0
            if t0 > near:
                near, axis = t0, k
            far = min(far, t1)
        else:
            if near <= far and far > 0:
                found.append((near, b, axis))
    found.sort(key=lambda h: h[0])
    return found


def shade(hit, origin, direction):
    t, (lo, hi, rgba, tex), axis = hit
    normal = [0.0, 0.0, 0.0]
    normal[axis] = -1.0 if direction[axis] > 0 else 1.0
    point = tuple(o + d * t for o, d in zip(origin, direction))
    r, g, b, a = rgba
    if tex:
        # The face's own corner of the picture, as the game's renderer maps it.
        u_axis, v_axis = [(2, 1), (0, 2), (0, 1)][axis]
        u = (point[u_axis] - lo[u_axis]) / max(hi[u_axis] - lo[u_axis], 1e-6)
        v = 1 - (point[v_axis] - lo[v_axis]) / max(hi[v_axis] - lo[v_axis], 1e-6)
        if axis == 1:
            v = 1 - v
        row = tex[min(len(tex) - 1, int(v * len(tex)))]
        tr, tg, tb = row[min(len(row) - 1, int(u * len(row)))]
        r, g, b = r * tr // 255, g * tg // 255, b * tb // 255
    light = 0.5 + 0.2 * normal[1] + 0.55 * max(0.0, dot(normal, unit(LIGHT)))
    return [min(255, c * light) for c in (r, g, b)], a / 255


def thumbnail(boxes):
    view = unit(VIEW)
    right = unit(cross((0, 1, 0), view))
    up = cross(view, right)
    corners = [(x, y, z) for lo, hi, _, _ in boxes
               for x in (lo[0], hi[0]) for y in (lo[1], hi[1]) for z in (lo[2], hi[2])]
    us, vs = [dot(c, right) for c in corners], [dot(c, up) for c in corners]
    cu, cv = (min(us) + max(us)) / 2, (min(vs) + max(vs)) / 2
    half = max(max(us) - min(us), max(vs) - min(vs)) / 2 * 1.12
    direction = tuple(-c for c in view)
    rows = []
    for py in range(THUMB):
        row = bytearray([0])
        for px in range(THUMB):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    u = cu + ((px + (sx + 0.5) / SAMPLES) / THUMB * 2 - 1) * half
                    v = cv + (1 - (py + (sy + 0.5) / SAMPLES) / THUMB * 2) * half
                    origin = tuple(right[k] * u + up[k] * v + view[k] * 100 for k in range(3))
                    colour, cover = [0.0, 0.0, 0.0], 0.0
                    for h in hits(boxes, origin, direction)[:4]:
                        c, a = shade(h, origin, direction)
                        w = (1 - cover) * a
                        colour = [colour[k] + c[k] * w for k in range(3)]
                        cover += w
                        if cover > 0.99:
                            break
                    for k in range(3):
                        acc[k] += colour[k]
                    acc[3] += cover
            n = SAMPLES * SAMPLES
            cover = acc[3] / n
            rgb = [int(acc[k] / max(acc[3], 1e-6)) if cover > 0 else 0 for k in range(3)]
            row += bytes((*rgb, int(cover * 255)))
        rows.append(bytes(row))
    return b"".join(rows)


def thumbnails(content):
    resources = os.path.join(content, "resources")
    folder = os.path.join(resources, "szescianyDoTabeli")
    names = sorted(f[:-5] for f in os.listdir(folder) if f.endswith(".json"))
    for name in names:
        with open(os.path.join(resources, "szesciany", name + ".json"), encoding="utf-8") as f:
            template = json.load(f)
        with open(os.path.join(folder, name + ".png"), "wb") as f:
            f.write(png(thumbnail(boxes_of(template, resources)), THUMB, THUMB))
    return len(names)


def blood_edges(width=128, height=72):
    """White rows whose alpha is 0 in the middle and grows toward the edges and corners, so a
    hit reddens the rim of the screen and leaves the aim point clear."""
    rows = []
    for y in range(height):
        row = bytearray([0])
        for x in range(width):
            u = (2 * x + 1) / width - 1
            v = (2 * y + 1) / height - 1
            d = math.sqrt(u * u + v * v)
            a = min(max((d - 0.5) / 0.5, 0.0), 1.0)
            row += bytes((255, 255, 255, round(255 * a * a * (3 - 2 * a))))
        rows.append(bytes(row))
    return b"".join(rows)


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
    with open(os.path.join(args.content, "resources", "ikony", "krawedzKrwi.png"), "wb") as f:
        f.write(png(blood_edges(), 128, 72))
    print(f"wrote {thumbnails(args.content)} thumbnails to "
          f"{os.path.normpath(os.path.join(args.content, 'resources', 'szescianyDoTabeli'))}")


if __name__ == "__main__":
    main()
