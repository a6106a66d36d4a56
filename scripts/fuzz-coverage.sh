#!/usr/bin/env bash
# Branch coverage of the readers from the fuzz corpora: builds the fuzz targets as replay programs
# with clang's source-based coverage in build-cov/, replays each over its kept inputs
# (fuzz/corpus/<target>, the fixtures) and the corpus grown by scripts/fuzz.sh
# (build-fuzz/corpus/<target>), and prints llvm-cov's report of the reader sources, branch
# columns included. The line-by-line view of a file, to see which branches were missed:
#   llvm-cov-14 show -show-branches=count -instr-profile build-cov/coverage/all.profdata \
#     build-cov/mavlek_fuzz_dxf_reader src/dxf/DxfReader.cpp
#   bash scripts/fuzz-coverage.sh [TARGET...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
all=(dxf_reader gcode controller_lines board_replies project_file tool_library sim_lines)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")
llvm_cov="$(command -v llvm-cov-14 || command -v llvm-cov)"
llvm_profdata="$(command -v llvm-profdata-14 || command -v llvm-profdata)"
build="$root/build-cov"
mkdir -p "$build"
buildlog="$build/build.log"
flags="-fprofile-instr-generate -fcoverage-mapping"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
  -DMAVLEK_BUILD_TESTS=OFF -DMAVLEK_BUILD_BENCH=OFF >"$buildlog" 2>&1 || { cat "$buildlog" >&2; exit 1; }
cmake --build "$build" --target "${targets[@]/#/mavlek_fuzz_}" -j "${FUZZ_BUILD_JOBS:-2}" >>"$buildlog" 2>&1 ||
  { sed -n '/FAILED/,$p' "$buildlog" >&2; exit 1; }

profiles="$build/coverage"
rm -rf "$profiles"
mkdir -p "$profiles"
objects=()
for target in "${targets[@]}"; do
  inputs=("$root/fuzz/corpus/$target")
  if [ "$target" = dxf_reader ]; then inputs+=("$root/tests/dxf/fixtures" "$root/tests/cam/fixtures"); fi
  [ -d "$root/build-fuzz/corpus/$target" ] && inputs+=("$root/build-fuzz/corpus/$target")
  echo "$target: $(LLVM_PROFILE_FILE="$profiles/$target.profraw" "$build/mavlek_fuzz_$target" "${inputs[@]}")"
  objects+=(-object "$build/mavlek_fuzz_$target")
done
"$llvm_profdata" merge -sparse "$profiles"/*.profraw -o "$profiles/all.profdata"

# The readers of outside input and what they hand it to.
sources=(
  src/dxf/DxfReader.cpp src/dxf/DxfPairReader.h src/dxf/DxfDrawingSetup.cpp src/dxf/DxfPieceJoiner.cpp
  src/dxf/DxfReadReport.cpp
  src/controller/GCodeCleaner.cpp src/controller/GCodeProgram.cpp src/views/GCodePreview.cpp
  src/controller/ControllerProtocol.cpp src/controller/MachineSettingsListing.cpp src/controller/LineFraming.cpp
  src/controller/ProgramRunner.cpp src/controller/GCodeStreamer.cpp
  src/controller/DriverBoardProtocol.cpp src/controller/DriverBoardSession.cpp
  src/cam/ProjectFile.cpp src/cam/ToolLibrary.cpp
  tools/mavlek-sim/SimLineSplitter.cpp tools/mavlek-sim/SimMachine.cpp tools/mavlek-sim/SimClientSession.cpp
  tools/mavlek-sim/SimHttpRequest.cpp tools/mavlek-sim/SimBoard.cpp
)
# Only the files of the targets built; the first object is the main one, the rest follow -object.
"$llvm_cov" report "${objects[1]}" "${objects[@]:2}" -instr-profile "$profiles/all.profdata" \
  -show-branch-summary "${sources[@]/#/$root/}" | sed "s|$root/||"
