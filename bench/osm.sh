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
# With "budget" first, the memory budget instead: each extract compiled with the default
# budget and with --max-memory 256M (BUDGET), with the time, the peak RSS, the bytes
# written to temporary files and the ratio to `osmium fileinfo -e` of each, held to:
#  - peak RSS at most the budget + 64 MB under 256M;
#  - under 256M at most 1.5 times the time of the default (the run in memory) from 1 GB;
#  - growth past the budget: between the first size of at least 300 MB and the last,
#    the time growing at most 1.1 times as fast as the file;
#  - the first extract shuffled (objects of each kind in random order, a tenth with
#    negative ids) at most 1.5 times the time of the same objects sorted, and its PBF
#    blocks compressed with LZ4 read.
#   bench/osm.sh budget [SIZE_MB...]   (defaults: 100 300 1000 3000; RUNS=3 by default)
# Temporary bytes are what the compile wrote (getrusage's blocks out) less its output.
# The extracts are generated once (quarn-osmgen --seed 7, PBF) into out/bench and kept
# for later runs. Run it on an idle machine: the figure that counts is the wall time.
set -euo pipefail
cd "$(dirname "$0")/.."
part=compile
if [[ "${1:-}" == budget ]]; then
  part=budget
  shift
fi
sizes=("$@")
if [[ $part == budget ]]; then
  ((${#sizes[@]})) || sizes=(100 300 1000 3000)
  runs=${RUNS:-3}
else
  ((${#sizes[@]})) || sizes=(10 100 1000)
  runs=${RUNS:-5}
fi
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

# One run's wall seconds, peak RSS in MB and bytes written (blocks out), into $run_s,
# $run_mb and $run_written.
measure() {
  /usr/bin/time -f '%e %M %O' -o "$data/time.txt" "$@" >/dev/null 2>&1
  read -r run_s run_kb run_blocks <"$data/time.txt"
  run_mb=$((run_kb / 1024))
  run_written=$((run_blocks * 512))
}

# Medians of RUNS runs of a compile: $med_s seconds, $med_mb MB peak RSS, $med_tmp MB
# written to temporary files (besides the output $out).
compile_medians() {
  local ts=() ms=() ws=()
  for ((r = 0; r < runs; r++)); do
    measure "$@"
    ts+=("$run_s") ms+=("$run_mb") ws+=("$run_written")
  done
  med_s=$(printf '%s\n' "${ts[@]}" | median)
  med_mb=$(printf '%s\n' "${ms[@]}" | median)
  local written
  written=$(printf '%s\n' "${ws[@]}" | median)
  med_tmp=$(((written - $(stat -c %s "$out")) / 1000000))
  ((med_tmp >= 0)) || med_tmp=0
}

if [[ $part == budget ]]; then
  budget=${BUDGET:-256M}
  budget_mb=$((${budget%M}))
  out="$data/osm-out.lmp"
  declare -A spilled_s spilled_bytes
  echo "== quarnc compile within a memory budget: the default against $budget (medians of $runs)"
  for size in "${sizes[@]}"; do
    file=$(extract_of "$size")
    need_free $((size * 2 + 500)) # the temporary files and the output
    cat "$file" >/dev/null
    fw=()
    for ((r = 0; r < runs; r++)); do fw+=("$(wall osmium fileinfo -e "$file")"); done
    tf=$(printf '%s\n' "${fw[@]}" | median)
    compile_medians "$build/cli/quarnc" compile -q -o "$out" "$file"
    ds=$med_s dm=$med_mb dt=$med_tmp
    compile_medians "$build/cli/quarnc" compile -q --max-memory "$budget" -o "$out" "$file"
    bs=$med_s bm=$med_mb bt=$med_tmp
    spilled_s[$size]=$bs
    spilled_bytes[$size]=$(stat -c %s "$file")
    printf '%d MB: fileinfo %.2f s | default: %.2f s (%.2f x fileinfo), peak RSS %d MB, temporary %d MB | %s: %.2f s (%.2f x fileinfo, %.2f x default, target 1.5 from 1 GB), peak RSS %d MB (target %d), temporary %d MB\n' \
      $((spilled_bytes[$size] / 1000000)) "$tf" "$ds" "$(ratio "$ds" "$tf")" "$dm" "$dt" \
      "$budget" "$bs" "$(ratio "$bs" "$tf")" "$(ratio "$bs" "$ds")" "$bm" $((budget_mb + 64)) "$bt"
  done
  first= last=
  for size in "${sizes[@]}"; do
    ((size >= 300)) || continue
    [[ -n "$first" ]] || first=$size
    last=$size
  done
  if [[ -n "$first" && "$first" != "$last" ]]; then
    b=$(ratio "${spilled_bytes[$last]}" "${spilled_bytes[$first]}")
    t=$(ratio "${spilled_s[$last]}" "${spilled_s[$first]}")
    printf '== growth under %s: %s MB to %s MB, %.2f times the bytes in %.2f times the time (target at most %.2f)\n' \
      "$budget" "$first" "$last" "$b" "$t" "$(echo "$b * 1.1" | bc -l)"
  fi

  # The first extract with its objects shuffled within each kind and a tenth of them
  # (and of the references to them) given negative ids; then sorted again by osmium; and
  # its blocks compressed with LZ4.
  file=$(extract_of "${sizes[0]}")
  base="$data/osm-${sizes[0]}"
  if [[ ! -f "$base-shuffled.osm.pbf" ]]; then
    need_free $((sizes[0] * 14 + 500))
    osmium cat "$file" -o "$base.opl" --overwrite
    # ids ending in 3 become negative, in the objects and in the references to them
    awk '
      function negated(ref, kind, id) {
        id = substr(ref, 2)
        return (id % 10 == 3) ? substr(ref, 1, 1) "-" id : ref
      }
      function refs(list, n, parts, i, at, out) {
        n = split(list, parts, ",")
        out = ""
        for (i = 1; i <= n; i++) {
          at = index(parts[i], "@")
          out = out (i > 1 ? "," : "") (at ? negated(substr(parts[i], 1, at - 1)) substr(parts[i], at) : negated(parts[i]))
        }
        return out
      }
      {
        $1 = negated($1)
        for (i = 2; i <= NF; i++)
          if ((substr($i, 1, 1) == "N" || substr($i, 1, 1) == "M") && length($i) > 1)
            $i = substr($i, 1, 1) refs(substr($i, 2))
        print
      }' "$base.opl" >"$base-negative.opl"
    for kind in n w r; do
      grep "^$kind" "$base-negative.opl" | shuf --random-source=<(yes) || true
    done >"$base-shuffled.opl"
    osmium cat "$base-shuffled.opl" -o "$base-shuffled.osm.pbf" --overwrite
    osmium sort "$base-shuffled.osm.pbf" -o "$base-sorted.osm.pbf" --overwrite
    osmium cat "$file" -o "$base-lz4.osm.pbf" -f pbf,pbf_compression=lz4 --overwrite
    rm -f "$base.opl" "$base-negative.opl" "$base-shuffled.opl"
  fi
  declare -A order_s
  for variant in sorted shuffled; do
    for memory in default budget; do
      extra=()
      [[ $memory == default ]] || extra=(--max-memory "$budget")
      compile_medians "$build/cli/quarnc" compile -q "${extra[@]}" -o "$out" "$base-$variant.osm.pbf"
      order_s[$variant-$memory]=$med_s
      printf '%s MB %s, budget %s: %.2f s, peak RSS %d MB, temporary %d MB\n' "${sizes[0]}" \
        "$variant" "$([[ $memory == default ]] && echo default || echo "$budget")" "$med_s" \
        "$med_mb" "$med_tmp"
    done
  done
  printf '== shuffled against sorted: %.2f with the default budget, %.2f under %s (target 1.5)\n' \
    "$(ratio "${order_s[shuffled-default]}" "${order_s[sorted-default]}")" \
    "$(ratio "${order_s[shuffled-budget]}" "${order_s[sorted-budget]}")" "$budget"
  compile_medians "$build/cli/quarnc" compile -q -o "$out" "$base-lz4.osm.pbf"
  printf '%s MB with LZ4 blocks: %.2f s, peak RSS %d MB\n' "${sizes[0]}" "$med_s" "$med_mb"
  exit 0
fi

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
