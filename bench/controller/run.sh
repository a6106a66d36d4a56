#!/usr/bin/env bash
# Builds the controller benchmarks (Release, no sanitizers), generates their input and prints
# each figure beside its floor:
#   loading a 1,000,000-line program (read, clean, list model, preview handed to the 3D view)
#   beside `wc -l` on the same file, and its peak memory; the preview is built on the second
#   core while the list lays out, so its figure is the wait that remains after the list;
#   streaming over loopback against the simulator's fast mode, beside a bare one-line ping-pong.
# Usage: bench/controller/run.sh [BUILD_DIR]
set -euo pipefail
source "$(dirname "$0")/../common.sh"
bench_build mavlek-bench-generate-gcode mavlek-bench-controller-load mavlek-bench-controller-stream

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
program="$work/program.nc"
"$build/mavlek-bench-generate-gcode" 1000000 "$program"

# Floor: the time `wc -l` needs for the same file (best of five, file in the page cache).
wc -l "$program" >/dev/null
best_wc=""
for _ in 1 2 3 4 5; do
  start=$(date +%s%N); wc -l "$program" >/dev/null; end=$(date +%s%N)
  t=$((end - start))
  if [ -z "$best_wc" ] || [ "$t" -lt "$best_wc" ]; then best_wc=$t; fi
done

# The whole load, each in a fresh process so the peak memory is the load's own (best of three).
export QT_QPA_PLATFORM=offscreen
loads=()
for _ in 1 2 3; do
  loads+=("$("$build/mavlek-bench-controller-load" --input "$program" --once 2>/dev/null)")
done

"$build/mavlek-bench-controller-stream" --benchmark_format=json --benchmark_out="$work/stream.json" \
  --benchmark_out_format=json >/dev/null 2>&1

python3 - "$best_wc" "$work/stream.json" "${loads[@]}" <<'PY'
import json, sys
wc = int(sys.argv[1]) / 1e9
stream = json.load(open(sys.argv[2]))
runs = []
for text in sys.argv[3:]:
    words = text.split()
    runs.append({words[i]: float(words[i + 1]) for i in range(0, len(words) - 1, 2)})
best = min(runs, key=lambda r: r["seconds"])
peak = max(r["peak_mb"] for r in runs)
print("Program load, %d input lines -> %d cleaned lines, %d preview points" %
      (1000000, best["lines"], best["points"]))
print("  whole load      %7.3f s   floor wc -l %6.3f s   ratio %6.1fx   target 0.300 s (%.2f of it)" %
      (best["seconds"], wc, best["seconds"] / wc, best["seconds"] / 0.3))
print("    read+clean    %7.3f s   ratio to wc -l %6.1fx" % (best["clean"], best["clean"] / wc))
print("    list model    %7.3f s" % best["list"])
print("    preview       %7.3f s" % best["preview"])
print("  peak memory     %7.1f MB  target 300 MB (%.2f of it)" % (peak, peak / 300))
rates = {b["name"].split("/")[0]: b["lines_per_second"] for b in stream["benchmarks"]}
floor = rates["BM_BarePingPong"]
print("Streaming over loopback, simulator --fast")
print("  bare ping-pong  %9.0f lines/s  (floor)" % floor)
for name, label in (("BM_QtStreamer", "window streamer"), ("BM_MavlekSend", "mavlek-send")):
    print("  %-15s %9.0f lines/s  ratio %.2f   target >= 0.50" % (label, rates[name], rates[name] / floor))
PY
