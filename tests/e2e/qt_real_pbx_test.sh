#!/usr/bin/env bash
# End-to-end test of the Linux program against a real Asterisk: the real executable on a virtual
# X display copies a number, the user presses Dial, and the PBX places the call (its dial plan
# records the number that reached the dialled context).
#
#   qt_real_pbx_test.sh PROGRAM OUTPUT_DIR
#
# The PBX is the one scripts/build_pbx.sh built, named in TELQUORIN_PBX_DIR; without it the
# test is skipped (exit status 77). OUTPUT_DIR keeps a screenshot.
set -uo pipefail
PROGRAM=$(readlink -f "$1")
OUT=$2
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${TELQUORIN_PBX_DIR:-}" ]; then
  echo "TELQUORIN_PBX_DIR is not set: no real PBX (scripts/build_pbx.sh); skipped."
  exit 77
fi
source "$here/../../scripts/x_display.sh"
source "$here/e2e_support.sh"
source "$here/../pbx/pbx.sh"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/telquorin-e2e-pbx.XXXXXX")
CLIP_PID=""
cleanup() {
  end_pid "$CLIP_PID"
  end_pid "$PROGRAM_PID"
  stop_pbx
  stop_x_display
  rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$OUT" "$WORK/app" "$WORK/pbx"

start_pbx "$TELQUORIN_PBX_DIR" "$WORK/pbx" || exit 1

ln -s "$PROGRAM" "$WORK/app/telquorin"
LOG="$WORK/Telquorin.log"
cat >"$WORK/app/telquorin.INI" <<EOF
[Zorvek]
language=english
asterisk_host=127.0.0.1
asterisk_port=$PBX_PORT
user=dialer
secret=s3cret
context=dialled
debug=1
logfile=$LOG
visible_on_start=1
[TEL1]
tel_buttonlabel=Desk
tel_nr=201
tel_from=Local/201@phones
xtra_lines=Variable: A=e2e\r\nVariable: B=real
EOF

# An error box is a dialog window of the program's.
error_box_shown() {
  local w
  for w in $(program_windows); do
    window_type "$w" | grep -q _NET_WM_WINDOW_TYPE_DIALOG && is_viewable "$w" && return 0
  done
  return 1
}
no_error_box() { ! error_box_shown; }

start_x_display --no-tray || exit 1
"$WORK/app/telquorin" >>"$WORK/program.out" 2>&1 &
PROGRAM_PID=$!
check "the window shows at start" wait_for 10 form_shown

printf '%s' "Call +49 (30) 1234-567" >"$WORK/clip.txt"
xclip -quiet -selection clipboard -i "$WORK/clip.txt" >/dev/null 2>&1 &
CLIP_PID=$!
wait_for 5 bash -c '[ "$(xclip -selection clipboard -o 2>/dev/null)" = "Call +49 (30) 1234-567" ]'
sleep 0.3

# The dial button stands at the window's top left (2, 2, 92 x 20).
xdotool mousemove --window "$(form_window)" 40 12 click 1
call_recorded() { grep -q "^exten=49301234567 callerid_num=49301234567 callerid_name=Local/201@phones => A=e2e B=real\$" "$WORK/pbx/calls.txt" 2>/dev/null; }
check "the PBX places the call to the copied number with the profile's variables" wait_for 10 call_recorded
check "the dial is logged without an error from the manager" \
  bash -c "grep -q 'Dial from Local/201@phones to 49301234567' '$LOG' && ! grep -q 'Manager error' '$LOG'"
check "no error box is shown" no_error_box
window_picture "$(form_window)" "$OUT/window.png" || true

kill -TERM "$PROGRAM_PID"
wait_exit "$PROGRAM_PID" 10
PROGRAM_PID=""
check "the program ends with exit code 0" test "$EXIT_STATUS" = 0

if [ "$E2E_FAILED" -ne 0 ]; then
  echo "--- program log"; cat "$LOG" 2>/dev/null
  echo "--- calls"; cat "$WORK/pbx/calls.txt" 2>/dev/null
fi
print_results
