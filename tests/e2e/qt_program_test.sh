#!/usr/bin/env bash
# End-to-end tests of the Linux program: the real executable on a virtual X display with a
# notification area, without one, and under a window manager, driven as a user would drive it
# (xclip copies, xdotool clicks and types), dialling the manager-port listener on 127.0.0.1.
#
#   qt_program_test.sh PROGRAM LISTENER OUTPUT_DIR [QT_COPY]
#
# OUTPUT_DIR keeps the screenshots. QT_COPY (telquorin-qt-copy) copies as a password manager
# does; without it that case is left out.
set -uo pipefail
PROGRAM=$(readlink -f "$1")
LISTENER=$(readlink -f "$2")
OUT=$3
QT_COPY=${4:+$(readlink -f "$4")}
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

# --- asked on the command line -----------------------------------------------------------

# No display yet: usage and version need none.
help_text=$(timeout 10 "$WORK/app/telquorin" --help 2>/dev/null)
HELP_STATUS=$?
check "--help prints the usage and exits 0" test "$HELP_STATUS" = 0 -a "${help_text%%$'\n'*}" = "Usage: telquorin [--dial NUMBER | LINK | NUMBER | --dial-selection]"
version_text=$(timeout 10 "$WORK/app/telquorin" --version 2>/dev/null)
VERSION_STATUS=$?
check "--version prints the version and exits 0" bash -c "[ $VERSION_STATUS = 0 ] && [[ '$version_text' =~ ^Telquorin\ [0-9]+\.[0-9]+$ ]]"

# --- with a notification area -----------------------------------------------------------

start_x_display || exit 1
write_settings 0
start_program

check "the icon appears in the notification area" wait_for 10 icon_docked
sleep 0.5
check "the window starts hidden" form_hidden
ICON=$(icon_window)

xdotool mousemove --window "$ICON" 8 8 click 1
check "a single click on the icon shows the hidden window" wait_for 5 form_shown
sleep 1  # past the double-click time: the next click is one of its own
xdotool mousemove --window "$ICON" 8 8 click 1
check "and another hides it" wait_for 5 form_hidden
sleep 1
xdotool mousemove --window "$ICON" 8 8 click --repeat 2 --delay 80 1
check "a double-click on the icon shows the hidden window" wait_for 5 form_shown
sleep 0.5
check "and it stays shown" form_shown
check "the window has no taskbar entry" taskbar_skipped

copy_to_clipboard "Tel. +49 (30) 1234-567"
click_dial
check "a copied number is dialled" call_dials 1 49301234567
check "the script logs in with the configured account" bash -c "grep -q $'^Username: e2e\r$' '$WORK/calls/connection-1.bin'"

window_picture "$(form_window)" "$OUT/window.png" || true
window_picture root "$OUT/desktop.png" || true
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

# A password manager's copy (KeePassXC marks it so): the number stays, the log never sees it.
next_call() { echo $(($(grep -c '^\[[0-9]*\] closed' "$WORK/listener.out") + 1)); }
if [ -n "$QT_COPY" ]; then
  "$QT_COPY" --hint secret "4711 0815" >/dev/null 2>&1 &
  CLIP_PID=$!
  wait_for 5 clipboard_is "4711 0815" && sleep 0.3
  call=$(next_call)
  click_dial
  check "a copy marked as a password leaves the number" call_dials "$call" 123
  check "and reaches no log" bash -c "! grep -q 4711 '$LOG'"
  end_pid "$CLIP_PID"
  CLIP_PID=""
fi

xdotool mousemove --window "$ICON" 8 8 click 3
check "a right click on the icon opens the menu" wait_for 5 menu_open
# Show/hide, dial, recent calls, settings, exit.
recent_window() { xdotool search --onlyvisible --pid "$PROGRAM_PID" --name '^Recent calls$' 2>/dev/null | grep -q .; }
xdotool key Down Down Down Return
check "the menu's recent calls open their window" wait_for 10 recent_window
check "which lists the dials made so far" bash -c "grep -q \$'^TQC1\t[0-9]*\tout\t' '$WORK/app/telquorin.calls'"
check "kept in a file for its owner alone" bash -c "[ \"\$(stat -c %a '$WORK/app/telquorin.calls')\" = 600 ]"
sleep 1
xdotool mousemove --window "$ICON" 8 8 click 3
check "the menu opens again beside the open list" wait_for 5 menu_open
xdotool key Down Down Down Down Down Return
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
call=$(next_call)
click_dial
check "digits on the clipboard at start are the number at once" call_dials "$call" 03012340305678
kill -TERM "$PROGRAM_PID"
wait_exit "$PROGRAM_PID" 10
PROGRAM_PID=""
end_pid "$CLIP_PID"
CLIP_PID=""
check "a session end (SIGTERM) closes the program with exit code 0" test "$EXIT_STATUS" = 0
check "a session end runs the close handler" test "$(log_count ProgShutdown)" = 2

