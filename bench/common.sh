# Sourced by the benchmark scripts: sets root and build (first argument, default build-bench,
# relative to the repository) and builds the given targets there in Release without
# sanitizers or tests.
#   bench_build TARGET...
# The folder is configured every time, so one set up otherwise before (a Debug or sanitizer
# build) is measured as Release all the same. The output of CMake and the compiler is kept in
# the folder and shown only when something fails.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-bench}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac

bench_build() {
  mkdir -p "$build"
  local log="$build/bench-configure.log"
  if ! cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMAVLEK_BUILD_TESTS=OFF \
    -DMAVLEK_BUILD_BENCH=ON -DMAVLEK_SANITIZE=OFF >"$log" 2>&1; then
    cat "$log" >&2
    echo "Configuring the benchmarks in $build failed (output above, also in $log)." >&2
    exit 1
  fi
  log="$build/bench-build.log"
  if ! cmake --build "$build" --target "$@" -j 2 >"$log" 2>&1; then
    # Ninja lists every step before the failing one; the compiler's message starts at FAILED.
    if grep -q '^FAILED: ' "$log"; then
      sed -n '/^FAILED: /,$p' "$log" >&2
    else
      cat "$log" >&2
    fi
    echo "Building the benchmarks ($*) in $build failed (output above, all of it in $log)." >&2
    exit 1
  fi
}

# Makes sure an X display is there for the frame benchmarks: without DISPLAY, starts Xvfb on the
# first free display from FIRST on (its log in FOLDER/xvfb.log), stopped when the script ends.
#   bench_display FIRST FOLDER
bench_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  local first="$1" folder="$2" n
  for n in $(seq "$first" $((first + 40))); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then export DISPLAY=":$n"; break; fi
  done
  Xvfb "$DISPLAY" -screen 0 1600x1200x24 -nolisten tcp -noreset >"$folder/xvfb.log" 2>&1 &
  bench_xvfb_pid=$!
  trap 'kill $bench_xvfb_pid 2>/dev/null || true' EXIT
  for _ in $(seq 1 100); do
    kill -0 "$bench_xvfb_pid" 2>/dev/null || break
    [ -S "/tmp/.X11-unix/X${DISPLAY#:}" ] && break
    sleep 0.1
  done
  if ! kill -0 "$bench_xvfb_pid" 2>/dev/null || [ ! -S "/tmp/.X11-unix/X${DISPLAY#:}" ]; then
    echo "Xvfb did not start on $DISPLAY; see $folder/xvfb.log:" >&2
    tail -n 20 "$folder/xvfb.log" | sed 's/^/  /' >&2
    exit 1
  fi
}

# A folder for a script's files and the simulator in the background, both gone when the script
# ends.
#   bench_work                  makes the folder, sets work
#   bench_start_sim READY CMD…  starts CMD (the simulator, perhaps behind taskset) with its output
#                               in $work/sim.out, waits for its line beginning "READY ", and sets
#                               sim_pid, sim_port (the controller's) and sim_serial (with --serial)
#   bench_stop_sim
bench_work() {
  work="$(mktemp -d)"
  sim_pid=""
  trap 'bench_stop_sim; rm -rf "$work"' EXIT
}
bench_start_sim() {
  local ready="$1"
  shift
  "$@" >"$work/sim.out" 2>/dev/null &
  sim_pid=$!
  for _ in $(seq 100); do
    grep -q "^$ready " "$work/sim.out" 2>/dev/null && break
    sleep 0.05
  done
  sim_port=$(sed -n 's/^controller 127.0.0.1://p' "$work/sim.out")
  sim_serial=$(sed -n 's/^serial //p' "$work/sim.out")
}
bench_stop_sim() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  sim_pid=""
}
