#!/usr/bin/env bash
# Checks the bash completion of quarnc (desktop/quarnc.bash-completion) against the help
# of a built quarnc, so that it follows the options as they change:
#   tests/completion_test.sh QUARNC REPOSITORY
# - the commands offered are those `quarnc --help` lists, and the options offered at the
#   top and for each command are exactly those its --help lists;
# - a value the help shows as a choice (TEXT:{text,json}, 0|1|2, CP|file) is offered as
#   those words, a code page (CP) as the ANSI code pages;
# - in a folder that holds a file of every suffix in lower, upper and mixed case and files
#   that merely look alike, the files offered where a command reads or writes one are
#   exactly those whose suffix its help names (compile's inputs, .lmp for a compiled map,
#   the output of -o), and the folders.
# It sources the completion as bash does, after bash-completion's own functions, sets
# COMP_WORDS and COMP_CWORD and calls _quarnc.
set -o pipefail

if (($# != 2)); then
  echo "usage: $0 QUARNC REPOSITORY" >&2
  exit 2
fi
quarnc=$(realpath "$1")
repository=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

bash_completion=/usr/share/bash-completion/bash_completion
if [[ ! -r $bash_completion ]]; then
  echo "completion-test: $bash_completion is missing: install bash-completion (bash scripts/setup.sh test)" >&2
  exit 1
fi
# shellcheck source=/dev/null
source "$bash_completion"
# shellcheck source=../desktop/quarnc.bash-completion
source "$repository/desktop/quarnc.bash-completion"
if ! declare -F _quarnc >/dev/null; then
  echo "completion-test: desktop/quarnc.bash-completion defines no _quarnc" >&2
  exit 1
fi
# The completion runs the quarnc it completes: the one under test.
PATH="$(dirname "$quarnc"):$PATH"

failures=0
fail() {
  echo "completion-test: $*" >&2
  failures=$((failures + 1))
}

source "$(dirname "${BASH_SOURCE[0]}")/quarnc_help.sh"

# help_suffixes SECTION ENTRY [COMMAND]: the suffixes an entry's description names in
# parentheses ("(.mp)", "(.osm.pbf, .pbf)"), its continuation lines included, one a line.
help_suffixes() {
  local section=$1 entry=$2
  shift 2
  "$quarnc" "$@" --help | awk -v section="$section:" -v entry="$entry" '
    /^[^ ]/ { inside = ($0 == section); next }
    !inside { next }
    /^  [^ ]/ { split($1, names, ","); taken = 0; for (i in names) if (names[i] == entry) taken = 1 }
    taken { print }' |
    grep -oE '\(\.[^)]*\)' | grep -oE '\.[a-z0-9]+(\.[a-z0-9]+)*' | sed 's/^\.//' | sort -u
}

# offers WORD...: what the completion offers for the command line WORD... with the cursor
# at the end of its last word, one a line, sorted.
offers() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _quarnc quarnc "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
  ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | sort -u
}

# expect_offers WHAT EXPECTED WORD...: the completion of WORD... offers the lines of
# EXPECTED, no more and no fewer.
expect_offers() {
  local what=$1 expected=$2
  shift 2
  local actual
  actual=$(offers "$@")
  expected=$(printf '%s\n' "$expected" | sed '/^$/d' | sort -u)
  [[ "$actual" == "$expected" ]] && return
  local missing extra
  missing=$(comm -23 <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") | paste -sd' ')
  extra=$(comm -13 <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") | paste -sd' ')
  fail "'$*<TAB>' ($what): ${missing:+not offered: $missing}${missing:+${extra:+; }}${extra:+offered but not expected: $extra}"
}

names_of() { awk '{ gsub(",", "\n", $1); print $1 }'; }

commands=$(help_entries Subcommands | names_of)
[[ -n $commands ]] || fail "'quarnc --help' lists no command: is its help still in CLI11's format?"
expect_offers "the commands of quarnc --help" "$commands" quarnc ''
expect_offers "the options of quarnc --help" "$(help_entries Options | names_of)" quarnc -

# The files: one of every suffix any help names, in three cases, files that merely look
# like them, and a folder.
files=$work/files
mkdir -p "$files/folder.d"
suffixes=$(for command in $commands; do
  help_suffixes Positionals input "$command"
  help_suffixes Options --output "$command"
done | sort -u)
# What a command writes when its help names no suffix for it.
declare -A unnamed_output_suffixes=([export]='geojson json')
suffixes+=$'\n'$(printf '%s\n' ${unnamed_output_suffixes[*]})
for suffix in $suffixes; do
  touch "$files/lower.$suffix" "$files/UPPER.${suffix^^}" "$files/mixed.${suffix^}"
  touch "$files/longer.${suffix}x" "$files/after.$suffix.bak" "$files/${suffix}"
done
touch "$files/plain.txt" "$files/noname"

# expected_files SUFFIX...: the files of the folder whose name ends in a dot and one of
# SUFFIX... in any case, and the folder.
expected_files() {
  local file name suffix
  for file in "$files"/*; do
    name=${file##*/}
    if [[ -d $file ]]; then
      echo "$name"
      continue
    fi
    for suffix in "$@"; do
      if [[ ${name,,} == *".$suffix" ]]; then
        echo "$name"
        break
      fi
    done
  done
}

cd "$files" || exit 1
for command in $commands; do
  options=$(help_entries Options "$command")
  expect_offers "the options of quarnc $command --help" "$(names_of <<<"$options")" \
    quarnc "$command" -
  # They stay offered after an input.
  expect_offers "the options of quarnc $command --help" "$(names_of <<<"$options")" \
    quarnc "$command" input.lmp -

  # The values of options.
  while read -r names value; do
    value=${value%%=*}
    for name in ${names//,/ }; do
      expected=
      case $value in
      *'{'*'}') expected=$(tr -d '{}' <<<"${value#*:}" | tr ',' '\n') ;;
      *'|'*)
        for choice in ${value//|/ }; do
          case $choice in
          CP) expected+=$'\n'$(printf '%s\n' 874 1250 1251 1252 1253 1254 1255 1256 1257 1258) ;;
          *[a-z0-9]*) expected+=$'\n'$choice ;;
          esac
        done
        ;;
      CP) expected=$(printf '%s\n' 874 1250 1251 1252 1253 1254 1255 1256 1257 1258) ;;
      *) continue ;;
      esac
      expect_offers "the values of $name in quarnc $command --help" "$expected" \
        quarnc "$command" "$name" ''
    done
  done <<<"$options"

  # The files it reads and writes.
  read_suffixes=$(help_suffixes Positionals input "$command")
  if [[ -n $read_suffixes ]]; then
    expect_offers "the inputs quarnc $command --help names" "$(expected_files $read_suffixes)" \
      quarnc "$command" ''
    expect_offers "the inputs quarnc $command --help names" \
      "$(expected_files $read_suffixes | grep '^l')" quarnc "$command" -o out l
  fi
  if grep -q '^-o,--output ' <<<"$options"; then
    written=$(help_suffixes Options --output "$command")
    [[ -n $written ]] || written=${unnamed_output_suffixes[$command]-}
    if [[ -z $written ]]; then
      fail "quarnc $command --help names no suffix for its output: give it one in the help or in this test"
    else
      expect_offers "the output of quarnc $command" "$(expected_files $written)" \
        quarnc "$command" -o ''
      expect_offers "the output of quarnc $command" "$(expected_files $written)" \
        quarnc "$command" x --output ''
    fi
  fi
done

# quarnc help COMMAND, when quarnc has it.
if grep -qx help <<<"$commands"; then
  expect_offers "the commands of quarnc --help" "$commands" quarnc help ''
fi

if ((failures)); then
  echo "completion-test: $failures checks failed" >&2
  exit 1
fi
echo "completion-test: the completion agrees with the help of every command"
