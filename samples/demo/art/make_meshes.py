#!/usr/bin/env python3
"""Builds the arena's glTF meshes (content/Meshes/<Name>/<Name>.gltf) in code.

Each mesh is one primitive of positions and triangle indices (counter-clockwise seen from
outside), its material named after the bundle material the level gives it.
Run it again after changing a shape: python3 samples/demo/art/make_meshes.py
"""
import base64
import json
import math
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(name, material, positions, triangles):
    pos = b"".join(struct.pack("<3f", *p) for p in positions)
    idx = b"".join(struct.pack("<3H", *t) for t in triangles)
    pad = (4 - len(idx) % 4) % 4
    data = pos + idx + b"\0" * pad
    lo = [min(p[i] for p in positions) for i in range(3)]
    hi = [max(p[i] for p in positions) for i in range(3)]
    doc = {
        "asset": {"version": "2.0", "generator": "orn sample (samples/demo/art/make_meshes.py)"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"name": name, "mesh": 0}],
        "meshes": [{"name": name, "primitives": [{"attributes": {"POSITION": 0}, "indices": 1, "material": 0}]}],
        "materials": [{"name": material}],
        "buffers": [{"byteLength": len(data),
                     "uri": "data:application/octet-stream;base64," + base64.b64encode(data).decode()}],
        "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": len(pos), "target": 34962},
                        {"buffer": 0, "byteOffset": len(pos), "byteLength": len(idx), "target": 34963}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": len(positions), "type": "VEC3",
                       "min": lo, "max": hi},
                      {"bufferView": 1, "componentType": 5123, "count": len(triangles) * 3, "type": "SCALAR"}],
    }
    folder = os.path.join(HERE, "..", "content", "Meshes", name)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name + ".gltf"), "w") as f:
        json.dump(doc, f, indent=1)
        f.write("\n")
    with open(os.path.join(folder, "pack.json"), "w") as f:
        f.write("{}\n")


def box(sx, sy, sz, bevel=0.0):
    """A box centred on the origin; with a bevel its edges are cut at 45 degrees."""
    hx, hy, hz = sx / 2, sy / 2, sz / 2
    if bevel <= 0:
        p = [(x * hx, y * hy, z * hz) for x in (-1, 1) for y in (-1, 1) for z in (-1, 1)]
        # corner index = (x>0)*4 + (y>0)*2 + (z>0)
        quads = [(4, 6, 7, 5), (0, 1, 3, 2), (2, 3, 7, 6), (0, 4, 5, 1), (1, 5, 7, 3), (0, 2, 6, 4)]
        tris = []
        for a, b, c, d in quads:
            tris += [(a, b, c), (a, c, d)]
        return p, tris
    # A bevelled box is the convex hull of three boxes shrunk on two axes each.
    pts = []
    for x in (-1, 1):
        for y in (-1, 1):
            for z in (-1, 1):
                pts.append((x * hx, y * (hy - bevel), z * (hz - bevel)))
                pts.append((x * (hx - bevel), y * hy, z * (hz - bevel)))
                pts.append((x * (hx - bevel), y * (hy - bevel), z * hz))
    return hull(pts)


def hull(points):
    """Convex hull by brute force over triples (fine for a few dozen points), outward winding."""
    n = len(points)
    cx = sum(p[0] for p in points) / n
    cy = sum(p[1] for p in points) / n
    cz = sum(p[2] for p in points) / n

    def sub(a, b):
        return (a[0] - b[0], a[1] - b[1], a[2] - b[2])

    def cross(a, b):
        return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])

    def dot(a, b):
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]

    faces = []
    for i in range(n):
        for j in range(i + 1, n):
            for k in range(j + 1, n):
                nrm = cross(sub(points[j], points[i]), sub(points[k], points[i]))
                if dot(nrm, nrm) < 1e-10:
                    continue
                side = [dot(nrm, sub(points[m], points[i])) for m in range(n)]
                if all(s <= 1e-6 for s in side):
                    faces.append((i, j, k, nrm))
                elif all(s >= -1e-6 for s in side):
                    faces.append((i, k, j, tuple(-c for c in nrm)))
    # Coplanar points give several triangulations of one face; keep those not overlapping by
    # dropping triangles whose plane already has a triangle containing their centroid... simpler:
    # fan each plane's points in angular order.
    planes = {}
    for i, j, k, nrm in faces:
        length = math.sqrt(dot(nrm, nrm))
        u = tuple(round(c / length, 4) for c in nrm)
        d = round(dot(u, points[i]), 4)
        planes.setdefault((u, d), set()).update((i, j, k))
    tris = []
    for (u, d), members in planes.items():
        members = list(members)
        mx = sum(points[m][0] for m in members) / len(members)
        my = sum(points[m][1] for m in members) / len(members)
        mz = sum(points[m][2] for m in members) / len(members)
        ref = sub(points[members[0]], (mx, my, mz))
        other = cross(u, ref)

        def angle(m):
            v = sub(points[m], (mx, my, mz))
            return math.atan2(dot(v, other), dot(v, ref))
        ring = sorted(members, key=angle)
        for a in range(1, len(ring) - 1):
            tris.append((ring[0], ring[a], ring[a + 1]))
    # Keep only the points used, renumbered.
    used = sorted({i for t in tris for i in t})
    remap = {old: new for new, old in enumerate(used)}
    return [points[i] for i in used], [tuple(remap[i] for i in t) for t in tris]


def rock(radius, seed):
    """A lumpy rock: points on a squashed sphere pushed in and out, wrapped in their hull."""
    rnd = random.Random(seed)
    pts = []
    for ring in range(1, 5):
        lat = math.pi * (ring / 5 - 0.5)
        for side in range(7):
            lon = 2 * math.pi * (side + rnd.random() * 0.4) / 7
            r = radius * (0.8 + rnd.random() * 0.35)
            pts.append((r * math.cos(lat) * math.cos(lon), r * 0.75 * math.sin(lat) + radius * 0.6,
                        r * math.cos(lat) * math.sin(lon)))
    pts.append((0, radius * 1.35, 0))
    pts.append((0, -radius * 0.1, 0))
    return hull(pts)


write("Floor", "Grass", *box(30, 1, 30))
write("Wall", "Brick", *box(7, 3, 0.5))
write("Crate", "Wood", *box(1.5, 1.5, 1.5, bevel=0.15))
write("Rock", "Stone", *rock(1.2, 7))

for name, colour in (("Grass", [0.45, 0.62, 0.35, 1]), ("Wood", [0.7, 0.5, 0.25, 1]), ("Stone", [0.56, 0.56, 0.6, 1])):
    folder = os.path.join(HERE, "..", "content", "Materials", name)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name + ".material.json"), "w") as f:
        f.write('{\n  "shader": "Standard",\n  "vectors": {"_Color": %s}\n}\n' % json.dumps(colour))
    with open(os.path.join(folder, "pack.json"), "w") as f:
        f.write("{}\n")
