#!/usr/bin/env bash
# Builds the controller benchmarks (Release, no sanitizers), generates their input and prints
# each figure beside its floor:
#   loading a 1,000,000-line program (read, clean, list model, preview handed to the 3D view)
#   beside `wc -l` on the same file, and its peak memory; the preview is built on the second
#   core while the list lays out, so its figure is the wait that remains after the list;
#   streaming over loopback against the simulator's fast mode, beside a bare one-line ping-pong;
#   the time estimate of the 1,000,000-line program beside its read and clean;
#   streaming over a slow link (the simulator answering 20 ms late, a 128-byte input buffer) with
#   short segments: one line per answer against buffered (127 bytes), for the streamer, the
#   window (on an X display; without DISPLAY the script starts its own Xvfb) and mavlek-send,
#   beside the ceiling the buffer allows (buffer bytes / line bytes lines per round trip).
# Usage: bench/controller/run.sh [BUILD_DIR]
set -euo pipefail
source "$(dirname "$0")/../common.sh"
bench_build mavlek-bench-generate-gcode mavlek-bench-controller-load mavlek-bench-controller-stream \
  mavlek-bench-controller-program-time mavlek-bench-controller-window-stream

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

estimate="$("$build/mavlek-bench-controller-program-time" "$program")"

# The simulator's stderr tells of bytes lost to a full input buffer.
"$build/mavlek-bench-controller-stream" --benchmark_format=json --benchmark_out="$work/stream.json" \
  --benchmark_out_format=json >/dev/null 2>"$work/stream-stderr.txt"

bench_display 150 "$work"
window="$(QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 "$build/mavlek-bench-controller-window-stream" 20 \
  2>"$work/window-stderr.txt")"
lost="$(cat "$work/stream-stderr.txt" "$work/window-stderr.txt" | grep -c 'bytes lost' || true)"

python3 - "$best_wc" "$work/stream.json" "$estimate" "$window" "$lost" "${loads[@]}" <<'PY'
import json, sys
wc = int(sys.argv[1]) / 1e9
stream = json.load(open(sys.argv[2]))
def words(text):
    w = text.split()
    return {w[i]: float(w[i + 1]) for i in range(0, len(w) - 1, 2)}
estimate, window, lost = words(sys.argv[3]), words(sys.argv[4]), int(sys.argv[5])
runs = []
for text in sys.argv[6:]:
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
print("Time estimate of the %d cleaned lines (%.0f s of moves)" % (estimate["lines"], estimate["total"]))
print("  read+clean      %7.3f s   (floor)" % estimate["clean"])
print("  estimate        %7.3f s   ratio %.2fx   target well under 1 s" %
      (estimate["estimate"], estimate["estimate"] / estimate["clean"]))
slow = {"/".join(b["name"].split("/")[:2]): b for b in stream["benchmarks"]}
line_bytes = slow["BM_SlowLinkStreamer/127"]["line_bytes"]
buffer = 127
print("Streaming over a slow link: answers 20 ms late, %d-byte buffer, %.1f-byte lines (line end included)"
      % (buffer, line_bytes))
print("  ceiling: %.2f lines per round trip against 1 one line per answer" % (buffer / line_bytes))
def show(label, one, buffered, most):
    ceiling = one * buffer / line_bytes
    print("  %-12s one per answer %6.1f lines/s   buffered %6.1f lines/s (%.2fx)   ceiling %6.1f   "
          "%.0f %% of it   target >= 80 %%%s" % (label, one, buffered, buffered / one, ceiling,
                                               100 * buffered / ceiling,
                                               "" if most is None else "   most unanswered %d bytes" % most))
def rate(name):
    return slow[name]["lines_per_second"]
show("streamer", rate("BM_SlowLinkStreamer/0"), rate("BM_SlowLinkStreamer/127"),
     slow["BM_SlowLinkStreamer/127"]["max_unanswered_bytes"])
show("window", window["one_lines"] / window["one_seconds"],
     window["buffered_lines"] / window["buffered_seconds"], window["buffered_max_unanswered"])
show("mavlek-send", rate("BM_SlowLinkMavlekSend/0"), rate("BM_SlowLinkMavlekSend/127"), None)
print("  bytes lost to a full input buffer: %s" % ("none" if lost == 0 else "%d reports" % lost))
PY
