#!/usr/bin/env python3
"""Draws the update screen's sprite atlas (VersionCheck/VersionCheckAtlas.png and its .atlas.json):
a background gradient and one emblem per screen language, from shapes only, so that the picture
can be regenerated without image tools. Run it from this folder after changing the shapes."""
import json
import math
import struct
import zlib

W, H = 1024, 512


def png(width, height, rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


pixels = [[0, 0, 0, 0] * W for _ in range(H)]


def put(x, y, rgba):
    r, g, b, a = rgba
    if a <= 0:
        return
    row = pixels[y]
    i = x * 4
    da = row[i + 3] / 255.0
    sa = a / 255.0
    oa = sa + da * (1 - sa)
    if oa <= 0:
        return
    for k, c in enumerate((r, g, b)):
        row[i + k] = int(round((c * sa + row[i + k] * da * (1 - sa)) / oa))
    row[i + 3] = int(round(oa * 255))


def lerp(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(len(a)))


sprites = []

# Background: a soft vertical gradient, deep blue at the top to teal at the bottom, 128 x 512.
top, bottom = (18, 26, 58), (16, 92, 110)
for y in range(H):
    c = lerp(top, bottom, y / (H - 1))
    for x in range(128):
        put(x, y, c + (255,))
sprites.append({"name": "bg", "rect": [0, 0, 128, H]})

# Emblems: a ring with an inner diamond, one hue per language (zh_cn, zh_tw, en, ja, ko).
hues = [(236, 72, 72), (236, 150, 48), (64, 156, 255), (226, 84, 160), (72, 196, 140)]
size = 176
for n, hue in enumerate(hues):
    ox, oy = 128 + 8 + (n % 4) * (size + 8), 8 + (n // 4) * (size + 8)
    cx = cy = size / 2
    for y in range(size):
        for x in range(size):
            px, py = x + 0.5 - cx, y + 0.5 - cy
            d = math.hypot(px, py)
            # Coverage of the ring (radii 70..84) and the diamond (|x|+|y| < 44), anti-aliased by distance.
            ring = max(0.0, min(1.0, 84.5 - d)) * max(0.0, min(1.0, d - 69.5))
            diamond = max(0.0, min(1.0, 44.5 - (abs(px) + abs(py))))
            glow = max(0.0, 1.0 - d / 88.0) * 0.25
            if glow > 0:
                put(ox + x, oy + y, hue + (int(glow * 255),))
            if ring > 0:
                put(ox + x, oy + y, (250, 250, 252, int(ring * 255)))
            if diamond > 0:
                put(ox + x, oy + y, lerp(hue, (255, 255, 255), 0.25) + (int(diamond * 255),))
    sprites.append({"name": f"logo_{n}", "rect": [ox, oy, size, size]})

with open("VersionCheck/VersionCheckAtlas.png", "wb") as f:
    f.write(png(W, H, pixels))
with open("VersionCheck/VersionCheckAtlas.atlas.json", "w") as f:
    json.dump({"texture": "VersionCheckAtlas.png", "sprites": sprites}, f, indent=2)
    f.write("\n")