# Ctrl+C in the terminal and the terminal's end ask for the same end as SIGTERM. Job control
# keeps the shell from starting the program with SIGINT ignored, as it does in a script.
shutdowns=2
for signal_name in INT HUP; do
  write_settings 1
  set -m
  start_program
  set +m
  check "SIG$signal_name: the window shows" wait_for 10 form_shown
  kill -"$signal_name" "$PROGRAM_PID"
  wait_exit "$PROGRAM_PID" 10
  PROGRAM_PID=""
  shutdowns=$((shutdowns + 1))
  check "SIG$signal_name ends the program as a session end, with exit code 0" test "$EXIT_STATUS" = 0
  check "SIG$signal_name runs the close handler" test "$(log_count ProgShutdown)" = "$shutdowns"
  check "SIG$signal_name writes the settings back" settings_have "height=50"
done
stop_x_display

# --- under a window manager -------------------------------------------------------------

# The window manager's frame around the form (left right top bottom), the form's client area
# and its outer rectangle on screen, frame included (left top width height).
frame_extents() {
  xprop -id "$(form_window)" _NET_FRAME_EXTENTS 2>/dev/null |
    sed -n 's/^.* = \([0-9]*\), \([0-9]*\), \([0-9]*\), \([0-9]*\)$/\1 \2 \3 \4/p'
}
framed() { [ -n "$(frame_extents)" ]; }
client_rect() {
  xwininfo -id "$(form_window)" 2>/dev/null | awk '
    /Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
    /^  Width:/ { w = $2 } /^  Height:/ { h = $2 } END { print x, y, w, h }'
}
outer_rect() {
  local l r t b x y w h
  read -r l r t b <<<"$(frame_extents)"
  read -r x y w h <<<"$(client_rect)"
  [ -n "$b" ] && [ -n "$h" ] || return 1
  echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}
outer_at() { [ "$(outer_rect | cut -d' ' -f1-2)" = "$1" ]; }
moved_from() { ! outer_at "$1"; }
call_from() { wait_for 10 grep -q "^\[$1\] closed" "$WORK/listener.out" && call_bytes "$1" | grep -q $'^Channel: '"$2"$'\r$'; }
# The stored window rectangle: left top width height.
saved_rect() { tr -d '\r' <"$INI" | sed -n 's/^\(left\|top\|width\|height\)=//p' | paste -sd' '; }

# openbox frames the window. The stored rectangle is the outer one, frame included; the
# controls stand in the client area inside it, in one row, the last profile button 2 pixels
# before the client's right edge.
start_x_display --no-tray || exit 1
start_window_manager || exit 1

# A first start knows no place for the window: its frame, title bar included, is on screen.
write_settings 1
sed -i '/^\[WINDOWPOS\]$/,/^height=/d' "$INI"
start_program
frame_on_screen() {
  local x y
  framed || return 1  # xwininfo without a window would wait for a click on one
  read -r x y _ <<<"$(outer_rect)"
  [ -n "$y" ] && [ "$x" -ge 0 ] && [ "$y" -ge 0 ]
}
check "at a first start under a window manager the title bar is on screen" wait_for 20 frame_on_screen
kill -TERM "$PROGRAM_PID"
wait_exit "$PROGRAM_PID" 10
PROGRAM_PID=""

write_settings 1
sed -i 's/^visible_on_start=1$/&\nhorizontal_layout=1/' "$INI"
printf '%s\n' "[TEL2]" "tel_buttonlabel=Lab" "tel_nr=202" "tel_from=SIP/202" \
  "[TEL3]" "tel_buttonlabel=Home" "tel_nr=203" "tel_from=SIP/203" >>"$INI"
copy_to_clipboard "030 1234"
start_program
# Generous waits: on a busy machine the window manager takes its time.
outer_width_is() { [ "$(outer_rect | cut -d' ' -f3)" = "$1" ]; }
check "under a window manager the window shows in its frame" wait_for 20 framed
check "the stored rectangle is the window's outer one, frame included" wait_for 20 outer_at "40 60"
check "the frame does not widen the window" wait_for 10 outer_width_is 420

