#!/usr/bin/env bash
# End-to-end test of the settings window in the Linux program: the real executable on a virtual
# X display with a notification area, driven as a user would (xdotool clicks and keys). The
# tray menu's "Settings…" opens the window, a changed port is saved with Enter into the settings
# file with every other byte kept, Escape leaves it unchanged, after "Test connection" the focus
# is still on that button (Enter tests again, and saves nothing), Escape while a test waits on a
# manager that never answers closes the window at once and drops the test's connection, a tick
# makes the desktop's autostart entry and its removal takes it away; a start without a settings
# file opens the window by itself in the locale's language, which the file it saves then names.
# No port is taken for granted: the one where nothing may listen is handed out by the system
# (LISTENER --free-port), as a PBX on this machine may hold the manager's own 5038 and 5039.
#
#   qt_settings_test.sh PROGRAM LISTENER OUTPUT_DIR
#
# LISTENER is tools/manager_listener.cpp's program; OUTPUT_DIR keeps the screenshot.
set -uo pipefail
PROGRAM=$(readlink -f "$1")
LISTENER=$(readlink -f "$2")
OUT=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/x_display.sh"
source "$here/e2e_support.sh"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/telquorin-e2e-settings.XXXXXX")
PROGRAM_PID=""
LISTENER_PID=""
cleanup() {
  end_pid "$PROGRAM_PID"
  end_pid "$LISTENER_PID"
  stop_x_display
  rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$OUT" "$WORK/app"
cp "$PROGRAM" "$WORK/app/telquorin"
INI="$WORK/app/telquorin.INI"

# The desktop's autostart entry goes to a configuration folder of the test's own.
export XDG_CONFIG_HOME="$WORK/config"
ENTRY="$XDG_CONFIG_HOME/autostart/telquorin.desktop"
PROGRAM_ENV=()
start_program() {
  "${PROGRAM_ENV[@]}" "$WORK/app/telquorin" >>"$WORK/program.out" 2>&1 &
  PROGRAM_PID=$!
}
# Titled in the settings' language: a first run, without a file, speaks the locale's.
settings_window() { xdotool search --onlyvisible --name '^Telquorin( settings|-Einstellungen)$' 2>/dev/null | head -n 1; }
settings_shown() { [ -n "$(settings_window)" ]; }
settings_hidden() { ! settings_shown; }
# The window opens on its connection page with the focus in the address field; Tab goes on
# through the PBX group's fields (port, user, secret, keep it in the keychain, login, TLS fingerprint, context, TLS), the secret's Show, Test
# connection and the copy of the manager.conf account. Ctrl+Tab shows the program page with the
# focus on its first control, the language list; Tab goes on through the window group's four
# tick boxes and the five labels' fields to start with the desktop.
focus_on() {  # N: the focus N tabs after where it is
  local i
  for ((i = 0; i < $1; i++)); do xdotool key Tab; done
}
replace_text() {
  xdotool key ctrl+a
  xdotool type --delay 20 "$1"
}
PORT_TABS=1
TEST_TABS=10
START_TABS=10  # from the language list
open_menu() {
  xdotool mousemove --window "$(icon_window)" 8 8 click 3
  wait_for 5 menu_open
}

# --- from the tray menu -------------------------------------------------------------------

start_x_display || exit 1
# The test connects to a port that refuses; a manager that accepts and never answers has one of
# its own.
CLOSED_PORT=$("$LISTENER" --free-port) || exit 1
"$LISTENER" --port 0 --never-answer >"$WORK/listener.out" 2>&1 &
LISTENER_PID=$!
wait_for 10 grep -q '^Listening on' "$WORK/listener.out" || { cat "$WORK/listener.out"; exit 1; }
SILENT_PORT=$(sed -n 's/^Listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$WORK/listener.out")
printf '%s\n' "; the user's own comment" "[Zorvek]" "language=english" "asterisk_host=127.0.0.1" \
  "asterisk_port=$CLOSED_PORT" "user=dialer" "" "[TEL1]" "tel_buttonlabel=Desk" "tel_nr=10001" \
  "tel_from=SIP/201" >"$INI"
cp "$INI" "$WORK/before.INI"
start_program
check "the icon appears in the notification area" wait_for 10 icon_docked
check "a set-up program starts without the settings window" settings_hidden
check "the tray menu opens" open_menu
# Show/hide, dial, recent calls, settings, exit; with no number the dial item is greyed, and
# the keys pass it.
xdotool key Down Down Down Return
check "the menu's Settings item opens the settings window" wait_for 10 settings_shown
sleep 0.5
window_picture "$(settings_window)" "$OUT/settings.png" || true
focus_on $PORT_TABS
replace_text 6000
xdotool key Escape
check "Escape closes the window" wait_for 5 settings_hidden
check "and writes nothing" cmp -s "$WORK/before.INI" "$INI"

open_menu
xdotool key Down Down Down Return
check "the window opens again" wait_for 10 settings_shown
sleep 0.5
focus_on $TEST_TABS
xdotool key space
sleep 2  # nothing listens at the port: the test ends at once with that
xdotool key Return
sleep 1
check "after Test connection the focus is on its button: Enter tests again and saves nothing" settings_shown
check "and the file is as it was" cmp -s "$WORK/before.INI" "$INI"
xdotool key Escape
wait_for 5 settings_hidden

# A test that waits on a manager that accepts and never answers: Escape ends it there.
silent_connected() { grep -q '^\[1\] connected' "$WORK/listener.out"; }
silent_dropped() { grep -q '^\[1\] closed' "$WORK/listener.out"; }
open_menu
xdotool key Down Down Down Return
check "the window opens for a test that gets no answer" wait_for 10 settings_shown
sleep 0.5
focus_on $PORT_TABS
replace_text "$SILENT_PORT"
focus_on $((TEST_TABS - PORT_TABS))
xdotool key space
check "the test reaches the manager that never answers" wait_for 5 silent_connected
xdotool key Escape
check "Escape closes the window while the test runs" wait_for 2 settings_hidden
check "and drops the test's connection" wait_for 2 silent_dropped
check "and writes nothing" cmp -s "$WORK/before.INI" "$INI"

open_menu
xdotool key Down Down Down Return
check "and again" wait_for 10 settings_shown
sleep 0.5
focus_on $PORT_TABS
replace_text 5039
xdotool key Return
check "Enter saves and closes the window" wait_for 5 settings_hidden
check "the new port is in the file, every other byte as it was" \
  diff <(sed "s/^asterisk_port=$CLOSED_PORT\$/asterisk_port=5039/" "$WORK/before.INI") "$INI"

# Start with the desktop: ticked and saved, an XDG autostart entry names the program; unticked
# and saved, it is gone.
for tick in made removed; do
  open_menu
  xdotool key Down Down Down Return
  wait_for 10 settings_shown
  sleep 0.5
  xdotool key ctrl+Tab
  focus_on $START_TABS
  xdotool key space Return
  wait_for 5 settings_hidden
  if [ "$tick" = made ]; then
    entry_names_program() { grep -qx "Exec=\"$WORK/app/telquorin\"" "$ENTRY" 2>/dev/null; }
    check "ticking Start with the desktop makes the autostart entry with the program's path" entry_names_program
  else
    check "unticking it removes the entry" test ! -e "$ENTRY"
  fi
done
open_menu
xdotool key Down Down Down Down Return  # the greyed dial item passed again
wait_exit "$PROGRAM_PID" 10
PROGRAM_PID=""
check "the menu's exit, now the fifth item, ends the program with exit code 0" test "$EXIT_STATUS" = 0

# --- the first run ------------------------------------------------------------------------

# Without settings the program speaks the locale's language and writes it into the file it
# creates, which is for its owner only.
for locale in de_DE.UTF-8:german en_US.UTF-8:english; do
  rm -f "$INI"
  PROGRAM_ENV=(env -u LC_ALL -u LC_MESSAGES "LANG=${locale%%:*}")
  start_program
  check "without settings the settings window opens by itself (LANG=${locale%%:*})" wait_for 10 settings_shown
  check "and the main window shows" wait_for 5 form_shown
  sleep 0.5
  # The file made anew watches calls at once: at a port that refuses, not at a PBX's.
  replace_text 127.0.0.1
  focus_on $PORT_TABS
  replace_text "$CLOSED_PORT"
  xdotool key Return
  # A file made anew has Windows line ends, as every file the program writes from nothing.
  host_saved() { tr -d '\r' <"$INI" 2>/dev/null | grep -qx 'asterisk_host=127.0.0.1'; }
  check "the first save creates the file with the address" wait_for 5 host_saved
  check "and the language of LANG=${locale%%:*}" grep -qx "language=${locale#*:}"$'\r' "$INI"
  check "readable by its owner only" test "$(stat -c %a "$INI")" = 600
  kill -TERM "$PROGRAM_PID"
  wait_exit "$PROGRAM_PID" 10
  PROGRAM_PID=""
done
stop_x_display

print_results
