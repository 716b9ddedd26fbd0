#!/usr/bin/env bash
# Checks that every C++ file of the repository is formatted as .clang-format says, with
# clang-format 14 (scripts/setup.sh installs it). Lists the files that differ and exits
# with 1; it changes nothing. scripts/test.sh runs it first.
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=clang-format-14

if ! command -v "$clang_format" >/dev/null; then
  echo "check-format: $clang_format not found; scripts/setup.sh installs it" >&2
  exit 1
fi

mapfile -t files < <(git ls-files '*.cpp' '*.h')
if ((${#files[@]} == 0)); then
  echo "check-format: git lists no C++ file here" >&2
  exit 1
fi

# One run over all the files is several times faster than a run per file; the files that
# differ are those named by its warnings.
status=0
output=$("$clang_format" --dry-run -Werror "${files[@]}" 2>&1) || status=$?
mapfile -t differ < <(grep -E '^[^:]+:[0-9]+:[0-9]+: error: code should be clang-formatted' \
  <<<"$output" | cut -d: -f1 | sort -u)

if ((${#differ[@]})); then
  echo "check-format: ${#differ[@]} of ${#files[@]} C++ files differ from .clang-format:" >&2
  printf '  %s\n' "${differ[@]}" >&2
  echo "Format them with: $clang_format -i ${differ[*]}" >&2
  exit 1
fi
if ((status != 0)); then
  # Not a difference of format: a file that cannot be read, or a broken .clang-format.
  echo "check-format: $clang_format failed:" >&2
  echo "$output" >&2
  exit 1
fi
echo "check-format: all ${#files[@]} C++ files are formatted" >&2
