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
