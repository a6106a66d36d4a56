#!/usr/bin/env bash
# CAM workspace benchmark on the 10,000-polyline bench drawing of bench/dxf:
#   loading it into the workspace up to the first drawn frame (target <= 300 ms), in its parts
#   (read, contour list, hand-over to the view, first frame), best of five;
#   selecting every contour and computing an on-path operation with its G-code, time and peak
#   memory, beside `mavlek-cam mill` on the same input;
#   the cut order and the whole-job program: on-path (1 mm) and outside (3 mm) operations of every
#   contour, their rapid distance as made and as ordered, and the job program of both.
# Needs an X display; without DISPLAY the script starts its own Xvfb.
# Usage: bench/cam/run.sh [BUILD_FOLDER]   (default: build-bench)
set -euo pipefail
source "$(dirname "$0")/../common.sh"
bench_build mavlek_cam_workspace_bench mavlek_cut_order_bench mavlek-cam

work="$build/bench-cam"
mkdir -p "$work"
drawing="$work/drawing.dxf"
python3 "$root/bench/dxf/make_drawing.py" "$drawing"

bench_display 181 "$work"
export QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1

"$build/mavlek_cam_workspace_bench" load "$drawing" >"$work/load.txt"
"$build/mavlek_cam_workspace_bench" mill "$drawing" >"$work/mill.txt"
tool_start=$(date +%s%N)
/usr/bin/time -v -o "$work/tool-time.txt" "$build/mavlek-cam" mill "$drawing" --method on-path --depth 1 \
  -o "$work/tool.nc" 2>/dev/null || "$build/mavlek-cam" mill "$drawing" --method on-path --depth 1 -o "$work/tool.nc"
tool_end=$(date +%s%N)

python3 - "$work/load.txt" "$work/mill.txt" "$work/tool-time.txt" "$(( (tool_end - tool_start) / 1000 ))" <<'PY'
import re, sys
def figures(path):
    out = {}
    for line in open(path):
        name, value, unit = line.split()
        out[name] = float(value)
    return out
load, mill = figures(sys.argv[1]), figures(sys.argv[2])
tool_ms = int(sys.argv[4]) / 1000.0
tool_peak = 0.0
try:
    m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", open(sys.argv[3]).read())
    if m: tool_peak = int(m.group(1)) / 1024
except OSError:
    pass
print()
print("Drawing: %d contours" % load["contours"])
print("  load to the first frame   %8.1f ms   target 300 ms: %s" % (load["load_to_first_frame"],
      "ok" if load["load_to_first_frame"] <= 300 else "ABOVE TARGET"))
for part in ("read", "contour_list", "hand_over", "first_frame"):
    print("    %-22s  %8.1f ms" % (part.replace("_", " "), load[part]))
print("Select all %d contours and calculate on path with G-code (%d lines):" % (mill["selected"], mill["gcode_lines"]))
print("  select all                %8.1f ms" % mill["select_all"])
print("  calculate with G-code     %8.1f ms   mavlek-cam mill (whole process) %8.1f ms   ratio %5.2f"
      % (mill["calculate_with_gcode"], tool_ms, mill["calculate_with_gcode"] / tool_ms))
print("  peak memory (workspace)   %8.1f MiB  mavlek-cam mill %8.1f MiB" % (mill["peak_memory"], tool_peak))
PY

echo
echo "Cut order and the whole job (name value unit):"
"$build/mavlek_cut_order_bench" "$drawing"
