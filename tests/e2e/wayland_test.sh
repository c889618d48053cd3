#!/usr/bin/env bash
# End-to-end test of the Linux program in a Wayland session: sway, headless, as an unprivileged
# user with a runtime folder of its own, a session bus with a StatusNotifierItem watcher and
# host, and the program on Qt's Wayland platform. A Wayland compositor tells a program of
# clipboard changes only while it has the focus; the program's window here never has it (it
# starts hidden), so its number follows wl-copy only through data-control. It is driven through
# its notification icon's menu over D-Bus, as a panel would, and dials the manager-port listener
# on 127.0.0.1.
#
#   wayland_test.sh PROGRAM LISTENER COPIER OUTPUT_DIR
#
# COPIER is telquorin-wayland-copy, which copies as a password manager does. Run as root (as CI
# does), the session belongs to the user telquorin-e2e, made here when it does not exist.
set -uo pipefail
PROGRAM=$(readlink -f "$1")
LISTENER=$(readlink -f "$2")
COPIER=$(readlink -f "$3")
OUT=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_support.sh"
source "$here/../../scripts/x_display.sh"  # wait_for

for tool in sway weston wl-copy dbus-daemon status-notifier-watcher gdbus /usr/bin/python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (scripts/common.sh install_packages brings it)"
    exit 77
  fi
done

# sway refuses to run as root: the session is an ordinary user's.
SESSION_USER=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  SESSION_USER=telquorin-e2e
  id "$SESSION_USER" >/dev/null 2>&1 ||
    useradd --system --no-create-home --shell /usr/sbin/nologin "$SESSION_USER" || exit 1
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/telquorin-wayland.XXXXXX")
chmod 0755 "$WORK"
RUNTIME="$WORK/runtime"
mkdir -p "$OUT" "$WORK/app" "$WORK/home" "$WORK/calls" "$RUNTIME"
chmod 0700 "$RUNTIME"
# The program and its settings in a folder the user owns: it writes its log and settings there.
cp "$PROGRAM" "$WORK/app/telquorin"
INI="$WORK/app/telquorin.INI"
LOG="$WORK/app/Telquorin.log"
# sway tells its own programs where its XWayland display is: the test learns it the same way.
cat >"$WORK/sway.conf" <<'EOF'
xwayland force
exec sh -c 'echo "$DISPLAY" >"$XDG_RUNTIME_DIR/x-display"'
EOF

