#!/usr/bin/env bash
# Checks quarn-osmgen, the generator of OpenStreetMap extracts for the benchmark: the
# same seed gives the same bytes, the size asked for is roughly met, a failure leaves no
# file, and the extract holds every case a compiler of buildings, towns and house numbers
# must meet (counted in the XML form, and read back from the PBF form when osmium is there).
#   tests/osmgen_test.sh QUARN_OSMGEN
set -euo pipefail

if (($# != 1)); then
  echo "usage: $0 QUARN_OSMGEN" >&2
  exit 2
fi
osmgen=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

"$osmgen" -o a.osm.pbf --size-mb 1 --seed 42 2>/dev/null
"$osmgen" -o b.osm.pbf --size-mb 1 --seed 42 2>/dev/null
"$osmgen" -o c.osm.pbf --size-mb 1 --seed 43 2>/dev/null
"$osmgen" -o a.osm --size-mb 2 --seed 42 2>/dev/null
"$osmgen" -o b.osm --size-mb 2 --seed 42 2>/dev/null

cmp -s a.osm.pbf b.osm.pbf || fail "the same seed gave two different PBF files"
cmp -s a.osm b.osm || fail "the same seed gave two different XML files"
cmp -s a.osm.pbf c.osm.pbf && fail "two seeds gave the same PBF file"

# The size is estimated from what was made, so it is only near the size asked for.
size=$(stat -c %s a.osm.pbf)
((size > 900000 && size < 1150000)) || fail "a 1 MB PBF file has $size bytes"

# A format that cannot be told from the suffix fails and leaves nothing behind.
if "$osmgen" -o bad.unknown --size-mb 0.1 2>/dev/null; then
  fail "an unknown suffix was accepted"
fi
[[ -z "$(ls bad.unknown* 2>/dev/null)" ]] || fail "a failed run left a file"

# Counts of the cases in the XML form, one "name count" a line. An object's tags, nodes
# and members follow its opening line; its closing line decides what it was. Ids stay
# text where they are keys: awk would print large numbers in exponent form.
awk '
  function attr(name,   m) {
    if (match($0, name "=\"[^\"]*\"")) return substr($0, RSTART + length(name) + 2, RLENGTH - length(name) - 3)
    return ""
  }
  function reset() { delete tag; inner = 0; label = 0; refs = 0; outers = "" }
  function closeObject(kind,   place) {
    count[kind]++
    place = tag["place"] ~ /^(city|town|village|hamlet)$/
    if ("addr:housenumber" in tag) count["housenumber_" kind]++
    if (kind == "way") { first[wayId] = ref1; last[wayId] = refN }
    if (kind == "way" && ("building" in tag) && tag["building"] != "no") {
      count["building_way"]++
      # A closed ring names its first node twice; a node in two buildings is a shared wall.
      for (i = 1; i < refs; i++) if (++buildingNodes[wayRefs[i]] == 2) count["shared_building_node"]++
    }
    if (kind == "way" && place) count["place_way"]++
    if (kind == "relation" && tag["type"] == "multipolygon") {
      if (("building" in tag) && tag["building"] != "no") count["building_relation"]++
      if (inner) count["multipolygon_with_inner"]++
      if (place) count["place_relation"]++
      n = split(outers, outer, " ")
      for (i = 1; i <= n; i++) if ((outer[i] in first) && first[outer[i]] != last[outer[i]]) { count["open_outer"]++; break }
    }
    if (kind == "relation" && tag["boundary"] == "administrative" && label) count["boundary_with_label"]++
    if (kind == "relation" && tag["boundary"] == "administrative" && place) count["boundary_with_place"]++
    reset()
  }
  /^  <node / {
    id = attr("id") + 0
    if (id <= lastNode || seenWay || seenRelation) count["out_of_order"]++
    lastNode = id; node[attr("id")] = 1
    if ($0 ~ /\/>$/) closeObject("node")
    next
  }
  /^  <way / { wayId = attr("id"); id = wayId + 0; if (id <= lastWay || seenRelation) count["out_of_order"]++; lastWay = id; seenWay = 1; next }
  /^  <relation / { id = attr("id") + 0; if (id <= lastRelation) count["out_of_order"]++; lastRelation = id; seenRelation = 1; next }
  /<tag / { tag[attr("k")] = attr("v"); next }
  /<nd / { r = attr("ref"); ref[r] = 1; wayRefs[++refs] = r; if (refs == 1) ref1 = r; refN = r; next }
  /<member / {
    if (attr("role") == "inner") inner = 1
    if (attr("role") == "outer" && attr("type") == "way") outers = outers " " attr("ref")
    if (attr("role") == "label" && attr("type") == "node") label = 1
    next
  }
  /<\/node>/ { closeObject("node") }
  /<\/way>/ { closeObject("way") }
  /<\/relation>/ { closeObject("relation") }
  END {
    for (r in ref) if (!(r in node)) count["absent_node"]++
    if (lastNode > 1000000000) count["large_node_ids"] = 1
    for (name in count) print name, count[name]
  }' a.osm >counts.txt

count() { awk -v name="$1" '$1 == name { print $2 }' counts.txt; }
for name in node way relation building_way building_relation multipolygon_with_inner \
  housenumber_node housenumber_way housenumber_relation place_way place_relation \
  shared_building_node open_outer boundary_with_label boundary_with_place absent_node large_node_ids; do
  [[ -n "$(count "$name")" ]] || fail "no $name in the XML extract: $(tr '\n' ' ' <counts.txt)"
done
[[ -z "$(count out_of_order)" ]] || fail "$(count out_of_order) objects out of order"

# The PBF form reads back whole and in order.
if command -v osmium >/dev/null; then
  info=$(osmium fileinfo -e a.osm.pbf)
  grep -q "Objects ordered (by type and id): yes" <<<"$info" || fail "PBF objects out of order"
  for kind in nodes ways relations; do
    n=$(sed -n "s/^ *Number of $kind: //p" <<<"$info")
    ((n > 0)) || fail "the PBF file has no $kind"
  done
fi
echo "osmgen: every case present"
