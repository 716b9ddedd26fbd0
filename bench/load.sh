#!/usr/bin/env bash
# The window's load command against quarnc compile on one generated map: generates (once)
# a map of SIZE_MB with a fifth of its bytes in selected objects, warms the page cache,
# then runs both RUNS times, interleaved, and prints the medians of the wall time and of
# the processor time (user and system, all threads) and their ratios.
#   bench/load.sh [SIZE_MB] [RUNS]      (defaults: 300 MB, 7 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
size_mb=${1:-300}
runs=${2:-7}
build=${BUILD_DIR:-build}
data=${BENCH_DATA:-out/bench}

cmake --build "$build" -j2 --target load_bench quarn-genmap quarnc >/dev/null
mkdir -p "$data"
map="$data/map-0.2-$size_mb.mp"
[[ -f "$map" ]] || "$build/bench/quarn-genmap" -o "$map" --size-mb "$size_mb" --selected-share 0.2 --seed 7
cat "$map" >/dev/null # warm the page cache

QT_QPA_PLATFORM=offscreen "$build/bench/load_bench" "$map" \
    --benchmark_repetitions="$runs" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true | tee "$data/load-bench.txt"
awk '/_median/ {
       for (i = 1; i <= NF; i++) if ($i ~ /^cpu_s=/) c = substr($i, 7)
       if ($1 ~ /^BM_WindowLoad/) { w = $2; wc = c } else if ($1 ~ /^BM_Quarnc/) { q = $2; qc = c }
     }
     END { if (q > 0 && qc > 0) printf "window / quarnc, medians: wall %.3f, cpu %.3f\n", w / q, wc / qc }' "$data/load-bench.txt"
