# Shared by the end-to-end scripts: results, waiting, the processes started (ended by their
# ids), and finding the program's windows on the X display.

E2E_PASSED=0
E2E_FAILED=0
PROGRAM_PID=""

# check "name" command...: runs the command as one test.
check() {
  local name="$1"
  shift
  if "$@"; then
    echo "ok    $name"
    E2E_PASSED=$((E2E_PASSED + 1))
  else
    echo "FAIL  $name"
    E2E_FAILED=$((E2E_FAILED + 1))
  fi
}

# wait_for SECONDS command...: true as soon as the command is, false after SECONDS.
wait_for() {
  local tries=$(($1 * 20))
  shift
  local i
  for ((i = 0; i < tries; i++)); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

# end_pid PID: ends a process this script started and waits for it.
end_pid() {
  [ -n "${1:-}" ] || return 0
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# wait_exit PID SECONDS: waits for a process this script started to end on its own; its exit
# status is then in EXIT_STATUS ("running" when it did not end in time).
EXIT_STATUS=""
wait_exit() {
  EXIT_STATUS=running
  wait_for "$2" process_gone "$1" || return 0
  EXIT_STATUS=0
  wait "$1" || EXIT_STATUS=$?
}

process_gone() { ! kill -0 "$1" 2>/dev/null || [ "$(ps -o stat= -p "$1" 2>/dev/null | cut -c1)" = Z ]; }

print_results() {
  echo
  echo "$E2E_PASSED passed, $E2E_FAILED failed"
  [ "$E2E_FAILED" -eq 0 ]
}

# --- the program's windows. Qt creates a form's X window when it is first shown.

program_windows() { xdotool search --all --pid "$PROGRAM_PID" 2>/dev/null; }
window_type() { xprop -id "$1" _NET_WM_WINDOW_TYPE 2>/dev/null; }
window_width() { xwininfo -id "$1" 2>/dev/null | sed -n 's/^  Width: //p'; }
is_viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# The main window: a tool window, which X11 calls a utility window.
form_window() {
  local w
  for w in $(program_windows); do
    window_type "$w" | grep -q _NET_WM_WINDOW_TYPE_UTILITY && { echo "$w"; return 0; }
  done
  return 1
}

form_shown() {
  local w
  w=$(form_window) && is_viewable "$w"
}

form_hidden() { ! form_shown; }

# The notification icon: the program's small window that the tray host shows.
icon_window() {
  local w width
  for w in $(program_windows); do
    window_type "$w" | grep -q -e UTILITY -e MENU && continue
    is_viewable "$w" || continue
    width=$(window_width "$w")
    [ -n "$width" ] && [ "$width" -lt 64 ] && { echo "$w"; return 0; }
  done
  return 1
}

icon_docked() { icon_window >/dev/null; }

menu_open() {
  local w
  for w in $(program_windows); do
    window_type "$w" | grep -q _NET_WM_WINDOW_TYPE_POPUP_MENU && is_viewable "$w" && return 0
  done
  return 1
}
