#!/usr/bin/env bash
# Runs the sample commands of README.md and docs/*.md and compares what they print with
# the text the page shows, so that the pages cannot drift from the programs.
#   tests/docs_test.sh QUARNC REPOSITORY [--without-render]
#
# A sample is a comment line, which a reader of the page does not see, right before a
# fenced block:
#   <!-- docs-test: quarnc compile -o sample.lmp sample.mp -->
#   ```
#   Import of data from file sample.mp
#   ...
#   ```
# The commands run with bash in an empty temporary folder that holds a copy of the
# examples (examples/sample.mp, examples/town.osm.pbf), with the quarnc under test first on PATH; they must succeed, and
# what they print (standard output and standard error together) must be the block's text.
# The only things that may differ are the elapsed times of a compile report: "Elapsed time:"
# followed by any time, and a JSON report's "elapsedSeconds" followed by any number, match
# whatever time the page shows.
# With --without-render (quarnc built without the window), samples of quarnc render are
# passed over.
set -euo pipefail

if (($# < 2 || $# > 3)) || [[ $# == 3 && "$3" != --without-render ]]; then
  echo "usage: $0 QUARNC REPOSITORY [--without-render]" >&2
  exit 2
fi
quarnc=$(realpath "$1")
repository=$2
without_render=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What is left of an output once the times that may differ are made one.
normalised() {
  sed -E -e 's/^(File compilation finished\. Elapsed time: )[0-9]+:[0-9]{2}:[0-9]{2}$/\1H:MM:SS/' \
    -e 's/^( *"elapsedSeconds": )[0-9]+(\.[0-9]+)?(,?)$/\1S\3/'
}

samples=0
failures=0
skipped=0

# Runs one sample: its commands, its expected text, where it stands in the docs.
check_sample() {
  local commands=$1 expected=$2 where=$3
  if [[ "$without_render" == --without-render && "$commands" == *"quarnc render"* ]]; then
    echo "docs-test: $where: passed over (quarnc without render)"
    skipped=$((skipped + 1))
    return
  fi
  samples=$((samples + 1))
  local folder="$work/$samples"
  mkdir "$folder"
  cp "$repository"/examples/* "$folder/"
  local status=0
  (cd "$folder" && PATH="$(dirname "$quarnc"):$PATH" LC_ALL=C bash -c "$commands") \
    </dev/null >"$work/actual" 2>&1 || status=$?
  if ((status != 0)); then
    echo "docs-test: $where: '$commands' failed with status $status:" >&2
    cat "$work/actual" >&2
    failures=$((failures + 1))
    return
  fi
  printf '%s' "$expected" | normalised >"$work/expected"
  normalised <"$work/actual" >"$work/actual-normalised"
  if ! diff -u --label "$where (shown)" --label "$commands (printed)" \
      "$work/expected" "$work/actual-normalised" >&2; then
    echo "docs-test: $where: the page shows other text than '$commands' prints" >&2
    failures=$((failures + 1))
    return
  fi
  echo "docs-test: $where: ok"
}

marker='^<!-- docs-test: (.*) -->$'
shopt -s nullglob
for page in "$repository/README.md" "$repository"/docs/*.md; do
  name=${page#"$repository/"}
  number=0
  commands=
  while IFS= read -r line || [[ -n "$line" ]]; do
    number=$((number + 1))
    if [[ -n "$commands" ]]; then
      # The line after a marker opens the block; the block's lines up to the closing fence
      # are the expected text.
      if [[ "$line" != '```'* ]]; then
        echo "docs-test: $name:$marker_line: a docs-test comment must be followed by a fenced block" >&2
        failures=$((failures + 1))
        commands=
        continue
      fi
      expected=
      closed=
      while IFS= read -r line; do
        number=$((number + 1))
        if [[ "$line" == '```' ]]; then
          closed=1
          break
        fi
        expected+="$line"$'\n'
      done
      if [[ -z "$closed" ]]; then
        echo "docs-test: $name: the block after line $marker_line is never closed" >&2
        failures=$((failures + 1))
        commands=
        break
      fi
      check_sample "$commands" "$expected" "$name:$marker_line"
      commands=
    elif [[ "$line" =~ $marker ]]; then
      commands=${BASH_REMATCH[1]}
      marker_line=$number
    fi
  done <"$page"
  if [[ -n "$commands" ]]; then
    echo "docs-test: $name:$marker_line: a docs-test comment must be followed by a fenced block" >&2
    failures=$((failures + 1))
  fi
done

echo "docs-test: $samples samples checked, $failures failed, $skipped passed over"
if ((samples + skipped == 0)); then
  echo "docs-test: no sample found: is the <!-- docs-test: ... --> marking still in use?" >&2
  exit 1
fi
((failures == 0))
