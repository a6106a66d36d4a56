#!/usr/bin/env bash
# View benchmarks: generates a 1,000,000-line program (not kept in the repository), builds the
# benchmarks in a Release folder and prints each figure beside its floor and its target:
#   preview build   vs reading the same file (as wc -l)    (target <= 150 ms, <= 200 MiB)
#   one frame       vs the frame of the empty view            (target < 50 ms on llvmpipe),
#                   drawn whole (camera moved) and after a status report (trail and tool moved),
#                   and the whole frame vs the preview's line strips drawn bare, Mesa's own
#                   cost for those lines; the CPU time is that of the drawing thread
#   orbit           frames while a mouse drag turns the view (level of detail drawn): median and
#                   worst of a 2-second orbit (target < 50 ms), their CPU time (all threads;
#                   a busy machine stretches it far less than the time), the page faults of
#                   its first frame and the most of any other (fresh memory from the kernel
#                   shows as a slow frame), and the pixels in which the frame drawn while
#                   moving differs from the full frame at rest (target < 1 %)
#   at rest        over five cameras (as loaded, top, the plate filling the view, a detail,
#                   zoomed out): the frame drawn in one go against drawing at rest in steps (the
#                   level of detail shown at once, the full picture drawn a step per turn of the
#                   event loop): the first frame, the longest turn, the time until the full
#                   picture is shown, the frame after it, and the pixels in which the picture
#                   drawn in steps differs from the one drawn in one go (target: none)
# The frame needs an X display; without DISPLAY the script starts its own Xvfb.
# Usage: bench/views/run.sh [BUILD_FOLDER]   (default: build-bench)
set -euo pipefail
source "$(dirname "$0")/../common.sh"
bench_build mavlek_views_make_program mavlek_views_preview_bench mavlek_views_frame_bench

work="$build/bench-views"
mkdir -p "$work"
program="$work/program-1M.nc"
[ -f "$program" ] || "$build/mavlek_views_make_program" "$program" 1000000
export MAVLEK_VIEWS_BENCH_PROGRAM="$program"

"$build/mavlek_views_preview_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$work/preview.json" --benchmark_out_format=json >/dev/null 2>"$work/preview-context.txt"

bench_display 140 "$work"
QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 "$build/mavlek_views_frame_bench" --benchmark_min_time=2 \
  --benchmark_out="$work/frame.json" --benchmark_out_format=json >/dev/null 2>"$work/frame-context.txt"

python3 - "$work/preview.json" "$work/frame.json" "$program" <<'PY'
import json, os, sys
to_ms = {"ms": 1.0, "us": 1e-3, "ns": 1e-6, "s": 1e3}
def runs(path):
    return {r["name"]: r for r in json.load(open(path))["benchmarks"]}
p, f = runs(sys.argv[1]), runs(sys.argv[2])
def ms(r): return r["real_time"] * to_ms[r["time_unit"]]
read, build = p["BM_ReadProgramFile/real_time_median"], p["BM_BuildGCodePreview/real_time_median"]
size = os.path.getsize(sys.argv[3]) / 2**20
print()
print("Preview of %d lines (%.1f MiB): %d points in %d segments"
      % (build["lines"], size, build["points"], build["segments"]))
print("  read the file (as wc -l)  %8.1f ms   (floor)" % ms(read))
print("  build the preview         %8.1f ms   %5.2f x floor   target 150 ms: %s"
      % (ms(build), ms(build) / ms(read), "ok" if ms(build) <= 150 else "ABOVE TARGET"))
print("  peak heap of the build    %8.1f MiB  %5.2f x file     target 200 MiB: %s"
      % (build["peak_heap_MiB"], build["peak_heap_MiB"] / size, "ok" if build["peak_heap_MiB"] <= 200 else "ABOVE TARGET"))
