#!/usr/bin/env bash
# The whole test suite: install what is missing, check the format of every C++ file, build,
# run every test; then the same tests again in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer; then the tests of the threads that compile a file under
# ThreadSanitizer; then a short run of every fuzz target (FUZZING.md), which fails on any
# finding.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/check-format.sh
jobs=$(nproc)

bash scripts/build.sh
ctest --test-dir build --output-on-failure -j "$jobs"

# The window's tests run here too, headless; leaks that system libraries keep for the
# life of the process are silenced by tests/lsan.supp, every other leak fails a test.
BUILD_DIR=build-asan bash scripts/build.sh -DQUARN_SANITIZE=ON -DQUARN_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
if ! ctest --test-dir build-asan -N -L ui | grep -q 'Total Tests: [1-9]'; then
  echo "test: the window's tests are missing from the sanitizer run" >&2
  exit 1
fi

# The threads of a compilation (the pipeline that reads and parses ahead of the compiling
# thread, quarnc's write-behind): the tests that run them, any data race failing them.
BUILD_DIR=build-tsan BUILD_TARGETS="chunk_pipeline_test driver_test compiled_store_test" \
  bash scripts/build.sh -DQUARN_SANITIZE_THREAD=ON -DQUARN_BUILD_GUI=OFF -DQUARN_BUILD_BENCH=OFF
# GCC 12's ThreadSanitizer maps its shadow memory at fixed places, which a system that
# randomizes the address space more than it expects may have given away: where allowed,
# the tests run without that randomization.
fixed_layout=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
  fixed_layout=(setarch "$(uname -m)" -R)
fi
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "${fixed_layout[@]}" \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R '^(ChunkPipeline|Driver|WriteBehind)\.'
if ! ctest --test-dir build-tsan -N -R '^ChunkPipeline\.' | grep -q 'Total Tests: [1-9]'; then
  echo "test: the pipeline's tests are missing from the ThreadSanitizer run" >&2
  exit 1
fi

bash scripts/fuzz.sh 15
