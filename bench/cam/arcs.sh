#!/usr/bin/env bash
# Curves cut as arcs on the 10,000-polyline bench drawing of bench/dxf: the time to find its
# circles and flatten them finely, to fit arcs to every offset path (on path and outside, 3 mm
# tool), the whole calculation with G-code with chords and with arcs, and the programs' sizes.
# Usage: bench/cam/arcs.sh [BUILD_FOLDER]   (default: build-bench)
set -euo pipefail
source "$(dirname "$0")/../common.sh"
bench_build mavlek_arc_fitting_bench

work="$build/bench-arcs"
mkdir -p "$work"
drawing="$work/drawing.dxf"
python3 "$root/bench/dxf/make_drawing.py" "$drawing"
"$build/mavlek_arc_fitting_bench" "$drawing" >"$work/arcs.txt"

python3 - "$work/arcs.txt" <<'PY'
import sys
f = {}
for line in open(sys.argv[1]):
    name, value, unit = line.split()
    f[name] = float(value)
print()
print("Drawing: %d contours, %d circles and arcs found and flattened finely in %.1f ms"
      % (f["contours"], f["circles_found"], f["refine_circles"]))
for name, title in (("on_path", "On path"), ("outside", "Outside, 3 mm tool")):
    print("%s:" % title)
    print("  fit arcs to %d points: %.1f ms (best of 5), %d arcs"
          % (f["fit_points_" + name], f["fit_arcs_" + name], f["fit_arcs_found_" + name]))
    for kind in ("chords", "arcs"):
        key = name + "_" + kind
        print("  with %-6s calculate with G-code %8.1f ms   %8d lines %9.2f MiB   %7d G2/G3"
              % (kind, f["calculate_" + key], f["gcode_lines_" + key], f["gcode_bytes_" + key] / 1048576,
                 f["arc_lines_" + key]))
    print("  size with arcs / with chords: %.2f" % (f["gcode_bytes_%s_arcs" % name] / f["gcode_bytes_%s_chords" % name]))
PY
