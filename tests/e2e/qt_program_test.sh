#!/usr/bin/env bash
# End-to-end tests of the Linux program: the real executable on a virtual X display with a
# notification area, driven as a user would drive it (xclip copies, xdotool clicks and types),
# dialling the manager-port listener on 127.0.0.1.
#
#   qt_program_test.sh PROGRAM LISTENER OUTPUT_DIR
#
# OUTPUT_DIR keeps the screenshots.
set -uo pipefail
PROGRAM=$(readlink -f "$1")
LISTENER=$(readlink -f "$2")
OUT=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/x_display.sh"
source "$here/e2e_support.sh"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/telquorin-e2e.XXXXXX")
LISTENER_PID=""
CLIP_PID=""
cleanup() {
  end_pid "$CLIP_PID"
  end_pid "$PROGRAM_PID"
  end_pid "$LISTENER_PID"
  stop_x_display
  rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$OUT" "$WORK/app" "$WORK/calls"

# Started through a link, the program finds its settings beside the link.
ln -s "$PROGRAM" "$WORK/app/telquorin"
INI="$WORK/app/telquorin.INI"
LOG="$WORK/Telquorin.log"

"$LISTENER" --port 0 --record "$WORK/calls" >"$WORK/listener.out" 2>&1 &
LISTENER_PID=$!
wait_for 10 grep -q '^Listening on' "$WORK/listener.out" || { cat "$WORK/listener.out"; exit 1; }
PORT=$(sed -n 's/^Listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$WORK/listener.out")

write_settings() {
  cat >"$INI" <<EOF
[WINDOWPOS]
left=40
top=60
width=420
height=80
[Zorvek]
language=english
asterisk_host=127.0.0.1
asterisk_port=$PORT
user=e2e
secret=e2e-secret
debug=1
save_settings=1
logfile=$LOG
visible_on_start=$1
[TEL1]
tel_buttonlabel=Desk
tel_nr=201
tel_from=SIP/201
EOF
}

start_program() {
  "$WORK/app/telquorin" >>"$WORK/program.out" 2>&1 &
  PROGRAM_PID=$!
}

# The dial button stands at the window's top left (2, 2, 92 x 20).
click_dial() {
  local form
  form=$(form_window) || return 1
  xdotool mousemove --window "$form" 40 12 click 1
}

# Connection n's bytes as the listener received them, once it has closed.
call_bytes() { cat "$WORK/calls/connection-$1.bin" 2>/dev/null; }
call_dials() { wait_for 10 grep -q "^\[$1\] closed" "$WORK/listener.out" && call_bytes "$1" | grep -q $'^Exten: '"$2"$'\r$'; }

copy_to_clipboard() {
  printf '%s' "$1" >"$WORK/clip.txt"
  end_pid "$CLIP_PID"
  xclip -quiet -selection clipboard -i "$WORK/clip.txt" >/dev/null 2>&1 &
  CLIP_PID=$!
  # Once xclip answers for the clipboard, the program has been told of the change too.
  wait_for 5 clipboard_is "$1" && sleep 0.3
}
clipboard_is() { [ "$(xclip -selection clipboard -o 2>/dev/null)" = "$1" ]; }

taskbar_skipped() { xprop -id "$(form_window)" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR; }
log_has() { grep -q "$1" "$LOG"; }
log_count() { grep -c "$1" "$LOG" 2>/dev/null || true; }
settings_have() { grep -q "^$1\$" "$INI"; }

# --- with a notification area -----------------------------------------------------------

start_x_display || exit 1
write_settings 0
start_program

check "the icon appears in the notification area" wait_for 10 icon_docked
sleep 0.5
check "the window starts hidden" form_hidden
ICON=$(icon_window)

xdotool mousemove --window "$ICON" 8 8 click --repeat 2 --delay 80 1
check "a double-click on the icon shows the hidden window" wait_for 5 form_shown
check "the window has no taskbar entry" taskbar_skipped

copy_to_clipboard "Tel. +49 (30) 1234-567"
click_dial
check "a copied number is dialled" call_dials 1 49301234567
check "the script logs in with the configured account" bash -c "grep -q $'^Username: e2e\r$' '$WORK/calls/connection-1.bin'"

import -window "$(form_window)" "$OUT/window.png" 2>/dev/null
import -window root "$OUT/desktop.png" 2>/dev/null
check "a screenshot of the window is kept" test -s "$OUT/window.png"

# When xclip quits, X11 leaves the clipboard empty and the program hears of it: no digits, so
# the number stays.
end_pid "$CLIP_PID"
CLIP_PID=""
sleep 0.3
click_dial
check "the clipboard's owner quitting leaves the number" call_dials 2 49301234567

# Typing in the number field: its digits are what the next dial calls.
xdotool mousemove --window "$(form_window)" 200 10 click 1
xdotool key ctrl+a
xdotool type --delay 20 "12a3"
click_dial
check "typed digits are dialled" call_dials 3 123

xdotool mousemove --window "$ICON" 8 8 click 3
check "a right click on the icon opens the menu" wait_for 5 menu_open
xdotool key Down Down Down Return
wait_exit "$PROGRAM_PID" 10
PROGRAM_PID=""
check "the menu's exit ends the program with exit code 0" test "$EXIT_STATUS" = 0
check "the program logs its shutdown" log_has ProgShutdown
# The window stood at 40, 60 and 420 wide; its height follows from the arrangement and the
# minimum height of 50.
check "the settings file is written at exit" settings_have "height=50"
stop_x_display

# --- without a notification area --------------------------------------------------------

start_x_display --no-tray || exit 1
write_settings 0
copy_to_clipboard "030 1234, Fax 030 5678"
start_program
check "without a notification area the hidden window shows at start" wait_for 10 form_shown
click_dial
check "digits on the clipboard at start are the number at once" call_dials 4 03012340305678
kill -TERM "$PROGRAM_PID"
wait_exit "$PROGRAM_PID" 10
PROGRAM_PID=""
end_pid "$CLIP_PID"
CLIP_PID=""
check "a session end (SIGTERM) closes the program with exit code 0" test "$EXIT_STATUS" = 0
check "a session end runs the close handler" test "$(log_count ProgShutdown)" = 2

print_results
