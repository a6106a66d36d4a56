#!/usr/bin/env bash
# Configures and builds into the folder given as first argument (default: build).
# Extra arguments go to CMake's configure step. When there are any, the folder is configured
# with them even if it was configured before (so a folder set up as Debug becomes Release
# when asked); without any, it is configured only when it has not been yet.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-build}"
shift || true
case "$dir" in /*) ;; *) dir="$root/$dir" ;; esac
if [ "$#" -gt 0 ] || [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja "$@"
fi
cmake --build "$dir" -j 2
