#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer in
# build-fuzz/ and runs each for SECONDS (default 300). Prints per target the executions, the
# coverage reached and any finding with its reproducer file. The working corpus grows in
# build-fuzz/corpus/<target>; findings land in build-fuzz/findings/<target>. A finding is fixed
# and its input copied into fuzz/corpus/<target>, which CTest replays.
#   bash scripts/fuzz.sh [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-300}"
bash "$root/scripts/setup.sh"
if ! command -v clang++ >/dev/null; then
  echo "clang++ is not installed (Debian package clang); the fuzz targets need it." >&2
  exit 1
fi
build="$root/build-fuzz"
mkdir -p "$build"
buildlog="$build/build.log"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMAVLEK_FUZZ=ON \
  -DMAVLEK_SANITIZE=ON -DMAVLEK_BUILD_TESTS=OFF -DMAVLEK_BUILD_BENCH=OFF >"$buildlog" 2>&1 ||
  { cat "$buildlog" >&2; exit 1; }
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
status=0
for target in dxf_reader; do
  cmake --build "$build" --target "mavlek_fuzz_$target" -j 2 >>"$buildlog" 2>&1 ||
    { sed -n '/FAILED/,$p' "$buildlog" >&2; exit 1; }
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  case "$target" in
    dxf_reader) seeds=("$root/fuzz/corpus/dxf" "$root/tests/dxf/fixtures" "$root/tests/cam/fixtures") ;;
  esac
  log="$build/$target.log"
  if "$build/mavlek_fuzz_$target" "$corpus" "${seeds[@]}" -max_total_time="$seconds" -max_len=65536 \
    -timeout=1 -rss_limit_mb=2048 -artifact_prefix="$findings/" -print_final_stats=1 >"$log" 2>&1; then
    result="clean"
  else
    result="FINDING"
    status=1
  fi
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  cov="$(grep -o 'cov: [0-9]*' "$log" | tail -1)"
  echo "$target: $result, ${execs:-?} executions, ${cov:-cov: ?} edges; log $log"
  if [ "$result" != clean ]; then
    ls -1 "$findings" | sed "s|^|  reproducer: $findings/|"
  fi
done
exit "$status"