# A move by the user, then the last profile button's right edge: a click 1 pixel inside the
# client's right edge is beside it, 3 pixels inside is on it and selects its profile.
xdotool windowmove "$(form_window)" 200 150
wait_for 20 moved_from "40 60"
wait_for 10 outer_width_is 420
sleep 1
read -r _ _ client_width _ <<<"$(client_rect)"
xdotool mousemove --window "$(form_window)" $((client_width - 1)) 12 click 1
call=$(next_call)
click_dial
check "the last profile button leaves the client's last 2 pixels free" call_from "$call" SIP/201
xdotool mousemove --window "$(form_window)" $((client_width - 3)) 12 click 1
call=$(next_call)
click_dial
check "and reaches up to them" call_from "$call" SIP/203

on_screen=$(outer_rect)
kill -TERM "$PROGRAM_PID"
wait_exit "$PROGRAM_PID" 10
PROGRAM_PID=""
end_pid "$CLIP_PID"
CLIP_PID=""
check "the saved rectangle is the outer one on screen, not grown by the frame" \
  test "$(saved_rect)" = "$on_screen"

# The next start under the same window manager: the window comes back where it was left, and
# the rectangle saved at its end is the same again, not moved or grown by the frame once more.
first_saved=$(saved_rect)
start_program
check "the next start shows the window in its frame" wait_for 20 framed
check "under the window manager the window has no taskbar entry" wait_for 10 taskbar_skipped
outer_is() { [ "$(outer_rect)" = "$1" ]; }
check "the next start puts the window where the last one left it" wait_for 20 outer_is "$first_saved"
kill -TERM "$PROGRAM_PID"
wait_exit "$PROGRAM_PID" 10
PROGRAM_PID=""
check "run after run the saved rectangle stays the same" test "$(saved_rect)" = "$first_saved"

# One row at the default width of 300 with three profile buttons: the window widens to what
# the row needs, and the number field shows beside the dial button and takes typed digits.
write_settings 1
sed -i 's/^width=420$/width=300/; s/^visible_on_start=1$/&\nhorizontal_layout=1/' "$INI"
printf '%s\n' "[TEL2]" "tel_buttonlabel=Lab" "tel_nr=202" "tel_from=SIP/202" \
  "[TEL3]" "tel_buttonlabel=Home" "tel_nr=203" "tel_from=SIP/203" >>"$INI"
start_program
check "one row at width 300: the window shows" wait_for 20 framed
wider_than_300() { [ "$(outer_rect | cut -d' ' -f3)" -gt 300 ]; }
check "one row at width 300: the window widens to what the row needs" wait_for 10 wider_than_300
sleep 1
xdotool mousemove --window "$(form_window)" 110 12 click 1
xdotool key ctrl+a
xdotool type --delay 20 "4712"
call=$(next_call)
click_dial
check "one row at width 300: the number field shows and takes typed digits" call_dials "$call" 4712
kill -TERM "$PROGRAM_PID"
wait_exit "$PROGRAM_PID" 10
PROGRAM_PID=""
stop_x_display

# --- dialling rules ---------------------------------------------------------------------

# German rules: "+" is 00, the own country's numbers are dialled nationally, and an outside
# line 0 goes before every number longer than an extension.
start_x_display --no-tray || exit 1
write_settings 1
sed -i 's/^visible_on_start=1$/&\ninternational_prefix=00\ncountry_code=49\nnational_prefix=0\noutside_line=0\ninternal_length=4/' "$INI"
# The user's runtime folder, where the running program listens for numbers from links.
mkdir -m 0700 "$WORK/runtime"
export XDG_RUNTIME_DIR="$WORK/runtime"
start_program
check "with dialling rules the window shows" wait_for 10 form_shown
copy_to_clipboard "+49 (30) 1234-567"
call=$(next_call)
click_dial
check "a copied +49 number reaches the manager in its dialled form" call_dials "$call" 00301234567

# --- links --------------------------------------------------------------------------------

# A click on a tel: link starts the program a second time: that start hands the number to the
# running one and ends, and the running one dials it by the same rules and keeps running.
socket_mode() { stat -c %a "$XDG_RUNTIME_DIR/telquorin.socket" 2>/dev/null; }
check "the running program listens for links on a socket only its user may use" wait_for 5 test "$(socket_mode)" = 600
call=$(next_call)
timeout 20 "$WORK/app/telquorin" "tel:+49-30-7654321;ext=12" >>"$WORK/program.out" 2>&1
LINK_STATUS=$?
check "a second start with a tel: link exits 0" test "$LINK_STATUS" = 0
check "the running program dials the link's number in its dialled form" call_dials "$call" 00307654321
check "the running program keeps running" kill -0 "$PROGRAM_PID"
check "the log names the number from the link" log_has "Link +49307654321"