SWAY_PID="" WESTON_PID="" MONITOR_PID="" FOCUSED_PID="" BUS_PID="" WATCHER_PID="" HOST_PID="" LISTENER_PID="" COPY_PID=""
cleanup() {
  end_pid "$COPY_PID"
  end_pid "$PROGRAM_PID"
  end_pid "$FOCUSED_PID"
  end_pid "$HOST_PID"
  end_pid "$WATCHER_PID"
  end_pid "$BUS_PID"
  end_pid "$SWAY_PID"
  end_pid "$WESTON_PID"
  end_pid "$MONITOR_PID"
  end_pid "$LISTENER_PID"
  cp "$WORK/sway.log" "$WORK/program.out" "$OUT/" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# "${AS_USER[@]}" command...: runs the command as the session's user, in the session's
# environment alone (nothing of the caller's display, bus or runtime folder leaks in). Started
# in the background as one simple command, its process id is the command's own.
AS_USER=()
session_env() {
  AS_USER=()
  [ "$(id -u)" -eq 0 ] && AS_USER=(setpriv --reuid="$SESSION_USER" --regid="$SESSION_USER" --clear-groups)
  AS_USER+=(env -i PATH=/usr/bin:/bin HOME="$WORK/home" XDG_RUNTIME_DIR="$RUNTIME"
    XDG_CONFIG_HOME="$WORK/home/.config" LANG=C.UTF-8 XDG_SESSION_TYPE=wayland
    DBUS_SESSION_BUS_ADDRESS="unix:path=$RUNTIME/bus" ${WAYLAND_NAME:+WAYLAND_DISPLAY=$WAYLAND_NAME})
}
as_user() { "${AS_USER[@]}" "$@"; }
WAYLAND_NAME=""
session_env
[ "$(id -u)" -eq 0 ] && chown -R "$SESSION_USER:" "$WORK/app" "$WORK/home" "$RUNTIME" "$WORK/sway.conf"

"$LISTENER" --port 0 --record "$WORK/calls" >"$WORK/listener.out" 2>&1 &
LISTENER_PID=$!
wait_for 10 grep -q '^Listening on' "$WORK/listener.out" || { cat "$WORK/listener.out"; exit 1; }
PORT=$(sed -n 's/^Listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$WORK/listener.out")

# --- the session ----------------------------------------------------------------------------

"${AS_USER[@]}" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  sway -c "$WORK/sway.conf" >"$WORK/sway.log" 2>&1 &
SWAY_PID=$!
wayland_socket() { find "$RUNTIME" -maxdepth 1 -type s -name 'wayland-*' -printf '%f\n' | head -n1; }
has_wayland_socket() { [ -n "$(wayland_socket)" ]; }
if ! wait_for 20 has_wayland_socket; then
  echo "sway did not start:"
  cat "$WORK/sway.log"
  exit 1
fi
WAYLAND_NAME=$(wayland_socket)
session_env

"${AS_USER[@]}" dbus-daemon --session --nofork --nopidfile --address="unix:path=$RUNTIME/bus" >"$WORK/bus.log" 2>&1 &
BUS_PID=$!
wait_for 10 test -S "$RUNTIME/bus" || { cat "$WORK/bus.log"; exit 1; }
"${AS_USER[@]}" status-notifier-watcher >"$WORK/watcher.log" 2>&1 &
WATCHER_PID=$!
bus_has() {
  as_user gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep -q true
}
wait_for 10 bus_has org.kde.StatusNotifierWatcher || { cat "$WORK/watcher.log"; exit 1; }
# A panel is a host that shows the items: Qt puts its icon on the bus only where one is.
cat >"$WORK/host.py" <<'EOF'
import dbus, os, time
bus = dbus.SessionBus()
name = "org.kde.StatusNotifierHost-%d" % os.getpid()
bus.request_name(name)
watcher = bus.get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher")
dbus.Interface(watcher, "org.kde.StatusNotifierWatcher").RegisterStatusNotifierHost(name)
time.sleep(3600)
EOF
chmod 0644 "$WORK/host.py"
"${AS_USER[@]}" /usr/bin/python3 "$WORK/host.py" >"$WORK/host.log" 2>&1 &
HOST_PID=$!
host_registered() {
  as_user gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher IsStatusNotifierHostRegistered \
    2>/dev/null | grep -q true
}
wait_for 10 host_registered || { cat "$WORK/host.log"; exit 1; }

# --- the program ------------------------------------------------------------------------------

cat >"$INI" <<EOF
[Zorvek]
language=english
asterisk_host=127.0.0.1
asterisk_port=$PORT
user=e2e
secret=e2e-secret
debug=1
logfile=$LOG
visible_on_start=0
hotkey=Ctrl+Alt+D
[TEL1]
tel_buttonlabel=Desk
tel_nr=201
tel_from=SIP/201
EOF
[ "$(id -u)" -eq 0 ] && chown "$SESSION_USER:" "$INI"

# Another program's window has the focus, as the mail or browser a number is copied from would
# (a second copy of the program, shown): the compositor tells only that one of changes. It has
# an address, or its first start would open its settings window as well.
# A runtime folder of its own keeps the two copies apart: the program's own start would
# otherwise find this one running and only bring its window forward. It reaches the compositor
# by the socket's full path.
mkdir -p "$WORK/focused" "$WORK/focused-runtime"
chmod 0700 "$WORK/focused-runtime"
cp "$WORK/app/telquorin" "$WORK/focused/telquorin"
printf '%s\n' "[Zorvek]" "visible_on_start=1" "asterisk_host=127.0.0.1" >"$WORK/focused/telquorin.INI"
[ "$(id -u)" -eq 0 ] && chown -R "$SESSION_USER:" "$WORK/focused" "$WORK/focused-runtime"
"${AS_USER[@]}" env XDG_RUNTIME_DIR="$WORK/focused-runtime" WAYLAND_DISPLAY="$RUNTIME/$WAYLAND_NAME" \
  sh -c 'cd "$1" && exec ./telquorin' sh "$WORK/focused" >>"$WORK/focused.out" 2>&1 &
FOCUSED_PID=$!
# The compositor's view: the windows it shows and which has the focus (sway's own IPC).
sway_tree() {
  as_user env SWAYSOCK="$(find "$RUNTIME" -maxdepth 1 -type s -name 'sway-ipc.*' | head -n1)" \
    swaymsg -t get_tree >"$OUT/sway-tree.json" 2>/dev/null
}
windows_shown() { sway_tree && grep -c '"app_id": "telquorin"' "$OUT/sway-tree.json"; }
focused_pid() {
  sway_tree && grep -o '"focused": true\|"pid": [0-9]*' "$OUT/sway-tree.json" | grep -A1 focused |
    sed -n 's/"pid": //p' | tail -n1
}
other_has_focus() { [ "$(focused_pid)" = "$FOCUSED_PID" ]; }
wait_for 20 other_has_focus || { echo "the other copy's window did not come up"; cat "$WORK/focused.out"; exit 1; }

as_user wl-copy "Tel. +49 (30) 1234-567"
"${AS_USER[@]}" sh -c 'cd "$1" && exec ./telquorin' sh "$WORK/app" >>"$WORK/program.out" 2>&1 &
PROGRAM_PID=$!

registered_items() {
  as_user gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems 2>/dev/null
}
# The program's item, told from the other copy's by the process behind its bus name.
item_name() {
  local name pid
  for name in $(registered_items | grep -o "':[0-9.]*'" | tr -d "'"); do
    pid=$(as_user gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.GetConnectionUnixProcessID "$name" 2>/dev/null | sed -n 's/^(uint32 \([0-9]*\),)$/\1/p')
    [ "$pid" = "$PROGRAM_PID" ] && { echo "$name"; return 0; }
  done
  return 1
}
item_registered() { [ -n "$(item_name)" ]; }
check "the icon registers with the StatusNotifierItem watcher" wait_for 15 item_registered
ITEM=$(item_name)
item_menu_path() {
  as_user gdbus call --session --dest "$ITEM" --object-path /StatusNotifierItem \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem Menu 2>/dev/null |
    sed -n "s/^(<objectpath '\(.*\)'>,)$/\1/p"
}
MENU=$(item_menu_path)
menu_layout() {
  as_user gdbus call --session --dest "$ITEM" --object-path "$MENU" \
    --method com.canonical.dbusmenu.GetLayout -- 0 -1 '[]' 2>/dev/null
}
labels() { menu_layout | grep -o "'label': <'[^']*'>" | sed "s/'label': <'\(.*\)'>/\1/" | paste -sd' '; }
menu_items_are() { [ "$(labels)" = "$1" ]; }
# The dial item names the number the clipboard held at start.
check "the icon's menu is on the bus with its five items" wait_for 10 menu_items_are "ShowHide Dial 49301234567 Recent calls… Settings… Exit"
# A host's click on an item: the item's id comes from the layout.
click_item() {
  local id
  # The label begins with the word: the dial item goes on with the number it dials.
  id=$(menu_layout | grep -o "([0-9]*, {[^}]*'label': <'$1[^']*'>" | sed 's/^(\([0-9]*\),.*/\1/')
  [ -n "$id" ] || return 1
  as_user gdbus call --session --dest "$ITEM" --object-path "$MENU" \
    --method com.canonical.dbusmenu.Event -- "$id" clicked '<"">' 0 >/dev/null
}

calls_closed() { grep -c '^\[[0-9]*\] closed' "$WORK/listener.out"; }
# Dials through the menu and prints the number the manager was asked to call.
dial() {
  local n
  n=$(($(calls_closed) + 1))
  click_item Dial || return 1
  wait_for 10 grep -q "^\[$n\] closed" "$WORK/listener.out" || return 1
  tr -d '\r' <"$WORK/calls/connection-$n.bin" | sed -n 's/^Exten: //p'
}
# A copy reaches the program a moment after the copier has set it. One dial only: a dial
# without a number brings up an error box, which would take the focus and with it the
# compositor's ordinary clipboard notices.
dials_soon() {
  sleep 1
  [ "$(dial)" = "$1" ]
}

# Only the other copy's window is on screen, and it keeps the focus.
check "the window starts hidden, the tray host can bring it back" test "$(windows_shown)" = 1
check "another program's window has the focus" other_has_focus
check "sway offers data-control: no word at start about the desktop" bash -c "! grep -q 'depends on this desktop' '$LOG'"
check "digits on the clipboard at start are the number" dials_soon 49301234567

as_user wl-copy "Call 030 1234 please"
check "the number follows wl-copy while the program has no focus" dials_soon 0301234

as_user wl-copy "no digits at all"
sleep 0.5
check "a copy without digits leaves the number" test "$(dial)" = 0301234

# A password manager's copy: the hint is read, the password is not, and the number stays.
"${AS_USER[@]}" "$COPIER" --hint secret "4711 0815" >"$WORK/copier.out" 2>&1 &
COPY_PID=$!
check "the program asks for the password hint" wait_for 5 grep -q '^sent x-kde-passwordManagerHint$' "$WORK/copier.out"
sleep 0.3
check "a copy marked secret leaves the number" test "$(dial)" = 0301234
check "the password itself is never read" bash -c "! grep -q '^sent text/' '$WORK/copier.out'"
check "the password reaches no log" bash -c "! grep -q 4711 '$LOG'"
end_pid "$COPY_PID"

# Marked, but not as a secret: an ordinary copy.
"${AS_USER[@]}" "$COPIER" --hint public "Room 4712" >"$WORK/copier.out" 2>&1 &
COPY_PID=$!
check "a copy whose hint is not secret is taken" dials_soon 4712
end_pid "$COPY_PID"
COPY_PID=""

check "no box came up on the way" test "$(windows_shown)" = 1

# No program may take a key on Wayland: the log says the desktop's own shortcut is needed, and
# that shortcut's command, a later start with --dial-selection, dials the text marked in
# another program (wl-copy --primary sets the primary selection).
check "the key is said to need the desktop's own shortcut" grep -q 'Hotkey Ctrl+Alt+D: desktop shortcut needed' "$LOG"
as_user wl-copy --primary "Call +49 30 9876-543 today"
sleep 0.5
next_call=$(($(calls_closed) + 1))
"${AS_USER[@]}" sh -c 'cd "$1" && exec timeout 20 ./telquorin --dial-selection' sh "$WORK/app" >>"$WORK/program.out" 2>&1
check "a start with --dial-selection ends with exit code 0" test $? = 0
selection_dialled() {
  wait_for 10 grep -q "^\[$next_call\] closed" "$WORK/listener.out" &&
    [ "$(tr -d '\r' <"$WORK/calls/connection-$next_call.bin" | sed -n 's/^Exten: //p')" = 49309876543 ]
}
check "and the running program dials the marked number" selection_dialled
check "and shows its window with the number" test "$(windows_shown)" = 2

# A notice goes to the desktop's notification service as a Notify body, which a service may read
# as markup: a later start (or a program posing as one) that hands over "<b>1</b>" is refused
# with a notice quoting it, and the body shows the signs as written.
"${AS_USER[@]}" dbus-monitor --session "interface='org.freedesktop.Notifications',member='Notify'" \
  >"$WORK/markup.out" 2>&1 &
MONITOR_PID=$!
sleep 0.5
cat >"$WORK/hand_over.py" <<'EOF'
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
s.sendall(b"<b>1</b>\n")
if s.recv(1) == b"1":
    s.sendall(b"1")
    s.recv(1)
EOF
chmod 0644 "$WORK/hand_over.py"
"${AS_USER[@]}" /usr/bin/python3 "$WORK/hand_over.py" "$RUNTIME/telquorin.socket" >>"$WORK/program.out" 2>&1
check "a notice's body reaches the notification service with its markup signs escaped" \
  wait_for 10 grep -qF 'handed over "&lt;b&gt;1&lt;/b&gt;"' "$WORK/markup.out"
check "and never as markup" bash -c "! grep -qF '<b>1</b>' '$WORK/markup.out'"
end_pid "$MONITOR_PID"
MONITOR_PID=""

check "the icon's menu ends the program" click_item Exit
wait_exit "$PROGRAM_PID" 10
PROGRAM_PID=""
check "with exit code 0" test "$EXIT_STATUS" = 0
check "after its close handling" grep -q ProgShutdown "$LOG"
check "its icon leaves the watcher" wait_for 5 eval '! item_registered'

# --- through XWayland -------------------------------------------------------------------------

# Where the session has XWayland, the window goes there (its place and its hints are kept),
# while the clipboard is still watched through data-control.
X_NAME=$(cat "$RUNTIME/x-display" 2>/dev/null)
if [ -n "$X_NAME" ]; then
  AS_USER+=(DISPLAY="$X_NAME")
  as_user wl-copy "Tel 0711 222"
  "${AS_USER[@]}" sh -c 'cd "$1" && exec ./telquorin' sh "$WORK/app" >>"$WORK/program.out" 2>&1 &
  PROGRAM_PID=$!
  on_x() { grep -q libqxcb "/proc/$PROGRAM_PID/maps" 2>/dev/null; }
  check "with XWayland at hand the program runs on Qt's X11 platform" wait_for 15 on_x
  check "its icon registers with the watcher there too" wait_for 15 item_registered
  ITEM=$(item_name)
  MENU=$(item_menu_path)
  check "its number is the clipboard's at start" dials_soon 0711222
  as_user wl-copy "Fax 030 5678"
  check "and follows wl-copy through data-control" dials_soon 0305678
  kill -TERM "$PROGRAM_PID"
  wait_exit "$PROGRAM_PID" 10
  PROGRAM_PID=""
  check "a session end closes it with exit code 0" test "$EXIT_STATUS" = 0
  session_env
else
  check "sway names its XWayland display (Debian's xwayland)" false
fi

end_pid "$FOCUSED_PID"
FOCUSED_PID=""
end_pid "$SWAY_PID"
SWAY_PID=""

# --- a compositor without data-control --------------------------------------------------------

# Weston offers neither protocol (as GNOME does not): the program says once at start, in the
# log, that whether it hears of copies depends on the desktop.
WAYLAND_NAME=""
session_env
"${AS_USER[@]}" weston --backend=headless-backend.so --socket=telquorin-weston --idle-time=0 \
  >"$WORK/weston.log" 2>&1 &
WESTON_PID=$!
if wait_for 20 test -S "$RUNTIME/telquorin-weston"; then
  WAYLAND_NAME=telquorin-weston
  session_env
  sed -i 's/^language=english$/language=german/' "$INI"
  # A StatusNotifierItem shows its notices through the desktop's notification service.
  "${AS_USER[@]}" dbus-monitor --session "interface='org.freedesktop.Notifications',member='Notify'" \
    >"$WORK/notices.out" 2>&1 &
  MONITOR_PID=$!
  sleep 0.5
  "${AS_USER[@]}" sh -c 'cd "$1" && exec ./telquorin' sh "$WORK/app" >>"$WORK/program.out" 2>&1 &
  PROGRAM_PID=$!
  check "without data-control the log says, in the settings' language, that it depends on the desktop" \
    wait_for 15 grep -q 'hängt hier vom Desktop ab' "$LOG"
  check "and says it once" test "$(grep -c 'hängt hier vom Desktop ab' "$LOG")" = 1
  check "and so does a notice beside the icon" wait_for 10 grep -q 'hängt hier vom Desktop ab' "$WORK/notices.out"
  end_pid "$MONITOR_PID"
  kill -TERM "$PROGRAM_PID"
  wait_exit "$PROGRAM_PID" 10
  PROGRAM_PID=""
  check "there too a session end closes the program with exit code 0" test "$EXIT_STATUS" = 0
else
  check "weston starts headless" false
  cat "$WORK/weston.log"
fi

print_results
