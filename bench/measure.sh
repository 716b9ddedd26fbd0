# Helpers that the benchmark scripts source: bench/e2e.sh and bench/osm.sh. They expect
# $data, the folder of generated inputs and of the time file, and $bench, the script's
# name for its messages.

# Needs MB megabytes free in the data folder, or stops with a message.
need_free() {
  local free_mb
  free_mb=$(df -Pm "$data" | awk 'NR==2 {print $4}')
  if ((free_mb < $1)); then
    echo "$bench: needs about $1 MB free in $data, has $free_mb MB" >&2
    exit 1
  fi
}

# The median of the numbers on standard input, one a line.
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# The peak resident memory of one run, in MB.
peak_rss() {
  /usr/bin/time -f '%M' -o "$data/time.txt" "$@" >/dev/null
  echo $(($(cat "$data/time.txt") / 1024))
}
