#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer in
# build-fuzz/ and runs each for SECONDS (default 300), one after the other, with its dictionary and
# its input size limit; an input that takes over 1 s (FUZZ_TIMEOUT seconds when set: a run that
# shares the machine with a build can stand still that long waiting for a processor) or 2048 MB
# is a finding. Prints per target the
# executions, executions per second, coverage (cov: edges, ft: features) and every finding with
# its reproducer file, then a summary table; exits 1 when anything was found.
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
# The working corpus grows in build-fuzz/corpus/<target> and is kept between runs; findings land in
# build-fuzz/findings/<target> (emptied when the target starts). A finding is fixed and its input
# copied into fuzz/corpus/<target>, which CTest replays. Each run is added to
# build-fuzz/campaigns.txt, the log of a target's last run is build-fuzz/<target>.log.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-300}"
shift || true
all=(dxf_reader gcode controller_lines board_replies project_file tool_library sim_lines probe_replies)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")
for target in "${targets[@]}"; do
  [[ " ${all[*]} " == *" $target "* ]] || { echo "unknown target $target (known: ${all[*]})" >&2; exit 2; }
done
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
cmake --build "$build" --target "${targets[@]/#/mavlek_fuzz_}" -j "${FUZZ_BUILD_JOBS:-2}" >>"$buildlog" 2>&1 ||
  { sed -n '/FAILED/,$p' "$buildlog" >&2; exit 1; }

# The largest input each target is fuzzed with; the targets themselves ignore larger ones.
max_len() {
  case "$1" in
    # Every construct of a drawing fits in 4 KB; larger inputs mostly repeat them, slower.
    dxf_reader) echo 4096 ;;
    gcode | project_file) echo 16384 ;;
    tool_library) echo 8192 ;;
    controller_lines | sim_lines) echo 4096 ;;
    board_replies | probe_replies) echo 2048 ;;
  esac
}
seeds() {
  echo "$root/fuzz/corpus/$1"
  if [ "$1" = dxf_reader ]; then echo "$root/tests/dxf/fixtures" "$root/tests/cam/fixtures"; fi
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
# With the leak check off, libFuzzer's second run of new inputs to look for leaks is wasted time.
leak_flag=()
[[ "$ASAN_OPTIONS" == *detect_leaks=0* ]] && leak_flag=(-detect_leaks=0)
status=0
summary=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  rm -rf "$findings"
  mkdir -p "$corpus" "$findings"
  log="$build/$target.log"
  read -r -a seed_dirs <<<"$(seeds "$target" | tr '\n' ' ')"
  # CPU seconds of the run, for the fuzzing budget (the run may share the machine).
  timer=()
  command -v /usr/bin/time >/dev/null && timer=(/usr/bin/time -o "$build/$target.cpu" -f "%U %S")
  if "${timer[@]}" "$build/mavlek_fuzz_$target" "$corpus" "${seed_dirs[@]}" -dict="$root/fuzz/dict/$target.dict" \
    -max_len="$(max_len "$target")" -max_total_time="$seconds" -timeout="${FUZZ_TIMEOUT:-1}" -rss_limit_mb=2048 \
    "${leak_flag[@]}" -artifact_prefix="$findings/" -print_final_stats=1 >"$log" 2>&1; then
    result="clean"
  else
    result="FINDING"
    status=1
  fi
  # A crash ends the run early; any file in the findings folder counts as well.
  if [ -n "$(ls -A "$findings")" ]; then result="FINDING"; status=1; fi
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)"
  cov="$({ grep -o 'cov: [0-9]*' "$log" || true; } | tail -1 | cut -d' ' -f2)"
  ft="$({ grep -o 'ft: [0-9]*' "$log" || true; } | tail -1 | cut -d' ' -f2)"
  cpu="$( { tail -1 "$build/$target.cpu" 2>/dev/null || true; } | awk 'NF == 2 { printf "%.0f", $1 + $2 }')"
  echo "$target: $result, ${execs:-?} executions, ${rate:-?}/s, cov ${cov:-?}, ft ${ft:-?}, ${cpu:-?} CPU s; log $log"
  if [ "$result" != clean ]; then
    { grep -m3 -E '==ERROR|runtime error|broken promise|timeout after|out-of-memory|ParseDictionaryFile' "$log" || true; } |
      sed 's/^/  /'
    ls -1 "$findings" | sed "s|^|  reproducer: $findings/|"
  fi
  summary+=("$(printf '%-17s %-8s %12s %8s %7s %8s %7s' "$target" "$result" "${execs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "${cpu:-?}")")
  echo "$(date -u +%FT%TZ) $target seconds=$seconds execs=${execs:-?} rate=${rate:-?} cov=${cov:-?} ft=${ft:-?} cpu=${cpu:-?} $result" \
    >>"$build/campaigns.txt"
done
echo
printf '%-17s %-8s %12s %8s %7s %8s %7s\n' target result executions "exec/s" cov ft "CPU s"
printf '%s\n' "${summary[@]}"
exit "$status"
