#!/usr/bin/env bash
# Sets up, checks the formatting, builds (with AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs every test. Files that do not follow .clang-format fail the command, but only at the
# end: the build and the tests still run, so one run shows everything.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"

format_status=0
bash "$root/scripts/check-format.sh" || format_status=$?

xvfb_pid=""
finish() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  if ((format_status == 1)); then
    echo "Formatting: some files do not follow .clang-format (listed at the top);" \
      "bash scripts/check-format.sh --fix formats them." >&2
  elif ((format_status)); then
    echo "Formatting: the check could not run (see its message at the top)." >&2
  fi
}
trap finish EXIT

# The 3D view tests need a real X display; say so now rather than after the build.
if ! command -v Xvfb >/dev/null; then
  echo "Xvfb is not installed (Debian package xvfb, which bash scripts/setup.sh installs);" \
    "the tests need it for their X display." >&2
  exit 1
fi

bash "$root/scripts/build.sh" build-test -DCMAKE_BUILD_TYPE=Debug -DMAVLEK_SANITIZE=ON -DMAVLEK_BUILD_BENCH=OFF

# Qt and Mesa keep a few allocations for the life of the process; leaks are not what we hunt here.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# The 3D view needs a real X display with Mesa; start our own, and make sure it runs before
# any test is pointed at it.
display=""
for n in $(seq 90 130); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
if [ -z "$display" ]; then
  echo "No free X display between :90 and :130 for Xvfb." >&2
  exit 1
fi
xvfb_log="/tmp/mavlek-xvfb-${display#:}.log"
socket="/tmp/.X11-unix/X${display#:}"
# -noreset: by default the server resets whenever its last client leaves, and refuses the
# connections that arrive meanwhile, which between two test programs on a busy machine happens.
Xvfb "$display" -screen 0 1600x1200x24 -nolisten tcp -noreset >"$xvfb_log" 2>&1 &
xvfb_pid=$!
started=0
for _ in $(seq 1 100); do
  kill -0 "$xvfb_pid" 2>/dev/null || break
  if [ -S "$socket" ]; then started=1; break; fi
  sleep 0.1
done
# A server that lost the display to another one exits right after the socket appears.
if ((started)) && ! kill -0 "$xvfb_pid" 2>/dev/null; then started=0; fi
if ((!started)); then
  kill "$xvfb_pid" 2>/dev/null || true
  echo "Xvfb did not start on $display; see $xvfb_log:" >&2
  tail -n 20 "$xvfb_log" | sed 's/^/  /' >&2
  exit 1
fi
export DISPLAY="$display"
export LIBGL_ALWAYS_SOFTWARE=1

cd "$root/build-test"
# Every test runs once: a test that fails fails the run, with its output in the log.
ctest --output-on-failure --timeout 300 -j 2 "$@"
((format_status == 0)) || exit 1
