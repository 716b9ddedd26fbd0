#!/usr/bin/env bash
# Configures and builds into build/ (or the folder given as $BUILD_DIR): everything, or
# the targets named in $BUILD_TARGETS (separated by blanks). $BUILD_DEBUG_INFO is the
# compiler's option for debug information: -g (the default), -g1 (line tables, enough for
# the stack traces of the sanitizers) or -g0 (none); it is given on every run, so one run's
# choice never stays behind in the folder for the next.
# Extra arguments go to CMake: scripts/build.sh -DQUARN_SANITIZE=ON
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
extra=()
[[ "${CI:-}" == "true" ]] && extra+=(-DQUARN_WERROR=ON)
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 ${BUILD_DEBUG_INFO:--g} -DNDEBUG" "${extra[@]}" "$@" >/dev/null
read -ra targets <<<"${BUILD_TARGETS:-}"
cmake --build "$build_dir" ${targets[@]+--target "${targets[@]}"}
