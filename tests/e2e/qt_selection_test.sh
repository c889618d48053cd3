#!/usr/bin/env bash
# End-to-end test of the key for the selected text in the Linux program on a virtual X display:
# text marked in another program (xclip owns the PRIMARY selection, as any program that shows
# marked text does), the key pressed with xdotool, the dial seen at the manager-port listener on
# 127.0.0.1. Then the same through a later start with --dial-selection, as a desktop's own
# shortcut runs it, a program that holds the selection and never hands it over, and a key that
# another program holds already.
#
#   qt_selection_test.sh PROGRAM LISTENER SILENT_OWNER
set -uo pipefail
PROGRAM=$(readlink -f "$1")
LISTENER=$(readlink -f "$2")
SILENT_OWNER=$(readlink -f "$3")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/x_display.sh"
source "$here/e2e_support.sh"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/telquorin-e2e.XXXXXX")
LISTENER_PID=""
PROGRAM_PID=""
SELECTION_PID=""
CLIP_PID=""
GRABBER_PID=""
OWNER_PID=""
cleanup() {
  end_pid "$OWNER_PID"
  end_pid "$GRABBER_PID"
  end_pid "$SELECTION_PID"
  end_pid "$CLIP_PID"
  end_pid "$PROGRAM_PID"
  end_pid "$LISTENER_PID"
  stop_x_display
  rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$WORK/app" "$WORK/calls"
# Its own runtime folder: the hand-over socket of this run and no other.
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
ln -s "$PROGRAM" "$WORK/app/telquorin"
INI="$WORK/app/telquorin.INI"
LOG="$WORK/Telquorin.log"

"$LISTENER" --port 0 --record "$WORK/calls" >"$WORK/listener.out" 2>&1 &
LISTENER_PID=$!
wait_for 10 grep -q '^Listening on' "$WORK/listener.out" || { cat "$WORK/listener.out"; exit 1; }
PORT=$(sed -n 's/^Listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$WORK/listener.out")

write_settings() {
  cat >"$INI" <<EOF
[Zorvek]
language=english
asterisk_host=127.0.0.1
asterisk_port=$PORT
debug=1
logfile=$LOG
visible_on_start=0
international_prefix=00
country_code=49
national_prefix=0
number_pick=phone
hotkey=Ctrl+Alt+D
hotkey_action=$1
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
stop_program() {
  end_pid "$PROGRAM_PID"
  PROGRAM_PID=""
}

# Marks `text` as another program would: xclip owns PRIMARY and hands it to whoever asks.
select_text() {
  printf '%s' "$1" >"$WORK/selection.txt"
  end_pid "$SELECTION_PID"
  xclip -quiet -selection primary -i "$WORK/selection.txt" >/dev/null 2>&1 &
  SELECTION_PID=$!
  wait_for 5 selection_is "$1"
}
selection_is() { [ "$(xclip -selection primary -o 2>/dev/null)" = "$1" ]; }
copy_to_clipboard() {
  printf '%s' "$1" >"$WORK/clip.txt"
  end_pid "$CLIP_PID"
  xclip -quiet -selection clipboard -i "$WORK/clip.txt" >/dev/null 2>&1 &
  CLIP_PID=$!
  wait_for 5 clipboard_is "$1" && sleep 0.3
}
clipboard_is() { [ "$(xclip -selection clipboard -o 2>/dev/null)" = "$1" ]; }

call_bytes() { cat "$WORK/calls/connection-$1.bin" 2>/dev/null; }
call_dials() { wait_for 10 grep -q "^\[$1\] closed" "$WORK/listener.out" && call_bytes "$1" | grep -q $'^Exten: '"$2"$'\r$'; }
no_call() { sleep 1.5; ! grep -q "^\[$1\] " "$WORK/listener.out"; }
log_has() { grep -q "$1" "$LOG" 2>/dev/null; }
running() { ! process_gone "$1"; }

start_x_display --no-tray || exit 1

# --- the key, with no window of the program in front ----------------------------------------

write_settings dial
start_program
check "the key is taken at start" wait_for 10 log_has "Hotkey Ctrl+Alt+D"
copy_to_clipboard "Fax 040 5555-666"
select_text "Call me: +49 (30) 1234-567, Fax +49 30 7654321"
xdotool key --clearmodifiers ctrl+alt+d
check "the key dials the number of the selected text by the dialling rules" call_dials 1 0301234567
check "the clipboard is left as it was" clipboard_is "Fax 040 5555-666"
# The lock keys must not matter.
select_text "+49 30 2222-333"
xdotool key Caps_Lock
xdotool key --clearmodifiers ctrl+alt+d
check "the key works with CapsLock on" call_dials 2 0302222333
xdotool key Caps_Lock

select_text "see you tomorrow"
xdotool key --clearmodifiers ctrl+alt+d
check "a selection without a number dials nothing" no_call 3
check "and the log says so" wait_for 5 log_has "Selection: no number"

# --- the desktop's own shortcut: a later start with --dial-selection ------------------------

select_text "+49 30 4444-555"
timeout 20 "$WORK/app/telquorin" --dial-selection >>"$WORK/program.out" 2>&1
check "a later start with --dial-selection ends at once with 0" test $? = 0
check "and the running program dials the selection" call_dials 3 0304444555
check "the running program keeps running" running "$PROGRAM_PID"
stop_program

# --- a program that holds the selection and never hands it over ----------------------------

write_settings dial
SILENT_LOG="$WORK/silent.log"
sed -i "s|^logfile=.*|logfile=$SILENT_LOG|; s|^visible_on_start=0$|visible_on_start=1|" "$INI"
start_program
wait_for 10 grep -qs "Hotkey Ctrl+Alt+D" "$SILENT_LOG" || true
wait_for 10 form_window >/dev/null || true
copy_to_clipboard "030 8888-999"
wait_for 5 grep -qs "0308888999" "$SILENT_LOG" || true
end_pid "$SELECTION_PID"
SELECTION_PID=""
"$SILENT_OWNER" >"$WORK/owner.out" 2>&1 &
OWNER_PID=$!
wait_for 5 grep -q '^Owning$' "$WORK/owner.out" || { cat "$WORK/owner.out"; exit 1; }
xdotool key --clearmodifiers ctrl+alt+d
sleep 0.3
# The dial button stands at the window's top left (2, 2, 92 x 20): only a window that goes on
# taking the user's input while the selection is awaited dials at once. A window that waits on
# the silent owner takes the click only after the X clipboard's own wait of several seconds; the
# bound below leaves a loaded machine room and still tells the two apart.
xdotool mousemove --window "$(form_window)" 40 12 click 1
check "while the selection's owner keeps silent a click on Dial acts at once" \
  wait_for 3 grep -q '^\[4\] connected' "$WORK/listener.out"
check "and dials the field's number" call_dials 4 0308888999
check "the key gives the selection up after its deadline, and the log says so" \
  wait_for 5 grep -q "Selection: its owner did not hand it over within 1000 ms" "$SILENT_LOG"
end_pid "$OWNER_PID"
OWNER_PID=""
stop_program

# --- fill only --------------------------------------------------------------------------------

write_settings fill
start_program
wait_for 10 log_has "Hotkey Ctrl+Alt+D" || true
sleep 0.5
select_text "+49 30 6666-777"
xdotool key --clearmodifiers ctrl+alt+d
check "fill takes the number" wait_for 5 log_has "Selection 0306666777"
check "and dials nothing" no_call 5

# --- a key that another program holds -----------------------------------------------------

# The running program holds Ctrl+Alt+D; a second one, with settings of its own, is refused it.
GRABBER_PID=$PROGRAM_PID
PROGRAM_PID=""
mkdir -p "$WORK/app2"
ln -s "$PROGRAM" "$WORK/app2/telquorin"
sed "s|^logfile=.*|logfile=$WORK/second.log|" "$INI" >"$WORK/app2/telquorin.INI"
mkdir -m 700 "$WORK/runtime2"
XDG_RUNTIME_DIR="$WORK/runtime2" "$WORK/app2/telquorin" >>"$WORK/program.out" 2>&1 &
PROGRAM_PID=$!
check "a key another program holds is refused, and the log says so" \
  wait_for 10 grep -q "Hotkey Ctrl+Alt+D refused" "$WORK/second.log"
check "and the setting stays" grep -q '^hotkey=Ctrl+Alt+D$' "$WORK/app2/telquorin.INI"
stop_program

print_results || {
  echo "--- program output"; cat "$WORK/program.out"
  echo "--- log"; cat "$LOG" 2>/dev/null
  exit 1
}
