#!/usr/bin/env bash
# The whole test suite: install what is missing, check the format of every C++ file, build
# with GCC and run every test; then build with clang, AddressSanitizer,
# UndefinedBehaviorSanitizer and libFuzzer's coverage hooks, and run every test again in
# that build; then the tests of the threads that compile a file under ThreadSanitizer;
# then a short run of every fuzz target of the clang build (FUZZING.md), which fails on
# any finding. Each step says how long it took.
# The folders: build/ (GCC; without debug information when CI=true), build-asan/ (clang,
# sanitizers and fuzz targets; line tables only) and build-tsan/ (GCC, ThreadSanitizer,
# the three test programs of the threads; line tables only).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
started=$SECONDS
# lld links the many test programs two to three times faster than the default linker.
linker=-DQUARN_LINKER=lld

# step NAME COMMAND...: runs the command, then tells how long it took.
step() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "test: $name took $((SECONDS - start)) s (all so far $((SECONDS - started)) s)" >&2
}

step setup bash scripts/setup.sh test
step "format check" bash scripts/check-format.sh

# No one debugs in CI's plain build; on a developer's machine it keeps its debug information.
plain_debug=-g
[[ "${CI:-}" == "true" ]] && plain_debug=-g0
BUILD_DEBUG_INFO=$plain_debug step "plain build" bash scripts/build.sh "$linker"
step "plain tests" ctest --test-dir build --output-on-failure -j "$jobs"
if ! ctest --test-dir build -N -L package | grep -q 'Total Tests: [1-9]'; then
  echo "test: the package's test is missing from the plain run" >&2
  exit 1
fi

# One clang build serves the sanitized tests and the fuzz targets. The window's tests run
# here too, headless; leaks that system libraries keep for the life of the process are
# silenced by tests/lsan.supp, every other leak fails a test.
BUILD_DIR=build-asan BUILD_DEBUG_INFO=-g1 step "sanitized build" bash scripts/build.sh "$linker" \
  -DCMAKE_CXX_COMPILER=clang++ -DQUARN_FUZZ=ON -DQUARN_BUILD_BENCH=OFF -DQUARN_BUILD_DOCS=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
  step "sanitized tests" ctest --test-dir build-asan --output-on-failure -j "$jobs"
if ! ctest --test-dir build-asan -N -L ui | grep -q 'Total Tests: [1-9]'; then
  echo "test: the window's tests are missing from the sanitizer run" >&2
  exit 1
fi

# The threads of a compilation (the pipeline that reads and parses ahead of the compiling
# thread, quarnc's write-behind): the tests that run them, any data race failing them.
BUILD_DIR=build-tsan BUILD_DEBUG_INFO=-g1 \
  BUILD_TARGETS="chunk_pipeline_test driver_test compiled_store_test" \
  step "ThreadSanitizer build" bash scripts/build.sh "$linker" -DQUARN_SANITIZE_THREAD=ON \
  -DQUARN_BUILD_GUI=OFF -DQUARN_BUILD_BENCH=OFF -DQUARN_BUILD_DOCS=OFF
# GCC 12's ThreadSanitizer maps its shadow memory at fixed places, which a system that
# randomizes the address space more than it expects may have given away: where allowed,
# the tests run without that randomization.
fixed_layout=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
  fixed_layout=(setarch "$(uname -m)" -R)
fi
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" step "ThreadSanitizer tests" \
  "${fixed_layout[@]}" ctest --test-dir build-tsan --output-on-failure -j "$jobs" \
  -R '^(ChunkPipeline|Driver|WriteBehind)\.'
if ! ctest --test-dir build-tsan -N -R '^ChunkPipeline\.' | grep -q 'Total Tests: [1-9]'; then
  echo "test: the pipeline's tests are missing from the ThreadSanitizer run" >&2
  exit 1
fi

BUILD_DIR=build-asan FUZZ_NO_BUILD=1 step fuzzing bash scripts/fuzz.sh 15
