#!/usr/bin/env python3
"""Writes the DXF drawing that the DXF read benchmark loads (about 7.5 MB).

10,000 closed LWPOLYLINEs (every fourth with bulges), 5,000 circles, 500 closed splines and
200 ellipses in an R2000-style ENTITIES section, with the handles, layers and subclass markers
a CAD program writes. The same file comes out on every run.

Usage: make_drawing.py OUTPUT.dxf
"""
import math
import random
import sys

POLYLINES = 10000
CIRCLES = 5000
SPLINES = 500
ELLIPSES = 200


def main():
    out_path = sys.argv[1]
    rng = random.Random(20240611)  # fixed start so every run writes the same drawing
    out = []
    pair = lambda code, value: out.append("%3d\n%s\n" % (code, value))
    handle = [0x100]

    def entity(kind, subclass):
        pair(0, kind)
        pair(5, "%X" % handle[0])
        handle[0] += 1
        pair(330, "1F")
        pair(100, "AcDbEntity")
        pair(8, "Kontur" if rng.random() < 0.5 else "0")
        pair(100, subclass)

    def num(v):
        return "%.6f" % v

    for code, value in ((0, "SECTION"), (2, "HEADER"), (9, "$ACADVER"), (1, "AC1015"), (0, "ENDSEC"),
                        (0, "SECTION"), (2, "ENTITIES")):
        pair(code, value)

    for i in range(POLYLINES):
        cx, cy = rng.uniform(0, 2000), rng.uniform(0, 2000)
        count = rng.randint(6, 28)
        radius = rng.uniform(5, 50)
        bulged = i % 4 == 0
        entity("LWPOLYLINE", "AcDbPolyline")
        pair(90, count)
        pair(70, 1)
        pair(43, "0.0")
        for k in range(count):
            a = 2 * math.pi * k / count
            r = radius * rng.uniform(0.8, 1.0)
            pair(10, num(cx + r * math.cos(a)))
            pair(20, num(cy + r * math.sin(a)))
            if bulged and k % 2 == 0:
                pair(42, num(rng.uniform(-0.6, 0.6)))

    for _ in range(CIRCLES):
        entity("CIRCLE", "AcDbCircle")
        pair(10, num(rng.uniform(0, 2000)))
        pair(20, num(rng.uniform(0, 2000)))
        pair(30, "0.0")
        pair(40, num(rng.uniform(1, 30)))

    for _ in range(SPLINES):
        cx, cy = rng.uniform(0, 2000), rng.uniform(0, 2000)
        points = rng.randint(6, 30)
        degree = 3
        controls = [(cx + 20 * math.cos(2 * math.pi * k / points), cy + 20 * math.sin(2 * math.pi * k / points))
                    for k in range(points)]
        controls += controls[:degree]  # wrap around so the curve closes
        knots = list(range(len(controls) + degree + 1))
        entity("SPLINE", "AcDbSpline")
        pair(210, "0.0")
        pair(220, "0.0")
        pair(230, "1.0")
        pair(70, 11)
        pair(71, degree)
        pair(72, len(knots))
        pair(73, len(controls))
        pair(74, 0)
        for k in knots:
            pair(40, num(k))
        for x, y in controls:
            pair(10, num(x))
            pair(20, num(y))
            pair(30, "0.0")

    for _ in range(ELLIPSES):
        entity("ELLIPSE", "AcDbEllipse")
        pair(10, num(rng.uniform(0, 2000)))
        pair(20, num(rng.uniform(0, 2000)))
        pair(30, "0.0")
        a = rng.uniform(0, math.pi)
        length = rng.uniform(5, 40)
        pair(11, num(length * math.cos(a)))
        pair(21, num(length * math.sin(a)))
        pair(31, "0.0")
        pair(40, num(rng.uniform(0.2, 1.0)))
        pair(41, "0.0")
        pair(42, num(2 * math.pi))

    pair(0, "ENDSEC")
    pair(0, "EOF")
    with open(out_path, "w", newline="\n") as f:
        f.write("".join(out))


if __name__ == "__main__":
    main()
