#!/usr/bin/env bash
# Refreshes the README's picture of the window, docs/window.png: the real Linux program on a
# virtual display with a notification area and a window manager (so the caption shows), started
# with demo settings of two own telephones after a number was copied.
#
#   scripts/readme_screenshot.sh [PRESET]    PRESET: the CMake preset to build, linux-qt-release
#
# Run it after a change to what the window shows, and commit docs/window.png.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
source scripts/x_display.sh

PRESET=${1:-linux-qt-release}
OUT=docs/window.png

install_packages openbox
cmake --preset "$PRESET" >/dev/null
cmake --build --preset "$PRESET" -j"${JOBS:-2}" --target telquorin
program=$(readlink -f "build/$PRESET/telquorin")

WORK=$(mktemp -d "${TMPDIR:-/tmp}/telquorin-screenshot.XXXXXX")
PROGRAM_PID=""
CLIP_PID=""
cleanup() {
  local pid
  for pid in $PROGRAM_PID $CLIP_PID; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  stop_x_display
  rm -rf "$WORK"
}
trap cleanup EXIT

# The program reads its settings beside the path it was started by: a link in the work folder.
ln -s "$program" "$WORK/telquorin"
cat >"$WORK/telquorin.INI" <<EOF
[WINDOWPOS]
left=40
top=40
width=380
height=80
[Zorvek]
language=english
asterisk_host=192.168.0.10
user=dialer
secret=your-manager-secret
visible_on_start=1
[TEL1]
tel_buttonlabel=Desk
tel_nr=201
tel_from=PJSIP/201
[TEL2]
tel_buttonlabel=Mobile
tel_nr=202
tel_from=PJSIP/202
EOF

start_x_display
# Its own configuration folder: the frame looks the same whatever the user has set up.
start_window_manager || exit 1

# On the clipboard before the start: the program takes it in as it starts.
printf '%s' 'Tel. +49 (30) 1234-567' | xclip -quiet -selection clipboard -i >/dev/null 2>&1 &
CLIP_PID=$!
wait_for 5 bash -c '[ -n "$(xclip -o -selection clipboard 2>/dev/null)" ]'

(cd "$WORK" && exec ./telquorin) >"$WORK/program.out" 2>&1 &
PROGRAM_PID=$!
wait_for 10 form_shown || { echo "the window did not show" >&2; cat "$WORK/program.out" >&2; exit 1; }
window=$(form_window)
sleep 1  # the window manager's frame and the first paint

mkdir -p "$(dirname "$OUT")"
# The window with its frame; no time stamps in the file, so an unchanged window gives the same
# bytes and nothing to commit.
import -window "$window" -frame -define png:exclude-chunks=date,time -strip "$OUT"
echo "Wrote $OUT ($(identify -format '%wx%h' "$OUT"))"