empty, full = f["BM_RenderEmptyFrame/real_time"], f["BM_RenderPreviewAndTrail/real_time"]
steady = f["BM_RenderAfterStatusReport/real_time"]
bare = f["BM_DrawPreviewLinesBare/real_time"]
def cpu(r): return r["cpu_time"] * to_ms[r["time_unit"]]
print()
print("One 800 x 600 frame on Mesa llvmpipe (software), preview of %d points and %dk trail points"
      % (full["preview_points"], full["trail_points"] // 1000))
print("  empty view                  %8.1f ms   (floor)" % ms(empty))
print("  whole frame (camera moved)  %8.1f ms   %6.1f x floor   target 50 ms: %s"
      % (ms(full), ms(full) / ms(empty), "ok" if ms(full) < 50 else "ABOVE TARGET"))
print("  preview lines drawn bare    %8.1f ms   (floor of the whole frame; cpu %.1f ms)" % (ms(bare), cpu(bare)))
print("  whole frame vs bare lines   %8.2f x in time, %.2f x in cpu (%.1f ms)"
      % (ms(full) / ms(bare), cpu(full) / cpu(bare), cpu(full)))
print("  after a status report       %8.1f ms   %6.1f x floor   target 50 ms: %s"
      % (ms(steady), ms(steady) / ms(empty), "ok" if ms(steady) < 50 else "ABOVE TARGET"))
orbit = f["BM_OrbitWithDetail/real_time"]
share = 100.0 * orbit["differing_pixels"] / orbit["pixels"]
print()
print("Orbit with the mouse: %d frames, level of detail of %d of %d preview points"
      % (orbit["frames"], orbit["detail_points"], orbit["preview_points"]))
print("  median frame                %8.1f ms   %6.1f x floor   target 50 ms: %s"
      % (orbit["median_ms"], orbit["median_ms"] / ms(empty), "ok" if orbit["median_ms"] < 50 else "ABOVE TARGET"))
print("  worst frame                 %8.1f ms   %6.1f x floor   target 50 ms: %s"
      % (orbit["worst_ms"], orbit["worst_ms"] / ms(empty), "ok" if orbit["worst_ms"] < 50 else "ABOVE TARGET"))
print("  cpu of a frame (all threads) %7.1f ms median, %.1f ms worst"
      % (orbit["median_cpu_ms"], orbit["worst_cpu_ms"]))
print("  first frame, worst of rest  %8.1f ms, %.1f ms   page faults %d, at most %d"
      % (orbit["first_ms"], orbit["worst_after_first_ms"], orbit["first_page_faults"],
         orbit["most_page_faults_after_first"]))
print("  resting frame (full)        %8.1f ms   as the whole frame above" % ms(full))
print("  moving vs full frame        %8d px   %5.2f %% of the pixels differ   target 1 %%: %s"
      % (orbit["differing_pixels"], share, "ok" if share < 1 else "ABOVE TARGET"))
rest = f["BM_RestInSteps/iterations:1/real_time"]
print()
print("At rest: the frame drawn in one go against the level of detail shown at once and the full")
print("picture drawn in steps of %d points, one per turn of the event loop (medians of 5)" % 150000)
print("  %-7s %8s %9s %10s %9s %9s %9s %8s" % ("camera", "one go", "first ms", "level pts", "longest", "full in",
                                              "then ms", "differ"))
for name in ("iso", "top", "plate", "detail", "out"):
    print("  %-7s %8.1f %9.1f %10d %9.1f %9.1f %9.1f %8d" % (name, rest[name + "_whole_ms"], rest[name + "_first_ms"],
          rest[name + "_level_points"], rest[name + "_longest_turn_ms"], rest[name + "_full_after_ms"],
          rest[name + "_next_frame_ms"], rest[name + "_differing_pixels"]))
print("  longest turn of the event loop while drawing in steps %6.1f ms   target 50 ms: %s"
      % (rest["longest_turn_ms"], "ok" if rest["longest_turn_ms"] < 50 else "ABOVE TARGET"))
print("  slowest first frame at rest (the level of detail)    %6.1f ms   target 50 ms: %s"
      % (rest["worst_first_ms"], "ok" if rest["worst_first_ms"] < 50 else "ABOVE TARGET"))
print("  pixels differing from the frame drawn in one go       %6d px   target 0.05 %%: %s"
      % (rest["most_differing_pixels"], "ok" if rest["most_differing_pixels"] < 0.0005 * rest["pixels"] else "ABOVE TARGET"))
PY
