#!/usr/bin/env bash
# Takes a picture of the real window: starts quarn on a virtual X display (Xvfb, 96 dots
# per inch), waits until its window is mapped and drawn, and saves the window (client
# area) as a PNG. Needs xvfb, x11-apps and netpbm (scripts/setup.sh installs them).
#   tools/screenshot.sh [output.png] [build directory]   (paths from the repository's top)
set -euo pipefail
self="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"

# Inside the virtual display (the script calls itself there): start, wait, capture.
if [[ "${1:-}" == --inside ]]; then
    program=$2 out=$3 title="Quarn Compiler  for Win64"
    QT_QPA_PLATFORM=xcb "$program" &
    pid=$!
    trap 'kill "$pid" 2>/dev/null || true' EXIT
    for _ in $(seq 100); do
        xwininfo -name "$title" >/dev/null 2>&1 && break
        kill -0 "$pid" 2>/dev/null || { echo "screenshot: quarn ended early" >&2; exit 1; }
        sleep 0.1
    done
    xwininfo -name "$title" >/dev/null 2>&1 || { echo "screenshot: no window appeared" >&2; exit 1; }
    sleep 1 # let it paint
    xwd -silent -name "$title" | xwdtopnm 2>/dev/null | pnmtopng >"$out"
    exit 0
fi

cd "$(dirname "$self")/.."
out=${1:-docs/window.png}
build_dir=${2:-${BUILD_DIR:-build}}
program="$build_dir/ui/quarn"
[[ -x "$program" ]] || { echo "screenshot: $program not found; build with the GUI first" >&2; exit 1; }
mkdir -p "$(dirname "$out")"

xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24 -dpi 96" \
    bash "$self" --inside "$program" "$out"
echo "screenshot: $out"
