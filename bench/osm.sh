#!/usr/bin/env bash
# quarnc compile of OpenStreetMap extracts against osmium-tool on the same files, each
# figure against the target it is held to:
#  - time: medians of RUNS runs of three commands in turn on a warm page cache: quarnc
#    compile; `osmium fileinfo -e` (one full decode of the file); and `osmium tags-filter
#    FILE building addr:housenumber place`, what a user runs to cut a country down before
#    converting it. Targets: quarnc / fileinfo at most 3.5, quarnc / tags-filter below 1;
#  - memory: quarnc's peak resident memory against 300 MB + the output + 24 bytes for each
#    node of a selected object (counted as the nodes that tags-filter keeps: the nodes of
#    the selected ways and relations and the selected nodes, somewhat more than quarnc
#    keeps, since tags-filter takes every place value and place nodes too);
#  - growth: each size against the one before it, the time growing at most 1.1 times as
#    fast as the file (10 times the file in at most 11 times the time).
#   bench/osm.sh [SIZE_MB...]      (defaults: 10 100 1000; RUNS=5 by default)
# The extracts are generated once (quarn-osmgen --seed 7, PBF) into out/bench and kept
# for later runs. Run it on an idle machine: the figure that counts is the wall time.
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=("$@")
((${#sizes[@]})) || sizes=(10 100 1000)
runs=${RUNS:-5}
build=${BUILD_DIR:-build}
data=${BENCH_DATA:-out/bench}
bench=osm
source bench/measure.sh

if ! command -v osmium >/dev/null; then
  echo "osm: needs osmium (Debian package osmium-tool)" >&2
  exit 1
fi
[[ -f "$build/build.ninja" ]] || BUILD_DIR=$build bash scripts/build.sh >/dev/null
cmake --build "$build" --target quarnc quarn-osmgen >/dev/null
mkdir -p "$data"

# The generated extract of a size, made once.
extract_of() {
  local file="$data/osm-$1.osm.pbf"
  if [[ ! -f "$file" ]]; then
    need_free $(($1 * 3 + 500)) # the extract, the filtered copy and the output
    "$build/bench/quarn-osmgen" -o "$file" --size-mb "$1" --seed 7 >&2
  fi
  echo "$file"
}

# Wall seconds of one run.
wall() {
  /usr/bin/time -f '%e' -o "$data/time.txt" "$@" >/dev/null 2>&1
  cat "$data/time.txt"
}
ratio() { echo "$1 / $2" | bc -l; }

declare -A seconds bytes
echo "== quarnc compile against osmium (medians of $runs)"
for size in "${sizes[@]}"; do
  file=$(extract_of "$size")
  out="$data/osm-out.lmp"
  filtered="$data/osm-filtered.osm.pbf"
  compile=("$build/cli/quarnc" compile -o "$out" "$file")
  fileinfo=(osmium fileinfo -e "$file")
  filter=(osmium tags-filter "$file" building addr:housenumber place -o "$filtered" --overwrite)
  cat "$file" >/dev/null # warm the page cache
  cw=() fw=() tw=()
  for ((r = 0; r < runs; r++)); do
    cw+=("$(wall "${compile[@]}")")
    fw+=("$(wall "${fileinfo[@]}")")
    tw+=("$(wall "${filter[@]}")")
  done
  tc=$(printf '%s\n' "${cw[@]}" | median)
  tf=$(printf '%s\n' "${fw[@]}" | median)
  tt=$(printf '%s\n' "${tw[@]}" | median)
  rss=$(peak_rss "${compile[@]}")
  out_mb=$(($(stat -c %s "$out") / 1000000))
  nodes=$(osmium fileinfo -e -g data.count.nodes "$filtered")
  limit=$((300 + out_mb + nodes * 24 / 1000000))
  seconds[$size]=$tc
  bytes[$size]=$(stat -c %s "$file")
  printf '%d MB (%d selected nodes): quarnc %.2f s, fileinfo %.2f s, tags-filter %.2f s; quarnc / fileinfo %.2f (target 3.5), quarnc / tags-filter %.2f (target 1); peak RSS %d MB (limit %d MB, output %d MB)\n' \
    $((bytes[$size] / 1000000)) "$nodes" "$tc" "$tf" "$tt" "$(ratio "$tc" "$tf")" \
    "$(ratio "$tc" "$tt")" "$rss" "$limit" "$out_mb"
done

if ((${#sizes[@]} > 1)); then
  echo "== growth"
  previous=
  for size in "${sizes[@]}"; do
    if [[ -n "$previous" ]]; then
      b=$(ratio "${bytes[$size]}" "${bytes[$previous]}")
      t=$(ratio "${seconds[$size]}" "${seconds[$previous]}")
      printf '%s MB to %s MB: %.2f times the bytes in %.2f times the time (target at most %.2f)\n' \
        "$previous" "$size" "$b" "$t" "$(echo "$b * 1.1" | bc -l)"
    fi
    previous=$size
  done
fi
