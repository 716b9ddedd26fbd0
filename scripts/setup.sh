#!/usr/bin/env bash
# Installs the Debian packages that building, testing and benchmarking need.
# A quick no-op when everything is present already.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config time bc
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev libfmt-dev libicu-dev rapidjson-dev gdal-bin
  qt6-base-dev libgl-dev fonts-wine fonts-dejavu-core xvfb xauth x11-apps netpbm xdotool
  clang libclang-rt-14-dev clang-format-14
  libosmium2-dev libprotozero-dev zlib1g-dev libbz2-dev libexpat1-dev osmium-tool
  pandoc librsvg2-bin dpkg-dev file lintian desktop-file-utils appstream libxml2-utils shared-mime-info
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
