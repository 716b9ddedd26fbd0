#!/usr/bin/env bash
# Configures and builds into build/ (or the folder given as $BUILD_DIR): everything, or
# the targets named in $BUILD_TARGETS (separated by blanks).
# Extra arguments go to CMake: scripts/build.sh -DQUARN_SANITIZE=ON
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
extra=()
[[ "${CI:-}" == "true" ]] && extra+=(-DQUARN_WERROR=ON)
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" "$@" >/dev/null
read -ra targets <<<"${BUILD_TARGETS:-}"
cmake --build "$build_dir" ${targets[@]+--target "${targets[@]}"}
