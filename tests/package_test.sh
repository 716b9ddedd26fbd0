#!/usr/bin/env bash
# Checks desktop/ and the Debian package made from a build:
#   tests/package_test.sh BUILD REPOSITORY [--without-gui]
# - the desktop entry, the AppStream metadata and the MIME types pass their validators;
# - cpack packs the build into a scratch folder, and lintian finds no error or warning
#   (the tags it may say that are accepted are in desktop/lintian-overrides, each with
#   its reason);
# - the package holds every file an installation needs (without the window's files when
#   the build has no window): among them a man page for each page of a program in docs/
#   (quarnc.md, quarnc-COMMAND.md, quarn.md), and the user's guide and the OpenStreetMap
#   rules in its doc folder;
# - each man page renders without a warning from man, and every file of the doc folder
#   it names is in the package;
# - its copyright file holds the licence of LICENSE;
# - unpacked with dpkg-deb -x, its quarnc compiles examples/sample.mp into the same bytes
#   as the build's quarnc, and draws it with the package's own quarnc-render.
set -euo pipefail

if (($# < 2 || $# > 3)) || [[ $# == 3 && "$3" != --without-gui ]]; then
  echo "usage: $0 BUILD REPOSITORY [--without-gui]" >&2
  exit 2
fi
build=$(realpath "$1")
repository=$(realpath "$2")
without_gui=${3:-}
desktop=$repository/desktop
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "package-test: $*" >&2
  exit 1
}

desktop-file-validate "$desktop/org.quarn.Quarn.desktop" ||
  fail "desktop-file-validate refuses the desktop entry"
appstreamcli validate --no-net "$desktop/org.quarn.Quarn.metainfo.xml" ||
  fail "appstreamcli refuses the AppStream metadata"
# update-mime-database reads the types as the system would, into a scratch database.
mkdir -p "$work/mime/packages"
cp "$desktop/org.quarn.Quarn.mime.xml" "$work/mime/packages/"
xmllint --noout "$work/mime/packages/org.quarn.Quarn.mime.xml" ||
  fail "the MIME types are not well-formed XML"
XDG_DATA_HOME=$work XDG_DATA_DIRS=$work update-mime-database "$work/mime" 2>"$work/mime.log"
if [[ -s "$work/mime.log" ]]; then
  cat "$work/mime.log" >&2
  fail "update-mime-database complains about the MIME types"
fi
grep -q '^\*\.lmp$\|:\*\.lmp$' "$work/mime/globs" ||
  fail "the database knows no *.lmp glob"

(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log" >&2
  fail "cpack could not make the package"
}
shopt -s nullglob
debs=("$work"/package/quarn_*.deb)
((${#debs[@]} == 1)) || fail "cpack made ${#debs[@]} packages, not one"
deb=${debs[0]}

# Errors and warnings fail; lintian's informational tags are shown for the reader.
# Without the window, the overrides for the window's program have nothing to match.
lintian_options=(--display-info --fail-on error,warning --color never)
if [[ "$without_gui" == --without-gui ]]; then
  lintian_options+=(--suppress-tags unused-override)
fi
lintian "${lintian_options[@]}" "$deb" 2>&1 | tee "$work/lintian.log" ||
  fail "lintian finds fault with the package (above)"

dpkg-deb --contents "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$work/contents"
expected=(
  /usr/bin/quarnc
  /usr/share/man/man1/quarnc.1.gz
  /usr/share/bash-completion/completions/quarnc
  /usr/share/mime/packages/org.quarn.Quarn.xml
  /usr/share/doc/quarn/copyright
  /usr/share/doc/quarn/changelog.gz
  /usr/share/lintian/overrides/quarn
)
doc=/usr/share/doc/quarn
man_pages=()
for page in "$repository"/docs/quarnc.md "$repository"/docs/quarnc-*.md; do
  man_pages+=("/usr/share/man/man1/$(basename "$page" .md).1.gz")
done
[[ "$without_gui" == --without-gui ]] || man_pages+=(/usr/share/man/man1/quarn.1.gz)
expected+=("${man_pages[@]}" "$doc/guide.md" "$doc/osm-rules.md")
if [[ "$without_gui" != --without-gui ]]; then
  expected+=(
    /usr/bin/quarn
    /usr/libexec/quarn/quarnc-render
    /usr/share/man/man1/quarn.1.gz
    /usr/share/applications/org.quarn.Quarn.desktop
    /usr/share/metainfo/org.quarn.Quarn.metainfo.xml
    /usr/share/icons/hicolor/scalable/apps/quarn.svg
  )
  for size in 16 32 48 64 128 256; do
    expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/quarn.png")
  done
fi
for path in "${expected[@]}"; do
  grep -qxF "$path" "$work/contents" || fail "the package lacks $path"
done

dpkg-deb -x "$deb" "$work/root"

# What man says of each page, as lintian would read it, and the files of the doc folder
# that the page sends its reader to.
for page in "${man_pages[@]}"; do
  name=$(basename "$page" .1.gz)
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$work/root$page" >"$work/$name.txt" \
    2>"$work/$name.warnings" || fail "man cannot render $page"
  if [[ -s "$work/$name.warnings" ]]; then
    cat "$work/$name.warnings" >&2
    fail "man warns about $page (above)"
  fi
  # At a width that folds no line, so that no path is cut.
  LC_ALL=C.UTF-8 MANWIDTH=1000 man -l "$work/root$page" 2>/dev/null |
    { grep -oE "$doc/[^ )]+" || true; } | sed 's/[.,;]$//' | sort -u >"$work/$name.docs"
  while read -r path; do
    grep -qxF "$path" "$work/contents" ||
      fail "$page names $path, which the package does not hold"
  done <"$work/$name.docs"
done
for path in "$doc/guide.md" "$doc/osm-rules.md"; do
  cat "$work"/*.docs | grep -qxF "$path" || fail "no man page names $path"
done

# Debian's copyright file holds the licence text; the licence of LICENSE, from its first
# sentence on.
licence() { sed -E 's/^ ?\.?$//; s/^ //' "$1" | sed -n '/^Permission is hereby granted/,/^SOFTWARE\.$/p'; }
licence "$repository/LICENSE" >"$work/LICENSE.text"
licence "$work/root$doc/copyright" >"$work/copyright.text"
[[ -s "$work/LICENSE.text" ]] || fail "LICENSE holds no MIT licence text"
diff -u "$work/LICENSE.text" "$work/copyright.text" >&2 ||
  fail "the package's copyright file does not hold the licence of LICENSE"

# The programs link only system libraries, so the unpacked quarnc runs as it is.
cp "$repository/examples/sample.mp" "$work/"
(cd "$work" && "$work/root/usr/bin/quarnc" compile -o packaged.lmp sample.mp >/dev/null) ||
  fail "the packaged quarnc could not compile the sample map"
(cd "$work" && "$build/cli/quarnc" compile -o built.lmp sample.mp >/dev/null)
cmp "$work/packaged.lmp" "$work/built.lmp" ||
  fail "the packaged quarnc compiles the sample map into other bytes than the build's"

# quarnc render runs the quarnc-render of its own installation.
if [[ "$without_gui" != --without-gui ]]; then
  (cd "$work" && "$work/root/usr/bin/quarnc" render -o packaged.png --size 64 packaged.lmp \
    >/dev/null) || fail "the packaged quarnc could not draw the sample map"
fi

echo "package-test: $(basename "$deb") passes"
