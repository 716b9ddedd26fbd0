#!/usr/bin/env bash
# Takes a picture of the real window: starts quarn on a virtual X display (Xvfb, 96 dots
# per inch), waits until its window is mapped and drawn, and saves the window (client
# area) as a PNG. With --compile MAP it first compiles MAP as a user would: it clicks
# "Load MP file", types the map's path into the open dialog and waits for the dialog to
# go. With --open FILE it starts `quarn FILE`, as a file manager's "Open with" does, and
# waits for the load. Needs xvfb, x11-apps, netpbm and xdotool (scripts/setup.sh installs
# them).
#   tools/screenshot.sh [output.png] [build directory]            (the window at start)
#   tools/screenshot.sh --compile MAP [output.png] [build directory]
#   tools/screenshot.sh --open FILE [output.png] [build directory]
# Paths are taken from the repository's top. Defaults: docs/window.png, and
# docs/window-sample.png with --compile.
set -euo pipefail
self="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
title="Quarn Compiler  for Win64"

# Waits up to five seconds for a visible window whose whole name is $1.
wait_for_window() {
    for _ in $(seq 50); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 && return 0
        kill -0 "$pid" 2>/dev/null || { echo "screenshot: quarn ended early" >&2; exit 1; }
        sleep 0.1
    done
    echo "screenshot: no window \"$1\" appeared" >&2
    exit 1
}

# Inside the virtual display (the script calls itself there): start, act, capture.
if [[ "${1:-}" == --inside ]]; then
    program=$2 out=$3 map=${4:-} open=${5:-}
    if [[ -n "$open" ]]; then
        QT_QPA_PLATFORM=xcb "$program" "$open" &
    else
        QT_QPA_PLATFORM=xcb "$program" &
    fi
    pid=$!
    trap 'kill "$pid" 2>/dev/null || true' EXIT
    wait_for_window "$title"
    sleep 1 # let it paint
    if [[ -n "$map" ]]; then
        window=$(xdotool search --onlyvisible --name "^$title\$" | head -1)
        # The middle of LoadBtn: its frame at (200, 16), the button at (208, 112) in it.
        xdotool mousemove --window "$window" 464 144 click 1
        wait_for_window Open
        sleep 0.5
        xdotool type --delay 5 "$map"
        xdotool key Return
        for _ in $(seq 50); do
            xdotool search --onlyvisible --name "^Open\$" >/dev/null 2>&1 || break
            sleep 0.1
        done
        sleep 1 # the compilation and the last repaint
    fi
    [[ -z "$open" ]] || sleep 2 # the load and the last repaint
    xwd -silent -name "$title" | xwdtopnm 2>/dev/null | pnmtopng >"$out"
    exit 0
fi

cd "$(dirname "$self")/.."
map=
open=
if [[ "${1:-}" == --compile ]]; then
    [[ -f "${2:-}" ]] || { echo "screenshot: --compile needs a map file" >&2; exit 2; }
    map=$(realpath "$2")
    shift 2
elif [[ "${1:-}" == --open ]]; then
    [[ -f "${2:-}" ]] || { echo "screenshot: --open needs a file" >&2; exit 2; }
    open=$(realpath "$2")
    shift 2
fi
out=${1:-docs/window${map:+-sample}${open:+-opened}.png}
build_dir=${2:-${BUILD_DIR:-build}}
program="$build_dir/ui/quarn"
[[ -x "$program" ]] || { echo "screenshot: $program not found; build with the GUI first" >&2; exit 1; }
mkdir -p "$(dirname "$out")"

xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24 -dpi 96" \
    bash "$self" --inside "$program" "$out" "$map" "$open"
echo "screenshot: $out"
