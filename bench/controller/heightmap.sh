#!/usr/bin/env bash
# Bending a 1,000,000-line program (the view benchmarks' program: small cutting steps below Z 0
# over a 300 x 450 mm plate) to a 20 x 20 height map, beside reading and cleaning the same file;
# prints the time (target < 1 s) and the bent program's size.
# Usage: bench/controller/heightmap.sh [BUILD_FOLDER]   (default: build-bench)
set -euo pipefail
source "$(dirname "$0")/../common.sh"
bench_build mavlek_views_make_program mavlek-bench-heightmap-bend

work="$build/bench-views"
mkdir -p "$work"
program="$work/program-1M.nc"
[ -f "$program" ] || "$build/mavlek_views_make_program" "$program" 1000000
MAVLEK_HEIGHTMAP_BENCH_PROGRAM="$program" "$build/mavlek-bench-heightmap-bend" \
  --benchmark_out="$work/heightmap.json" --benchmark_out_format=json >/dev/null 2>"$work/heightmap-context.txt"

python3 - "$work/heightmap.json" <<'PY'
import json, sys
runs = {r["name"].split("/")[0]: r for r in json.load(open(sys.argv[1]))["benchmarks"]}
to_ms = {"ms": 1.0, "us": 1e-3, "ns": 1e-6, "s": 1e3}
bend, load = runs["BendMillionLines"], runs["LoadMillionLines"]
b = bend["real_time"] * to_ms[bend["time_unit"]]
l = load["real_time"] * to_ms[load["time_unit"]]
print(f"bend {int(bend['lines_in']):,} lines to a 20 x 20 map: {b:.0f} ms (target < 1000 ms), "
      f"{b / l:.2f} x reading and cleaning the file ({l:.0f} ms)")
print(f"  bent program: {int(bend['lines_out']):,} lines, {bend['bytes_out'] / 1e6:.1f} MB "
      f"(original {bend['bytes_in'] / 1e6:.1f} MB); moves outside the map: {int(bend['outside_moves'])}")
PY
