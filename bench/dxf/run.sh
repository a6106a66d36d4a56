#!/usr/bin/env bash
# DXF read benchmark: generates the drawing, runs the benchmark in a Release build and prints
# each figure beside its floor (the time `wc -l` needs for the same file, the file's size).
# A second drawing of 100,000 lines and arcs forming 10,000 outlines gives the time of
# joining them beside the time of reading that drawing plainly.
# Usage: bench/dxf/run.sh [BUILD_FOLDER]   (default: build-bench)
set -euo pipefail
source "$(dirname "$0")/../common.sh"
bench_build mavlek_dxf_bench

work="$build/bench-dxf"
mkdir -p "$work"
drawing="$work/drawing.dxf"
python3 "$root/bench/dxf/make_drawing.py" "$drawing"
pieces="$work/pieces.dxf"
python3 "$root/bench/dxf/make_pieces.py" "$pieces"

# Floor: the best of ten runs of wc -l over the same (cached) file.
floor_ns=""
for _ in $(seq 1 10); do
  start=$(date +%s%N)
  wc -l "$drawing" >/dev/null
  end=$(date +%s%N)
  ns=$((end - start))
  if [ -z "$floor_ns" ] || [ "$ns" -lt "$floor_ns" ]; then floor_ns=$ns; fi
done

json="$work/result.json"
timing="$work/time.txt"
if [ -x /usr/bin/time ]; then
  /usr/bin/time -v -o "$timing" "$build/mavlek_dxf_bench" --input="$drawing" --pieces="$pieces" \
    --benchmark_out="$json" --benchmark_out_format=json
else
  "$build/mavlek_dxf_bench" --input="$drawing" --pieces="$pieces" --benchmark_out="$json" \
    --benchmark_out_format=json
  : >"$timing"
fi

python3 - "$json" "$timing" "$drawing" "$floor_ns" "$pieces" <<'PY'
import json, os, re, sys
result_path, timing_path, drawing, floor_ns = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
pieces_path = sys.argv[5]
runs = {b["name"].split("/")[0]: b for b in json.load(open(result_path))["benchmarks"]}
load = runs["BM_ReadDXFFile"]
report = runs["BM_DiagnoseDXFEntities"]
to_ms = {"ms": 1.0, "us": 1e-3, "ns": 1e-6, "s": 1e3}
load_ms = load["real_time"] * to_ms[load["time_unit"]]
load_cpu_ms = load["cpu_time"] * to_ms[load["time_unit"]]
report_ms = report["real_time"] * to_ms[report["time_unit"]]
floor_ms = floor_ns / 1e6
size_mib = os.path.getsize(drawing) / 2**20
peak = load.get("peak_rss_MiB", 0.0)
text = open(timing_path).read()
m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", text)
if m:
    peak = int(m.group(1)) / 1024
print()
print("drawing: %.2f MiB, %d contours, %d store lines" % (size_mib, load["contours"], load["store_lines"]))
print("%-34s %9.1f ms   floor wc -l %6.1f ms   ratio %5.1f   target <= 100 ms"
      % ("ReadDXFFile", load_ms, floor_ms, load_ms / floor_ms))
print("%-34s %9.1f ms   (CPU time; differs from the above only on a busy machine)"
      % ("ReadDXFFile CPU", load_cpu_ms))
print("%-34s %9.1f ms   floor wc -l %6.1f ms   ratio %5.1f"
      % ("DiagnoseDXFEntities", report_ms, floor_ms, report_ms / floor_ms))
print("%-34s %9.1f MiB  floor file  %6.1f MiB  ratio %5.1f"
      % ("peak resident memory", peak, size_mib, peak / size_mib))

ms = lambda run: run["real_time"] * to_ms[run["time_unit"]]
plain, joined, join = runs["BM_LoadPiecesPlain"], runs["BM_LoadPiecesJoined"], runs["BM_JoinPieces"]
print()
print("pieces drawing: %.2f MiB, %d lines and %d arcs; joined %d contours from %d pieces, %d left open"
      % (os.path.getsize(pieces_path) / 2**20, plain["store_lines"], plain["store_arcs"], joined["joined"],
         joined["pieces"], joined["left_open"]))
print("%-34s %9.1f ms" % ("ReadDXFFile, plain", ms(plain)))
print("%-34s %9.1f ms   floor plain read %6.1f ms   ratio %5.2f"
      % ("ReadDXFFile, joining", ms(joined), ms(plain), ms(joined) / ms(plain)))
print("%-34s %9.1f ms   floor plain read %6.1f ms   ratio %5.2f   target well under 1000 ms"
      % ("joining alone (TDXFPieceJoiner)", ms(join), ms(plain), ms(join) / ms(plain)))
PY
