#!/usr/bin/env bash
# The main job: install what is missing, build, compile the bundled sample map and
# print the report.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh >/dev/null
mkdir -p out
./build/cli/quarnc compile -o out/sample.lmp examples/sample.mp
