# Reading quarnc's help, which CLI11 writes: for the tests that hold the docs, the man
# pages and the completion to the options the program has. Needs $quarnc, the program.

# help_entries SECTION [COMMAND]: each entry of a section of the help, as "NAMES VALUE":
# its names joined by commas and, for an option that takes one, the value its help shows.
help_entries() {
  local section=$1
  shift
  "$quarnc" "$@" --help | awk -v section="$section:" '
    /^[^ ]/ { inside = ($0 == section); next }
    !inside || !/^  [^ ]/ { next }
    {
      value = ""
      if (match($0, /^  [^ ]+ [^ ]+/)) value = $2
      print $1, value
    }'
}
