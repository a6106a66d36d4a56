#!/usr/bin/env bash
# Sets up, builds and starts MavlekCNC.
#
#   bash scripts/run.sh                  # against the built-in simulator (no machine needed)
#   bash scripts/run.sh --machine        # against a real machine, settings beside build/MavlekCNC
#
# Without a machine the program runs from build/demo/, a folder of its own with its own
# settings file pointing at a simulator on 127.0.0.1, so the settings of a real machine are
# never touched. The simulator ends when the program ends.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=Release -DMAVLEK_BUILD_TESTS=OFF -DMAVLEK_BUILD_BENCH=OFF

if [ "${1:-}" = "--machine" ]; then
  shift
  exec "$root/build/MavlekCNC" "$@"
fi

demo="$root/build/demo"
mkdir -p "$demo"
cp -f "$root/build/MavlekCNC" "$root/build/Gauge.png" "$demo/"

ports="$(mktemp)"
"$root/build/mavlek-sim" --controller-port 0 --http-port 0 --board-port 0 >"$ports" &
sim=$!
trap 'kill $sim 2>/dev/null || true; rm -f "$ports"' EXIT
for _ in $(seq 1 100); do
  grep -q '^controller ' "$ports" && break
  sleep 0.05
done
controller="$(sed -n 's/^controller 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$ports")"
http="$(sed -n 's/^http 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$ports")"
board="$(sed -n 's/^board 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$ports")"
if [ -z "$controller" ] || [ -z "$http" ] || [ -z "$board" ]; then
  echo "The simulator did not start." >&2
  exit 1
fi
echo "Simulator listening on 127.0.0.1:$controller (HTTP file interface on port $http, driver board on port $board)"

# Point the demo settings at the simulator: replace the keys if the file has them,
# otherwise start a file of our own (the program adds the rest with its defaults).
ini="$demo/MavlekCNC.ini"
set_key() {  # section key value
  if [ -f "$ini" ] && grep -q "^\[$1\]" "$ini"; then
    if awk -v s="[$1]" -v k="$2" '$0==s{f=1;next} /^\[/{f=0} f && index($0,k"=")==1{found=1} END{exit !found}' "$ini"; then
      awk -v s="[$1]" -v k="$2" -v v="$3" '$0==s{f=1;print;next} /^\[/{f=0} f && index($0,k"=")==1{print k"="v;next} {print}' "$ini" >"$ini.tmp"
    else
      awk -v s="[$1]" -v k="$2" -v v="$3" '{print} $0==s{print k"="v}' "$ini" >"$ini.tmp"
    fi
    mv "$ini.tmp" "$ini"
  else
    printf '[%s]\n%s=%s\n' "$1" "$2" "$3" >>"$ini"
  fi
}
set_key LAN IP 127.0.0.1
set_key LAN Port "$controller"
set_key LAN Timeout 300
set_key LAN HttpPort "$http"
set_key LAN IP1 127.0.0.1
set_key LAN Port1 "$board"
# A new demo drives TMC2209 drivers through the simulated driver board, so its panel and the
# temperature gauges are there to try.
if ! grep -q '^Type=.' "$ini"; then set_key DRIVER Type tmc_2209; fi

"$demo/MavlekCNC" "$@"
