#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, into build-fuzz/ or $BUILD_DIR) and runs each for
# SECONDS (default 15), one after the other: scripts/fuzz.sh [SECONDS] [TARGET...]
# FUZZ_NO_BUILD=1 runs the targets of a folder built already (scripts/test.sh runs those of
# its clang build, which has the tests as well).
# The corpora grow in $FUZZ_WORK (default <build dir>/fuzz-work); a crash, a leak, a
# timeout or a failed check stops the script with a non-zero status and leaves the input
# in $FUZZ_WORK/artifacts. FUZZING.md says more.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-15}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(fuzz_number fuzz_data_line fuzz_compile_map fuzz_compile_osm fuzz_map_check)
build_dir=${BUILD_DIR:-build-fuzz}
work=${FUZZ_WORK:-$build_dir/fuzz-work}

if [[ "${FUZZ_NO_BUILD:-}" != 1 ]]; then
  BUILD_DIR="$build_dir" bash scripts/build.sh -DCMAKE_CXX_COMPILER=clang++ \
    -DQUARN_FUZZ=ON -DQUARN_BUILD_GUI=OFF -DQUARN_BUILD_TESTS=OFF -DQUARN_BUILD_BENCH=OFF \
    -DQUARN_BUILD_DOCS=OFF
fi

# Seeds: small inputs of each kind, the test fixtures and the sample map.
seeds_of() {
  case "$1" in
    fuzz_number) echo fuzz/corpus/number ;;
    fuzz_data_line) echo fuzz/corpus/data_line ;;
    fuzz_compile_map) echo tests/data examples ;;
    fuzz_compile_osm) echo fuzz/corpus/osm ;;
    fuzz_map_check) echo fuzz/corpus/map_check tests/data ;;
  esac
}
options_of() {
  case "$1" in
    fuzz_data_line | fuzz_compile_map) echo -dict=fuzz/mp.dict ;;
    fuzz_compile_osm) echo -dict=fuzz/osm.dict ;;
  esac
}

for target in "${targets[@]}"; do
  corpus="$work/corpus/$target"
  mkdir -p "$corpus" "$work/artifacts"
  echo "fuzz: $target for ${seconds}s" >&2
  # shellcheck disable=SC2046
  if ! "$build_dir/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$work/artifacts/$target-" $(options_of "$target") \
      "$corpus" $(seeds_of "$target") >"$work/$target.log" 2>&1; then
    tail -n 60 "$work/$target.log" >&2
    echo "fuzz: $target found a failure; the input is in $work/artifacts" >&2
    exit 1
  fi
  grep -E '^(stat::number_of_executed_units|stat::new_units_added)|cov: .*corp' "$work/$target.log" \
    | tail -n 3 >&2
done
