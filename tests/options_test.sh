#!/usr/bin/env bash
# Checks that the pages of the commands name the options their help lists, and no other:
#   tests/options_test.sh QUARNC REPOSITORY [--without-render] [MANDIR]
# For quarnc and each command its --help lists (option names only, not their values):
# - docs/quarnc-COMMAND.md names every option of `quarnc COMMAND --help` in its usage (one
#   name of each option is enough there) and every name of every option in its Options
#   section, and no option the help does not list; docs/quarnc.md's usage does the same
#   for `quarnc --help`. The options every command has (-h, --help, --help-all) are
#   described once, in quarnc(1), and need not be on a command's page;
# - the man pages made from them (MANDIR/quarnc-COMMAND.1.gz, when MANDIR is given) do the
#   same in their SYNOPSIS and OPTIONS, and quarnc(1) lists every command's page;
# - the bash completion (desktop/quarnc.bash-completion) offers every name of every option
#   for each command, when bash-completion is installed (Package.Completion checks it
#   further).
# A command may go without a page of its own when it has no options but the common ones
# and docs/quarnc.md's usage shows it.
# With --without-render (quarnc built without the window, whose render only says so), the
# render command is passed over.
# Every fault is told with the option, the command and the place that lacks it.
set -o pipefail

usage() {
  echo "usage: $0 QUARNC REPOSITORY [--without-render] [MANDIR]" >&2
  exit 2
}
(($# >= 2)) || usage
quarnc=$(realpath "$1")
repository=$(realpath "$2")
shift 2
without_render=
if [[ ${1-} == --without-render ]]; then
  without_render=1
  shift
fi
(($# <= 1)) || usage
mandir=${1:+$(realpath "$1")}
export LC_ALL=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "options-test: $*" >&2
  failures=$((failures + 1))
}

source "$(dirname "${BASH_SOURCE[0]}")/quarnc_help.sh"
# help_names SECTION [COMMAND]: the names of each entry of a section of the help, one entry
# a line, its names joined by commas (-o,--output).
help_names() { help_entries "$@" | cut -d' ' -f1; }

# The option names a text names, one a line: --output, -o (not "-" alone, nor a negative
# number).
option_names() {
  grep -oE '(^|[^-A-Za-z0-9])--?[A-Za-z][-A-Za-z0-9]*' | sed -E 's/^[^-]*//' | sort -u
}

# markdown_section FILE TITLE: the lines of a "## TITLE" section.
markdown_section() {
  awk -v title="## $2" '/^#/ { inside = ($0 == title); next } inside' "$1"
}

# markdown_usage FILE: the lines of the first fenced block, the usage.
markdown_usage() {
  awk '/^```/ { if (inside) exit; inside = 1; next } inside' "$1"
}

# man_section PAGE TITLE: the lines of a section of a man page as man shows it, without
# folding lines.
man_section() {
  local text=$work/${1##*/}.txt
  [[ -f $text ]] || MANWIDTH=1000 man -l "$1" 2>/dev/null | col -bx >"$text"
  awk -v title="$2" '/^[^ ]/ { inside = ($0 == title); next } inside' "$text"
}

# check_names PLACE KIND ENTRIES NAMES: NAMES (one a line) against the help's entries
# (one a line, names joined by commas). KIND "every" wants each name of each entry,
# "one" one name of each entry; either way, no name that is no entry's.
check_names() {
  local place=$1 kind=$2 entries=$3 names=$4 entry name found
  local -A named=() listed=()
  for name in $names; do named[$name]=1; done
  for entry in $entries; do
    found=
    for name in ${entry//,/ }; do
      listed[$name]=1
      if [[ -n ${named[$name]-} ]]; then
        found=1
      elif [[ $kind == every ]]; then
        fail "$name is in --help but not in $place"
      fi
    done
    [[ $kind == one && -z $found ]] && fail "${entry//,/\/} is in --help but not in $place"
  done
  for name in $names; do
    [[ -n ${listed[$name]-} ]] || fail "$place names $name, which --help does not list"
  done
}

top_options=$(help_names Options)
commands=$(help_names Subcommands)
[[ -n $without_render ]] && commands=$(grep -vx render <<<"$commands")
[[ -n $commands ]] || fail "'quarnc --help' lists no command: is its help still in CLI11's format?"
# The options every command has, described once in quarnc(1).
common=$top_options
for command in $commands; do
  common=$(comm -12 <(sort <<<"$common") <(help_names Options "$command" | sort))
done

if [[ -r /usr/share/bash-completion/bash_completion ]]; then
  # shellcheck source=/dev/null
  source /usr/share/bash-completion/bash_completion
  # shellcheck source=../desktop/quarnc.bash-completion
  source "$repository/desktop/quarnc.bash-completion"
  completion=1
else
  echo "options-test: bash-completion is not installed: the completion is not checked"
fi
# offers COMMAND: the options the completion offers for "quarnc COMMAND -", one a line.
offers() {
  COMP_WORDS=(quarnc "$@" -)
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  PATH="$(dirname "$quarnc"):$PATH" _quarnc quarnc - "${COMP_WORDS[-2]}"
  ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | sort -u
}

# quarnc itself: the usage of docs/quarnc.md and its man page.
overview=$repository/docs/quarnc.md
check_names "docs/quarnc.md's usage (quarnc --help)" one "$top_options" \
  "$(markdown_usage "$overview" | grep -vE '^quarnc [a-z]' | option_names)"
if [[ -n $mandir ]]; then
  check_names "quarnc(1)'s SYNOPSIS (quarnc --help)" one "$top_options" \
    "$(man_section "$mandir/quarnc.1.gz" SYNOPSIS | grep -vE '^ *quarnc [a-z]' | option_names)"
  man_section "$mandir/quarnc.1.gz" COMMANDS >"$work/commands"
fi
if [[ -n $completion ]]; then
  check_names "the completion of 'quarnc -'" every "$top_options" "$(offers)"
fi

for command in $commands; do
  entries=$(help_names Options "$command")
  own=$(comm -23 <(sort <<<"$entries") <(sort <<<"$common"))
  page=$repository/docs/quarnc-$command.md
  if [[ -n $completion ]]; then
    check_names "the completion of 'quarnc $command -'" every "$entries" "$(offers "$command")"
  fi
  if [[ ! -f $page ]]; then
    if [[ -n $own ]] || ! markdown_usage "$overview" | grep -qE "^quarnc $command( |\$)"; then
      fail "quarnc $command has no page docs/quarnc-$command.md (a command without options of its own may do with a line in docs/quarnc.md's usage)"
    fi
    continue
  fi
  check_names "docs/quarnc-$command.md's usage" one "$own" \
    "$(markdown_usage "$page" | option_names | grep -vxF -f <(tr ',' '\n' <<<"$common"))"
  check_names "docs/quarnc-$command.md's Options" every "$own" \
    "$(markdown_section "$page" Options | grep '^`' | option_names)"
  if [[ -n $mandir ]]; then
    man=$mandir/quarnc-$command.1.gz
    if [[ ! -f $man ]]; then
      fail "quarnc-$command(1) was not made: $man is missing"
      continue
    fi
    check_names "quarnc-$command(1)'s SYNOPSIS" one "$own" \
      "$(man_section "$man" SYNOPSIS | option_names | grep -vxF -f <(tr ',' '\n' <<<"$common"))"
    # The terms of the definitions are the lines that start at the section's indentation.
    check_names "quarnc-$command(1)'s OPTIONS" every "$own" \
      "$(man_section "$man" OPTIONS | grep -E '^ {7}-' | option_names)"
    grep -qF "quarnc-$command(1)" "$work/commands" ||
      fail "quarnc(1)'s COMMANDS does not list quarnc-$command(1)"
  fi
done

# No page of a command quarnc no longer has.
for page in "$repository"/docs/quarnc-*.md; do
  command=${page##*/quarnc-}
  command=${command%.md}
  [[ -n $without_render && $command == render ]] && continue
  grep -qxF "$command" <<<"$commands" ||
    fail "docs/quarnc-$command.md is the page of a command 'quarnc --help' does not list"
done

if ((failures)); then
  echo "options-test: $failures faults: the pages or the completion disagree with the programs' help" >&2
  exit 1
fi
echo "options-test: the pages, the man pages and the completion name the options of every command's help"
