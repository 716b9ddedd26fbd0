#!/usr/bin/env bash
# End-to-end throughput of quarnc compile against a plain line count of the same file.
# Generates (once) a map of SIZE_MB for each share of selected Data bytes, warms the page
# cache, then alternates the two commands RUNS times and prints the medians in MB/s,
# their ratio, and the peak resident memory of one compile.
#   bench/e2e.sh [SIZE_MB] [RUNS]      (defaults: 1100 MB, 5 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
size_mb=${1:-1100}
runs=${2:-5}
build=${BUILD_DIR:-build}
data=${BENCH_DATA:-out/bench}

bash scripts/setup.sh
BUILD_DIR=$build bash scripts/build.sh -DQUARN_BUILD_BENCH=ON >/dev/null
mkdir -p "$data"

need_mb=$(( size_mb * 2 + 200 ))
free_mb=$(df -Pm "$data" | awk 'NR==2 {print $4}')
for share in 0.2 0.5; do [[ -f "$data/map-$share-$size_mb.mp" ]] && need_mb=$(( need_mb - size_mb )); done
if (( free_mb < need_mb )); then
  echo "e2e: needs about $need_mb MB free in $data, has $free_mb MB" >&2
  exit 1
fi

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
seconds() { local s e; s=$(date +%s.%N); "$@" >/dev/null; e=$(date +%s.%N); echo "$e - $s" | bc -l; }

for share in 0.2 0.5; do
  map="$data/map-$share-$size_mb.mp"
  [[ -f "$map" ]] || "$build/bench/quarn-genmap" -o "$map" --size-mb "$size_mb" --selected-share "$share" --seed 7
  bytes=$(stat -c %s "$map")
  cat "$map" >/dev/null # warm the page cache
  compile_times=(); count_times=()
  for ((r = 0; r < runs; r++)); do
    compile_times+=("$(seconds "$build/cli/quarnc" compile -o "$data/out.lmp" "$map")")
    count_times+=("$(seconds "$build/bench/quarn-linecount" "$map")")
  done
  tc=$(printf '%s\n' "${compile_times[@]}" | median)
  tl=$(printf '%s\n' "${count_times[@]}" | median)
  rss=$( { /usr/bin/time -v "$build/cli/quarnc" compile -o "$data/out.lmp" "$map" >/dev/null; } 2>&1 |
         awk -F: '/Maximum resident/ {gsub(/ /, "", $2); print $2}')
  out_mb=$(( $(stat -c %s "$data/out.lmp") / 1000000 ))
  printf 'share %s: %d MB  compile %.0f MB/s  line count %.0f MB/s  ratio %.2f  peak RSS %d MB (output %d MB)\n' \
    "$share" $(( bytes / 1000000 )) "$(echo "$bytes / $tc / 1000000" | bc -l)" \
    "$(echo "$bytes / $tl / 1000000" | bc -l)" "$(echo "$tl / $tc" | bc -l)" $(( rss / 1024 )) "$out_mb"
done
