# Sourced by the benchmark scripts: sets root and build (first argument, default build-bench,
# relative to the repository) and builds the given targets there in Release without
# sanitizers or tests.
#   bench_build TARGET...
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-bench}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac

bench_build() {
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMAVLEK_BUILD_TESTS=OFF \
      -DMAVLEK_SANITIZE=OFF >/dev/null
  fi
  cmake --build "$build" --target "$@" -j 2 >/dev/null
}
