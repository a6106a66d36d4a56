#!/usr/bin/env bash
# Pocketing and G-code emission benchmark: builds it in a Release folder, runs it and prints
# per case the time, the levels, the memory and the split between the polygon clipping
# library (the floor: offset, union and clean calls) and our own code (target <= 20 %).
# Usage: bench/toolpath/run.sh [BUILD_FOLDER]   (default: build-bench)
set -euo pipefail
source "$(dirname "$0")/../common.sh"
bench_build mavlek_toolpath_bench

work="$build/bench-toolpath"
mkdir -p "$work"
json="$work/result.json"
"$build/mavlek_toolpath_bench" --benchmark_out="$json" --benchmark_out_format=json >/dev/null 2>"$work/context.txt"

python3 - "$json" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
to_ms = {"ms": 1.0, "us": 1e-3, "ns": 1e-6, "s": 1e3}
print()
print("Pocket, 200 x 150 mm plate, 20 islands, 2000-vertex star, tool 3 mm (CPU time)")
print("%-10s %9s %7s %7s %9s %10s %10s %10s" % ("stepover", "time ms", "levels", "rings", "points",
      "library", "own code", "proc. peak"))
for r in runs:
    name = r["name"]
    ms = r["cpu_time"] * to_ms[r["time_unit"]]
    if name.startswith("BM_Pocket/"):
        step = int(name.split("/")[1]) / 100
        verdict = "ok" if r["own_pct"] <= 20 else "ABOVE TARGET"
        print("%-10s %9.1f %7d %7d %9d %9.1f%% %9.1f%% %7.1f MiB  own <= 20%%: %s"
              % ("%.2f mm" % step, ms, r["levels"], r["rings"], r["points"], r["library_pct"], r["own_pct"],
                 r["peak_rss_MiB"], verdict))
for r in runs:
    if r["name"].startswith("BM_EmitGCodeFinePocket"):
        ms = r["cpu_time"] * to_ms[r["time_unit"]]
        print()
        print("G-code of the 0.05 mm pocket, 5 passes, 4 tabs per ring: %.1f ms CPU for %d lines (%.1f MiB), "
              "%.2f us per line, peak RSS %.1f MiB"
              % (ms, r["lines"], r["program_MiB"], 1000 * ms / r["lines"], r["peak_rss_MiB"]))
PY
