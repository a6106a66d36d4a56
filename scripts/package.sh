#!/usr/bin/env bash
# Builds the Debian package of MavlekCNC: a Release build in build-package/ (a folder of its
# own, so the test and run builds are left alone), then CPack. Prints the path of the .deb.
#
#   bash scripts/package.sh              # build-package/mavlekcnc_<version>_<arch>.deb
#   MAVLEK_JOBS=1 bash scripts/package.sh   # fewer compile jobs (default 2)
#
# Install it with: sudo apt-get install ./build-package/mavlekcnc_*.deb
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
dir="$root/build-package"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMAVLEK_SANITIZE=OFF \
  -DMAVLEK_BUILD_TESTS=OFF -DMAVLEK_BUILD_BENCH=OFF
cmake --build "$dir" -j "${MAVLEK_JOBS:-2}"
rm -f "$dir"/mavlekcnc_*.deb
(cd "$dir" && cpack -G DEB)
deb="$(ls "$dir"/mavlekcnc_*.deb)"
echo "Package: $deb"
dpkg-deb --info "$deb" | sed -n 's/^ *\(Package\|Version\|Architecture\|Depends\):/  &/p'
