#!/usr/bin/env bash
# The main job: install what quarnc's build needs and is missing, build quarnc alone (no
# window, tests, benchmarks or man pages) into a folder of its own, build-sample/, compile
# the bundled sample map and print the report.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh quarnc
BUILD_DIR=build-sample BUILD_TARGETS=quarnc BUILD_DEBUG_INFO=-g0 bash scripts/build.sh \
  -DQUARN_BUILD_GUI=OFF -DQUARN_BUILD_TESTS=OFF -DQUARN_BUILD_BENCH=OFF -DQUARN_BUILD_DOCS=OFF \
  >/dev/null
mkdir -p out
./build-sample/cli/quarnc compile -o out/sample.lmp examples/sample.mp
