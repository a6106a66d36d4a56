#!/usr/bin/env bash
# mavlek-send beside a small Python client (stream_client.py) streaming the same 10,000 short lines
# one per answer to the simulator's fast mode over loopback, each as a whole process (start,
# connect, stream, exit), both pinned to the same CPU and the simulator to the other. Prints the
# median of five runs of each and the ratio (the Python client's time over mavlek-send's).
# Usage: bench/controller/versus-python.sh [BUILD_DIR]
set -euo pipefail
source "$(dirname "$0")/../common.sh"
bench_build mavlek-sim mavlek-send

bench_work
awk 'BEGIN { print "G1 X0 F1000"; for (i = 1; i < 10000; i++) printf "G1 X%d\n", i % 100 }' >"$work/short.nc"

bench_start_sim controller taskset -c 0 "$build/mavlek-sim" --controller-port 0 --fast

# Wall time in seconds of one run of the command.
timed() {
  local start end
  start=$(date +%s%N)
  if ! taskset -c 1 "$@" >/dev/null 2>"$work/run.err"; then
    cat "$work/run.err" >&2
    echo "failed: $*" >&2
    exit 1
  fi
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.4f", ns / 1e9 }'
}
median() { printf '%s\n' "$@" | sort -n | sed -n 3p; }

send=() python=()
for _ in 1 2 3 4 5; do
  send+=("$(timed "$build/mavlek-send" "$work/short.nc" --host 127.0.0.1 --port "$sim_port")")
  python+=("$(timed python3 "$root/bench/controller/stream_client.py" "$work/short.nc" 127.0.0.1 "$sim_port")")
done
s=$(median "${send[@]}")
p=$(median "${python[@]}")
printf '%-40s %8s s   (runs: %s)\n' "mavlek-send, 10,000 lines" "$s" "${send[*]}"
printf '%-40s %8s s   (runs: %s)\n' "Python client, 10,000 lines" "$p" "${python[*]}"
printf '%-40s %8s     target >= 1.5\n' "ratio (Python / mavlek-send)" "$(awk -v a="$p" -v b="$s" 'BEGIN { printf "%.2f", a / b }')"
