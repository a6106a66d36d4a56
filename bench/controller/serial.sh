#!/usr/bin/env bash
# Streaming over a serial port, against the simulator's pseudo-terminal, with mavlek-send:
#   one line per answer over the pseudo-terminal beside the same over the network (loopback),
#   both unpaced (the simulator's fast mode);
#   buffered (127 bytes) beside one line per answer at 115200 baud, the simulator passing the
#   bytes no faster than a UART does (11,520 bytes per second each way), beside the ceiling that
#   rate allows for the program's average line (line bytes + LF out, "ok" CR LF back).
# The simulator plays Grbl and greets at once, so each run's figure carries the same short
# identification (a quarter second of quiet after the welcome) on both links.
# Usage: bench/controller/serial.sh [BUILD_DIR]
set -euo pipefail
source "$(dirname "$0")/../common.sh"
bench_build mavlek-sim mavlek-send

bench_work
# Straight feed moves of ordinary length from a fixed seed, so every measurement streams the same
# program; a shorter one for the line paced at 115200 baud.
generate() {
  awk -v n="$1" 'BEGIN { srand(7); for (i = 0; i < n; i++)
    printf "G1 X%.3f Y%.3f Z%.3f F1500\n", rand() * 300, rand() * 200, -rand() * 3 }' >"$2"
}
program="$work/program.nc"
paced="$work/paced.nc"
generate 20000 "$program"
generate 3000 "$paced"

# Starts the simulator with the given options; sets sim_port and sim_serial.
start_sim() {
  bench_start_sim serial "$build/mavlek-sim" --controller-port 0 --serial --grbl --greeting-delay-ms 0 --fast "$@"
}
# Lines per second of one mavlek-send run (its own "N lines acknowledged in T s").
rate() {
  local err
  err=$("$build/mavlek-send" "$@" 2>&1 >/dev/null | tail -1)
  echo "$err" | awk '/lines acknowledged in/ { printf "%.0f", $2 / $6 }'
}

start_sim
tcp=$(rate "$program" --host 127.0.0.1 --port "$sim_port")
pty=$(rate "$program" --serial "$sim_serial")
bench_stop_sim
start_sim --baud 115200
single=$(rate "$paced" --serial "$sim_serial" --baud 115200)
buffered=$(rate "$paced" --serial "$sim_serial" --baud 115200 --buffered)
bench_stop_sim

# The ceiling at 115200 baud: a line's bytes and its LF out, while the four bytes of "ok" CR LF
# come back on the other wire.
bytes=$(awk '{ n += length($0) + 1 } END { printf "%.1f", n / NR }' "$paced")
ceiling=$(awk -v b="$bytes" 'BEGIN { printf "%.0f", 11520 / b }')
printf '%-52s %8s lines/s\n' "one per answer, network (loopback)" "$tcp"
printf '%-52s %8s lines/s  (%s x the network)\n' "one per answer, pseudo-terminal" "$pty" \
  "$(awk -v a="$pty" -v b="$tcp" 'BEGIN { printf "%.2f", a / b }')"
printf '%-52s %8s lines/s\n' "115200 baud, one per answer" "$single"
printf '%-52s %8s lines/s  (%s x one per answer)\n' "115200 baud, buffered (127 bytes)" "$buffered" \
  "$(awk -v a="$buffered" -v b="$single" 'BEGIN { printf "%.2f", a / b }')"
printf '%-52s %8s lines/s  (%s bytes a line)\n' "ceiling of a 115200 baud line" "$ceiling" "$bytes"