# A plain second start shows the running program's window and ends: one icon, one program
# (a second program would run on until the timeout).
timeout 20 "$WORK/app/telquorin" >>"$WORK/program.out" 2>&1
PLAIN_STATUS=$?
check "a plain second start exits 0" test "$PLAIN_STATUS" = 0
check "and the running program's window shows" wait_for 5 form_shown
check "the running program keeps running after a plain second start" kill -0 "$PROGRAM_PID"
kill -TERM "$PROGRAM_PID"
wait_exit "$PROGRAM_PID" 10
PROGRAM_PID=""
check "the socket goes with the program" test ! -e "$XDG_RUNTIME_DIR/telquorin.socket"

# Without XDG_RUNTIME_DIR the program listens in a folder of the user's own under /tmp, and
# Qt, handed the same folder, does not warn about the missing one.
own_runtime="/tmp/telquorin-$(id -u)"
: >"$WORK/no-runtime.out"
env -u XDG_RUNTIME_DIR "$WORK/app/telquorin" >>"$WORK/no-runtime.out" 2>&1 &
PROGRAM_PID=$!
check "without XDG_RUNTIME_DIR the program listens in its own 0700 folder" \
  wait_for 10 bash -c "[ \"\$(stat -c %a '$own_runtime' 2>/dev/null)\" = 700 ] && [ -S '$own_runtime/telquorin.socket' ]"
call=$(next_call)
timeout 20 env -u XDG_RUNTIME_DIR "$WORK/app/telquorin" --dial 4711 >>"$WORK/no-runtime.out" 2>&1
check "and a second start hands its number over there" call_dials "$call" 4711
check "Qt does not warn about the missing runtime folder" bash -c "! grep -q XDG_RUNTIME_DIR '$WORK/no-runtime.out'"
kill -TERM "$PROGRAM_PID"
wait_exit "$PROGRAM_PID" 10
PROGRAM_PID=""

# With no program running, a start with a number starts the program, which dials at once.
call=$(next_call)
"$WORK/app/telquorin" --dial 201 >>"$WORK/program.out" 2>&1 &
PROGRAM_PID=$!
check "a start with --dial and no running program dials once its window is up" call_dials "$call" 201
kill -TERM "$PROGRAM_PID"
wait_exit "$PROGRAM_PID" 10
PROGRAM_PID=""

# A call that rings the own phone, played by a listener of its own: with watch_calls=1 the
# program announces it, logs it, puts the caller's number in the field, and a dial then goes out
# on the same session.
: >"$WORK/incoming.out"
"$LISTENER" --port 0 --incoming "SIP/201|+49 30 7654321|Alice Example|NOANSWER" --incoming-after 500 \
  >"$WORK/incoming.out" 2>&1 &
INCOMING_PID=$!
wait_for 10 grep -q '^Listening on' "$WORK/incoming.out"
INCOMING_PORT=$(sed -n 's/^Listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$WORK/incoming.out")
write_settings 1
sed -i "s/^asterisk_port=.*/asterisk_port=$INCOMING_PORT\nwatch_calls=1/" "$INI"
start_program
check "an incoming call is logged with the caller's name" wait_for 20 log_has "Incoming +49 30 7654321 Alice Example on Desk"
check "and missed" wait_for 10 log_has "Missed +49 30 7654321"
wait_for 10 form_window >/dev/null
click_dial
check "Dial calls the caller back on the session" \
  wait_for 10 grep -q '^\[1\] originate: channel "SIP/201", context "from-internal", exten "49307654321"' "$WORK/incoming.out"
check "with no second login" bash -c "! grep -q '^\[2\]' '$WORK/incoming.out'"
check "the missed call and the dial back are kept as recent calls" wait_for 15 bash -c \
  "grep -q \$'\tin\tnoanswer\t1\t1\t+49 30 7654321\tAlice Example\t' '$WORK/app/telquorin.calls' && grep -q \$'\tout\t.*\t49307654321\t' '$WORK/app/telquorin.calls'"
kill -TERM "$PROGRAM_PID"
wait_exit "$PROGRAM_PID" 10
PROGRAM_PID=""
end_pid "$INCOMING_PID"

print_results
