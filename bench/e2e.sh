#!/usr/bin/env bash
# End-to-end measurements of quarnc compile, each against the limit it is held to:
#  1. throughput against a plain line count of the same file (memchr over 1 MiB blocks),
#     on generated maps with a fifth and a half of their bytes in selected objects: wall
#     time and processor time, medians of RUNS runs alternating the two commands; their
#     ratio; the peak resident memory of one compile and the size of its output;
#  2. the peak resident memory and time of the first map concatenated five times;
#  3. linearity: a map of a tenth of SIZE_MB against the full one, for both shares;
#  4. the window's load command against quarnc (bench/load.sh, a 300 MB map).
#   bench/e2e.sh [SIZE_MB] [RUNS]      (defaults: 1100 MB, 5 runs)
# E2E_PARTS picks the parts to run (default "1 2 3 4"). Run it on an idle machine: the
# figure that counts is the wall time. The maps are kept in out/bench for later runs.
set -euo pipefail
cd "$(dirname "$0")/.."
size_mb=${1:-1100}
runs=${2:-5}
parts=${E2E_PARTS:-1 2 3 4}
build=${BUILD_DIR:-build}
data=${BENCH_DATA:-out/bench}
bench=e2e
source bench/measure.sh
export BUILD_DIR=$build BENCH_DATA=$data

bash scripts/setup.sh
bash scripts/build.sh -DQUARN_BUILD_BENCH=ON >/dev/null
mkdir -p "$data"
wants() { [[ " $parts " == *" $1 "* ]]; }

# The generated map of a share and a size, made once.
map_of() {
  local map="$data/map-$1-$2.mp"
  if [[ ! -f "$map" ]]; then
    need_free $(( $2 + 500 ))
    "$build/bench/quarn-genmap" -o "$map" --size-mb "$2" --selected-share "$1" --seed 7
  fi
  echo "$map"
}

# Wall seconds, then processor seconds (user + system, all threads), of one run.
timed() {
  /usr/bin/time -f '%e %U %S' -o "$data/time.txt" "$@" >/dev/null
  awk '{printf "%s %.2f\n", $1, $2 + $3}' "$data/time.txt"
}
compile=("$build/cli/quarnc" compile -o "$data/out.lmp")
count=("$build/bench/quarn-linecount")
# Median wall and processor seconds of RUNS compiles of a map.
compile_medians() {
  local walls=() cpus=() r w c
  cat "$1" >/dev/null # warm the page cache
  for ((r = 0; r < runs; r++)); do
    read -r w c < <(timed "${compile[@]}" "$1")
    walls+=("$w"); cpus+=("$c")
  done
  echo "$(printf '%s\n' "${walls[@]}" | median) $(printf '%s\n' "${cpus[@]}" | median)"
}

if wants 1; then
  echo "== throughput against a line count ($size_mb MB maps, medians of $runs)"
  for share in 0.2 0.5; do
    map=$(map_of "$share" "$size_mb")
    bytes=$(stat -c %s "$map")
    cat "$map" >/dev/null
    cw=(); cc=(); lw=()
    for ((r = 0; r < runs; r++)); do
      read -r w c < <(timed "${compile[@]}" "$map"); cw+=("$w"); cc+=("$c")
      read -r w c < <(timed "${count[@]}" "$map"); lw+=("$w")
    done
    tc=$(printf '%s\n' "${cw[@]}" | median)
    cpu=$(printf '%s\n' "${cc[@]}" | median)
    tl=$(printf '%s\n' "${lw[@]}" | median)
    rss=$(peak_rss "${compile[@]}" "$map")
    out_mb=$(( $(stat -c %s "$data/out.lmp") / 1000000 ))
    printf 'share %s: %d MB  compile %.2f s (%.0f MB/s, %.2f s CPU)  line count %.2f s (%.0f MB/s)  ratio %.2f  peak RSS %d MB (output %d MB)\n' \
      "$share" $(( bytes / 1000000 )) "$tc" "$(echo "$bytes / $tc / 1000000" | bc -l)" "$cpu" \
      "$tl" "$(echo "$bytes / $tl / 1000000" | bc -l)" "$(echo "$tl / $tc" | bc -l)" "$rss" "$out_mb"
  done
fi

if wants 2; then
  echo "== the one-fifth map concatenated five times"
  map=$(map_of 0.2 "$size_mb")
  five="$data/map-0.2-$size_mb-x5.mp"
  if [[ ! -f "$five" ]]; then
    need_free $(( size_mb * 5 + 500 ))
    for i in 1 2 3 4 5; do cat "$map"; done >"$five"
  fi
  bytes=$(stat -c %s "$five")
  read -r w c < <(timed "${compile[@]}" "$five")
  rss=$(peak_rss "${compile[@]}" "$five")
  out_mb=$(( $(stat -c %s "$data/out.lmp") / 1000000 ))
  printf 'five times: %d MB  compile %.2f s (%.2f s CPU)  peak RSS %d MB (output %d MB, limit %d MB)\n' \
    $(( bytes / 1000000 )) "$w" "$c" "$rss" "$out_mb" $(( 300 + out_mb ))
  [[ -n "${E2E_KEEP_FIVE:-}" ]] || rm -f "$five"
fi

if wants 3; then
  small_mb=$(( size_mb / 10 ))
  echo "== linearity: $small_mb MB against $size_mb MB (medians of $runs)"
  for share in 0.2 0.5; do
    small=$(map_of "$share" "$small_mb")
    large=$(map_of "$share" "$size_mb")
    read -r ts cs < <(compile_medians "$small")
    read -r tl cl < <(compile_medians "$large")
    printf 'share %s: %d MB %.3f s, %d MB %.3f s: %.2f times the bytes in %.2f times the time (CPU %.2f times)\n' \
      "$share" $(( $(stat -c %s "$small") / 1000000 )) "$ts" $(( $(stat -c %s "$large") / 1000000 )) "$tl" \
      "$(echo "$(stat -c %s "$large") / $(stat -c %s "$small")" | bc -l)" "$(echo "$tl / $ts" | bc -l)" \
      "$(echo "$cl / $cs" | bc -l)"
  done
fi

if wants 4; then
  echo "== the window's load command against quarnc"
  bash bench/load.sh 300 "$(( runs > 7 ? runs : 7 ))" | tail -1
fi
