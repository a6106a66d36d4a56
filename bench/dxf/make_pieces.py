#!/usr/bin/env python3
"""Writes the drawing of the joining benchmark: 10,000 closed outlines of 100,000 pieces.

Each outline is a pentagon with rounded corners given as five LINEs and five ARCs, the way
CAD programs export outlines. The pieces of all outlines are shuffled and every other line
is drawn backwards, so joining has to find each neighbour by its end point. The same file
comes out on every run.

Usage: make_pieces.py OUTPUT.dxf
"""
import math
import random
import sys

LOOPS = 10000
CORNERS = 5


def main():
    out_path = sys.argv[1]
    rng = random.Random(20261213)  # fixed start so every run writes the same drawing
    pieces = []
    for _ in range(LOOPS):
        cx, cy = rng.uniform(0, 3000), rng.uniform(0, 3000)
        size = rng.uniform(3, 12)
        rounding = rng.uniform(0.5, 2)
        turn = rng.uniform(0, 2 * math.pi)
        corners = [(cx + size * math.cos(turn + 2 * math.pi * k / CORNERS),
                    cy + size * math.sin(turn + 2 * math.pi * k / CORNERS)) for k in range(CORNERS)]
        # Outward normals of the edges of the counter-clockwise pentagon.
        normals = []
        for k in range(CORNERS):
            (x1, y1), (x2, y2) = corners[k], corners[(k + 1) % CORNERS]
            length = math.hypot(x2 - x1, y2 - y1)
            normals.append(((y2 - y1) / length, -(x2 - x1) / length))
        for k in range(CORNERS):
            (x1, y1), (x2, y2) = corners[k], corners[(k + 1) % CORNERS]
            nx, ny = normals[k]
            start = (x1 + rounding * nx, y1 + rounding * ny)
            end = (x2 + rounding * nx, y2 + rounding * ny)
            pieces.append(("LINE", start, end) if rng.random() < 0.5 else ("LINE", end, start))
            px, py = normals[k - 1]
            pieces.append(("ARC", corners[k], rounding, math.degrees(math.atan2(py, px)) % 360,
                           math.degrees(math.atan2(ny, nx)) % 360))
    rng.shuffle(pieces)

    out = []
    pair = lambda code, value: out.append("%3d\n%s\n" % (code, value))
    num = lambda v: "%.6f" % v
    for code, value in ((0, "SECTION"), (2, "HEADER"), (9, "$ACADVER"), (1, "AC1015"), (9, "$INSUNITS"), (70, 4),
                        (0, "ENDSEC"), (0, "SECTION"), (2, "ENTITIES")):
        pair(code, value)
    handle = 0x100
    for piece in pieces:
        pair(0, piece[0])
        pair(5, "%X" % handle)
        handle += 1
        pair(100, "AcDbEntity")
        pair(8, "0")
        if piece[0] == "LINE":
            (x1, y1), (x2, y2) = piece[1], piece[2]
            pair(100, "AcDbLine")
            for code, v in ((10, x1), (20, y1), (30, 0), (11, x2), (21, y2), (31, 0)):
                pair(code, num(v))
        else:
            (x, y), radius, start, end = piece[1], piece[2], piece[3], piece[4]
            pair(100, "AcDbCircle")
            for code, v in ((10, x), (20, y), (30, 0), (40, radius)):
                pair(code, num(v))
            pair(100, "AcDbArc")
            pair(50, num(start))
            pair(51, num(end))
    pair(0, "ENDSEC")
    pair(0, "EOF")
    with open(out_path, "w", newline="\n") as f:
        f.write("".join(out))


if __name__ == "__main__":
    main()
