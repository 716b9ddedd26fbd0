#!/usr/bin/env bash
# Checks the direction of the includes that the libraries' links promise, and that the
# names of OpenStreetMap files are written in one table only:
#   store/            includes nothing of compiler/, cli/ or ui/;
#   compiler/core/    includes store/ and itself, never a reader;
#   compiler/polish/  includes store/, the core and itself;
#   compiler/osm/     includes store/, the core and itself; it alone includes libosmium;
#   cli/, ui/         include no reader: they compile through compiler/CompileFile.h;
#   no string literal in store/, compiler/, cli/ or ui/ holds an OpenStreetMap suffix,
#   but compiler/InputKind.cpp's table (comments may name files as examples).
# Prints every include that breaks a rule and exits 1; tests/layering_test.sh [ROOT].
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

status=0
# The includes of the files below folder $1 that match the pattern $2 (grep -E).
includes_matching() {
  grep -rnE --include='*.h' --include='*.cpp' "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($2)" "$1" || true
}
refuse() {
  local what=$1 found=$2
  if [[ -n "$found" ]]; then
    echo "layering: $what:" >&2
    echo "$found" >&2
    status=1
  fi
}

refuse "store/ includes the compiler or a front end" "$(includes_matching store 'compiler/|cli/|ui/')"
refuse "the core includes a reader or a front end" \
  "$(includes_matching compiler/core 'compiler/(polish|osm)/|compiler/[A-Za-z]+\.h|cli/|ui/|osmium/|protozero/')"
refuse "the Polish-format reader includes another reader or the picker" \
  "$(includes_matching compiler/polish 'compiler/osm/|compiler/[A-Za-z]+\.h|cli/|ui/|osmium/|protozero/')"
refuse "the OpenStreetMap reader includes another reader or the picker" \
  "$(includes_matching compiler/osm 'compiler/polish/|compiler/[A-Za-z]+\.h|cli/|ui/')"
refuse "libosmium is included outside the OpenStreetMap reader" \
  "$(includes_matching store 'osmium/|protozero/')$(includes_matching compiler/core 'osmium/')$(
     grep -rnE --include='*.h' --include='*.cpp' '#[[:space:]]*include[[:space:]]*[<"](osmium|protozero)/' \
       compiler/*.h compiler/*.cpp cli ui || true)"
refuse "a front end includes a reader" "$(includes_matching cli 'compiler/(polish|osm)/')$(
  includes_matching ui 'compiler/(polish|osm)/')"

# A file's name ends in one of these where a string says so: ".osm.pbf", "x.pbf", ".opl".
suffixes=$(grep -rnE --include='*.h' --include='*.cpp' '"[^"]*\.(osm|pbf|opl|bz2|gz)([^A-Za-z0-9_][^"]*)?"' \
  store compiler cli ui | grep -vE '^compiler/InputKind\.cpp:|^[^:]+:[0-9]+:[[:space:]]*//' || true)
refuse "an OpenStreetMap suffix written outside compiler/InputKind.cpp" "$suffixes"

# The folders the rules speak of must be there, or the checks above pass on nothing.
for folder in store compiler/core compiler/polish compiler/osm cli ui; do
  if ! compgen -G "$folder/*.h" >/dev/null; then
    echo "layering: $folder has no header; is this the project's root?" >&2
    status=1
  fi
done
((status == 0)) && echo "layering: the includes point one way, the suffixes have one table"
exit "$status"
