#!/usr/bin/env python3
"""Draws the sample's UI atlas (content/UIAtlas/Common/Common.png and its .atlas.json) in code.

Panels and buttons are white so that an image's colour tints them; icons carry their own colours.
Run it again after changing a shape: python3 samples/demo/art/make_atlas.py
"""
import json
import math
import os
import struct
import zlib

W, H = 256, 128
px = [[(0, 0, 0, 0) for _ in range(W)] for _ in range(H)]  # row 0 is the top of the picture
sprites = []


def put(x, y, c):
    if 0 <= x < W and 0 <= y < H:
        r, g, b, a = c
        if a >= 255 or px[y][x][3] == 0:
            px[y][x] = c
        else:  # blend over what is there
            br, bg, bb, ba = px[y][x]
            t = a / 255.0
            px[y][x] = (int(r * t + br * (1 - t)), int(g * t + bg * (1 - t)), int(b * t + bb * (1 - t)),
                        max(a, ba))


def coverage(inside, x, y, n=4):
    hits = 0
    for i in range(n):
        for j in range(n):
            if inside(x + (i + 0.5) / n, y + (j + 0.5) / n):
                hits += 1
    return hits / (n * n)


def shape(x0, y0, w, h, inside, colour):
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            c = coverage(inside, x, y)
            if c > 0:
                put(x, y, colour[:3] + (int(colour[3] * c),))


def rounded(x0, y0, w, h, r):
    def inside(x, y):
        cx = min(max(x, x0 + r), x0 + w - r)
        cy = min(max(y, y0 + r), y0 + h - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and x0 <= x <= x0 + w and y0 <= y <= y0 + h
    return inside


def sprite(name, x, y, w, h, border=None):
    entry = {"name": name, "rect": [x, y, w, h]}
    if border:
        entry["border"] = border
    sprites.append(entry)


# The older sprites keep their places: a logo square and a small slice.
shape(0, 0, 16, 16, rounded(0, 0, 16, 16, 4), (255, 200, 60, 255))
shape(3, 3, 10, 10, rounded(3, 3, 10, 10, 3), (40, 90, 200, 255))
sprite("logo", 0, 0, 16, 16)
sprite("corner", 8, 8, 8, 8, [3, 3, 3, 3])

# A panel: white body with a soft rim (tinted by the image's colour).
shape(16, 0, 48, 48, rounded(16, 0, 48, 48, 14), (255, 255, 255, 255))
shape(16, 0, 48, 48, rounded(19, 3, 42, 42, 11), (225, 232, 245, 255))
sprite("panel", 16, 0, 48, 48, [16, 16, 16, 16])

# A list row: flat white with a light top edge.
shape(64, 0, 48, 48, rounded(64, 0, 48, 48, 10), (255, 255, 255, 255))
shape(64, 0, 48, 48, rounded(66, 4, 44, 42, 8), (236, 240, 248, 255))
sprite("row", 64, 0, 48, 48, [12, 12, 12, 12])

# A button: white pill with a darker lower lip.
shape(112, 0, 48, 48, rounded(112, 0, 48, 48, 18), (200, 205, 215, 255))
shape(112, 0, 48, 44, rounded(112, 0, 48, 44, 18), (255, 255, 255, 255))
sprite("button", 112, 0, 48, 48, [20, 20, 20, 20])

# A toggle's box and its check mark.
shape(160, 0, 32, 32, rounded(160, 0, 32, 32, 8), (255, 255, 255, 255))
shape(160, 0, 32, 32, rounded(163, 3, 26, 26, 6), (40, 52, 80, 255))
sprite("box", 160, 0, 32, 32, [10, 10, 10, 10])


def seg(ax, ay, bx, by, width):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= (width / 2) ** 2
    return inside


shape(192, 0, 32, 32, seg(198, 17, 205, 24, 5), (120, 230, 140, 255))
shape(192, 0, 32, 32, seg(205, 24, 218, 8, 5), (120, 230, 140, 255))
sprite("check", 192, 0, 32, 32)

# Item icons, 64 x 64 each, on the second row of the texture.
Y = 64
# Sword: a steel blade, a gold guard and a brown grip.
shape(0, Y, 64, 64, seg(18, Y + 46, 48, Y + 12, 9), (205, 215, 230, 255))
shape(0, Y, 64, 64, seg(20, Y + 44, 46, Y + 14, 3), (245, 248, 255, 255))
shape(0, Y, 64, 64, seg(12, Y + 36, 28, Y + 54, 6), (230, 180, 60, 255))
shape(0, Y, 64, 64, seg(10, Y + 56, 18, Y + 47, 6), (120, 75, 40, 255))
sprite("sword", 0, Y, 64, 64)


# Shield: a rounded kite in steel blue with a gold boss.
def kite(cx, top, w, h):
    def inside(x, y):
        if y < top or y > top + h:
            return False
        t = (y - top) / h
        half = w / 2 if t < 0.45 else w / 2 * math.sqrt(max(0.0, 1 - ((t - 0.45) / 0.55) ** 2))
        return abs(x - cx) <= half
    return inside


shape(64, Y, 64, 64, kite(96, Y + 6, 46, 54), (70, 100, 170, 255))
shape(64, Y, 64, 64, kite(96, Y + 10, 36, 46), (110, 145, 215, 255))
shape(64, Y, 64, 64, lambda x, y: (x - 96) ** 2 + (y - Y - 30) ** 2 <= 49, (240, 200, 80, 255))
sprite("shield", 64, Y, 64, 64)


# Herb: two green leaves on a stem.
def leaf(cx, cy, rx, ry, angle):
    ca, sa = math.cos(angle), math.sin(angle)

    def inside(x, y):
        u = (x - cx) * ca + (y - cy) * sa
        v = -(x - cx) * sa + (y - cy) * ca
        return (u / rx) ** 2 + (v / ry) ** 2 <= 1
    return inside


shape(128, Y, 64, 64, seg(160, Y + 58, 160, Y + 26, 4), (70, 130, 60, 255))
shape(128, Y, 64, 64, leaf(148, Y + 26, 16, 8, -0.7), (90, 190, 90, 255))
shape(128, Y, 64, 64, leaf(172, Y + 22, 16, 8, 0.7), (110, 210, 100, 255))
shape(128, Y, 64, 64, leaf(160, Y + 12, 7, 12, 0.0), (140, 225, 120, 255))
sprite("herb", 128, Y, 64, 64)

# Gem: the pickup's picture on the HUD.
shape(192, Y, 64, 64, lambda x, y: abs(x - 224) / 26 + abs(y - Y - 32) / 30 <= 1, (250, 210, 60, 255))
shape(192, Y, 64, 64, lambda x, y: abs(x - 220) / 12 + abs(y - Y - 26) / 14 <= 1, (255, 245, 190, 255))
sprite("gem", 192, Y, 64, 64)


def write_png(path):
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in px)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "..", "content", "UIAtlas", "Common")
write_png(os.path.join(out, "Common.png"))
with open(os.path.join(out, "Common.atlas.json"), "w") as f:
    f.write('{\n  "texture": "Common.png",\n  "sprites": [\n')
    f.write(",\n".join("    " + json.dumps(s) for s in sprites))
    f.write("\n  ]\n}\n")
