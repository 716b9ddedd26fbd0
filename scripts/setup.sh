#!/usr/bin/env bash
# Installs the Debian packages that are missing for what is named, or for everything:
#   scripts/setup.sh [quarnc|build|test|bench|package|screenshot]...
#   quarnc      building quarnc alone (scripts/run-sample.sh)
#   build       building everything: the window, the man pages and icons, tests, benchmarks
#   test        scripts/test.sh: the build, clang, lld, clang-format and the programs the tests run
#   bench       the benchmark scripts in bench/
#   package     scripts/package.sh
#   screenshot  tools/screenshot.sh (the window under Xvfb)
# With no name, all of them. A quick no-op when everything is present already.
set -euo pipefail

quarnc=(
  cmake ninja-build g++ pkg-config
  libcli11-dev libfmt-dev libicu-dev rapidjson-dev
  libosmium2-dev libprotozero-dev zlib1g-dev libbz2-dev libexpat1-dev liblz4-dev
)
build=("${quarnc[@]}" libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev libgl-dev
  pandoc librsvg2-bin)
# What the tests run besides the build: GDAL's ogrinfo reads quarnc's GeoJSON, osmium
# converts and reads OpenStreetMap files, the window's tests want its fonts, the test of
# the bash completion runs it with bash-completion's functions, and the package test packs
# the build (dpkg-dev, file) and validates it (the rest; man-db renders the man pages).
test=("${build[@]}" clang libclang-rt-14-dev clang-format-14 lld bash-completion man-db
  gdal-bin osmium-tool fonts-wine fonts-dejavu-core
  dpkg-dev file lintian desktop-file-utils appstream libxml2-utils shared-mime-info)
bench=("${build[@]}" time bc osmium-tool)
package=("${build[@]}" dpkg-dev file)
screenshot=("${build[@]}" xvfb xauth x11-apps netpbm xdotool fonts-wine fonts-dejavu-core)

groups=("$@")
((${#groups[@]})) || groups=(test bench package screenshot)
packages=()
for group in "${groups[@]}"; do
  case "$group" in
    quarnc | build | test | bench | package | screenshot) ;;
    *)
      echo "setup: unknown name '$group' (quarnc, build, test, bench, package, screenshot)" >&2
      exit 2
      ;;
  esac
  declare -n list=$group
  packages+=("${list[@]}")
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
