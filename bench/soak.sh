#!/usr/bin/env bash
# The long-session soak: the main window streams a program of LINES lines to the simulator's
# fast mode (one line per answer, then buffered), then opens and closes the controller and
# board links CYCLES times and downloads config.yaml CYCLES times. Resident memory and open file
# descriptors are sampled every second into CSV (default: soak.csv in the build folder); the
# figures at the end say how much the memory grew between the 10,000th line and the end of the
# streaming (goal: at most 50 MB), and the descriptors and memory after the tenth and the last
# cycle. It takes minutes (most of it the software-rendered 3D view), and is not part of the
# test command.
# Usage: bench/soak.sh [BUILD_DIR] [LINES] [CYCLES] [CSV]
set -euo pipefail
source "$(dirname "$0")/common.sh"
bench_build mavlek-bench-window-soak mavlek-sim
bench_display 170 "$build"
export LIBGL_ALWAYS_SOFTWARE=1
lines="${2:-1000000}"
cycles="${3:-200}"
csv="${4:-$build/soak.csv}"
"$build/mavlek-bench-window-soak" "$lines" "$cycles" "$csv"
echo "samples: $csv"
