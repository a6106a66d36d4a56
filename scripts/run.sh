#!/usr/bin/env bash
# Sets up, builds and starts MavlekCNC.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=Release -DMAVLEK_BUILD_TESTS=OFF -DMAVLEK_BUILD_BENCH=OFF
exec "$root/build/MavlekCNC" "$@"
