#!/usr/bin/env bash
# The whole test suite: install what is missing, build, run every test; then the same
# tests again in a build with AddressSanitizer and UndefinedBehaviorSanitizer; then a
# short run of every fuzz target (FUZZING.md), which fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

bash scripts/build.sh
ctest --test-dir build --output-on-failure -j "$jobs"

BUILD_DIR=build-asan bash scripts/build.sh -DQUARN_SANITIZE=ON -DQUARN_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

bash scripts/fuzz.sh 15
