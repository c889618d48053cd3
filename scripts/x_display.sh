# A virtual X display with a notification area, for machines without a display and for the
# end-to-end tests. Source it, then:
#   start_x_display [--no-tray]   starts Xvfb (on a free display number) and, unless told
#                                 otherwise, trayer as the notification area; sets DISPLAY
#   start_window_manager          starts openbox on that display, for the cases that need one
#   stop_x_display                ends what these started, by the process ids kept here
# trayer needs no window manager, so by default none is started. The functions after those find
# the program's windows on whatever display DISPLAY names, for the process PROGRAM_PID.

X_DISPLAY_XVFB_PID=""
X_DISPLAY_TRAYER_PID=""
X_DISPLAY_WM_PID=""
X_DISPLAY_DIR=""

start_x_display() {
  X_DISPLAY_DIR=$(mktemp -d "${TMPDIR:-/tmp}/telquorin-x.XXXXXX")
  # -displayfd: the server picks a free display number and tells it here once it accepts clients.
  # -noreset: by default the server resets when its last client leaves (here the readiness probe
  # below), and a client that connects during the reset, trayer or the program, is turned away.
  # Its own session: a Ctrl-C meant for the script would end the server under the program.
  setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$X_DISPLAY_DIR/display" \
    >"$X_DISPLAY_DIR/xvfb.log" 2>&1 &
  X_DISPLAY_XVFB_PID=$!
  local i
  for i in $(seq 100); do
    [ -s "$X_DISPLAY_DIR/display" ] && break
    sleep 0.05
  done
  if [ ! -s "$X_DISPLAY_DIR/display" ]; then
    echo "Xvfb did not start:" >&2
    cat "$X_DISPLAY_DIR/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$(head -n1 "$X_DISPLAY_DIR/display")"
  unset WAYLAND_DISPLAY
  for i in $(seq 100); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && break
    sleep 0.05
  done
  [ "${1:-}" = "--no-tray" ] && return 0

  trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
    --transparent false --tint 0xd0d0d0 >"$X_DISPLAY_DIR/trayer.log" 2>&1 &
  X_DISPLAY_TRAYER_PID=$!
  # The panel window appears once trayer owns the notification-area selection.
  for i in $(seq 100); do
    xdotool search --all --onlyvisible --pid "$X_DISPLAY_TRAYER_PID" >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  echo "trayer did not start:" >&2
  cat "$X_DISPLAY_DIR/trayer.log" >&2
  return 1
}

# A window manager frames the windows and decides where they go, so a window's client area is
# smaller than the rectangle the program asks for. Its own configuration folder keeps the
# user's openbox settings out of the tests.
start_window_manager() {
  mkdir -p "$X_DISPLAY_DIR/config"
  XDG_CONFIG_HOME="$X_DISPLAY_DIR/config" openbox --sm-disable >"$X_DISPLAY_DIR/openbox.log" 2>&1 &
  X_DISPLAY_WM_PID=$!
  # It names its check window on the root window once it manages the screen.
  if ! wait_for 10 window_manager_running; then
    echo "openbox did not start:" >&2
    cat "$X_DISPLAY_DIR/openbox.log" >&2
    return 1
  fi
}

window_manager_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

stop_x_display() {
  local pid
  for pid in $X_DISPLAY_WM_PID $X_DISPLAY_TRAYER_PID $X_DISPLAY_XVFB_PID; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  X_DISPLAY_WM_PID=""
  X_DISPLAY_TRAYER_PID=""
  X_DISPLAY_XVFB_PID=""
  [ -n "$X_DISPLAY_DIR" ] && rm -rf "$X_DISPLAY_DIR"
  X_DISPLAY_DIR=""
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

PROGRAM_PID="${PROGRAM_PID:-}"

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

# A picture of window $1 (an id, or root) into the file $2. Without a window id, import would
# wait for a mouse click on one, so an empty id gives no picture; a grab that hangs ends after 20 s.
window_picture() {
  [ -n "$1" ] || return 1
  timeout 20 import -window "$1" "$2" 2>/dev/null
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

# A popup menu: a shown override-redirect window wider than the icon.
menu_open() {
  local w width
  for w in $(program_windows); do
    xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes' || continue
    is_viewable "$w" || continue
    width=$(window_width "$w")
    [ -n "$width" ] && [ "$width" -ge 64 ] && return 0
  done
  return 1
}
