#!/usr/bin/env bash
# Builds the Debian package: installs what is missing, configures a release build in
# build-package/ with Debian's compiler and linker flags (hardening included), builds the
# programs and packs them with cpack. Prints the path of the .deb.
# Extra arguments go to CMake: scripts/package.sh -DQUARN_PACKAGE_MAINTAINER="Name <mail>"
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh package
build_dir=build-package
# The compiler and linker flags Debian builds its own packages with. They are passed on
# every run (CMake reads CXXFLAGS only when it first configures a folder), and the
# preprocessor's flags (_FORTIFY_SOURCE) go with the compiler's, since CMake has no
# CPPFLAGS.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" \
  -DQUARN_BUILD_TESTS=OFF -DQUARN_BUILD_BENCH=OFF "$@" >/dev/null
cmake --build "$build_dir"
# cpack's words go to a log, shown only when it fails.
(cd "$build_dir" && cpack -G DEB >cpack.log 2>&1) || {
  cat "$build_dir/cpack.log" >&2
  exit 1
}
ls "$PWD/$build_dir"/quarn_*.deb
