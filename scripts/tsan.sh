#!/usr/bin/env bash
# Builds the tests whose code runs on more than one thread with ThreadSanitizer (in build-tsan)
# and runs them: the preview's level-of-detail builds and its background G-code parse, the CAM
# page's background work, the window's program loading and streaming against the simulator.
# Any report of ThreadSanitizer fails the run. Extra arguments go to ctest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$root/build-tsan"
targets=(mavlek_views_tests mavlek_views_gl_tests mavlek_cam_page_tests mavlek_machine_page_tests
  mavlek_main_window_program_tests mavlek_controller_program_tests mavlek-sim mavlek-cam)
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMAVLEK_TSAN=ON \
    -DMAVLEK_BUILD_BENCH=OFF
fi
cmake --build "$dir" -j 2 --target "${targets[@]}"

# halt_on_error: the first report fails its test, and the run says which. The lock-order check
# is off: Mesa and Xlib hold more locks at once than its table takes. A test that runs a
# command-line tool forks a process with threads, which the sanitizer refuses unless told.
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 detect_deadlocks=0 die_after_fork=0 suppressions=$root/scripts/tsan.supp}"

xvfb_pid=""
trap '[ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true' EXIT
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 131 160); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
  done
  Xvfb "$display" -screen 0 1600x1200x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do [ -S "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
  export DISPLAY="$display"
fi
export LIBGL_ALWAYS_SOFTWARE=1

cd "$dir"
# Every test of the programs built above; the others (the fuzz targets' corpus replays, the
# window-fit program started by its own launcher) are not built in this folder.
ctest --output-on-failure --timeout 900 -j 2 -E 'ReplayCorpus|_NOT_BUILT|^WindowFit\.' "$@"
