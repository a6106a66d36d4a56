#!/usr/bin/env bash
# Runs every benchmark in one Release build folder and prints each figure beside its floor.
# Usage: bench/run.sh [BUILD_FOLDER]   (default: build-bench)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
for part in dxf toolpath views controller cam; do
  echo "== $part"
  bash "$here/$part/run.sh" "$@"
  echo
done
