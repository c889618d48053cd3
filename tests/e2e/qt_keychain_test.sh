#!/usr/bin/env bash
# End-to-end test of the secret in the system's keychain with the Linux program: a session bus
# of the test's own that starts no service by itself, first without a Secret Service and then
# with gnome-keyring-daemon on it (its login keyring unlocked by the test); the real program on a
# virtual X display with a notification area, dialling the manager-port listener, which takes
# only the one secret.
#
#   qt_keychain_test.sh PROGRAM LISTENER OUTPUT_DIR
#
# OUTPUT_DIR keeps the log of the run without a Secret Service, and the program's log and
# output of a failed run.
set -uo pipefail
PROGRAM=$(readlink -f "$1")
LISTENER=$(readlink -f "$2")
OUT=$3
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v gnome-keyring-daemon >/dev/null || ! command -v dbus-daemon >/dev/null; then
  echo "gnome-keyring-daemon or dbus-daemon is missing (./test installs them); skipped."
  exit 77
fi
source "$here/../../scripts/x_display.sh"
source "$here/e2e_support.sh"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/telquorin-e2e-keychain.XXXXXX")
PROGRAM_PID=""
LISTENER_PID=""
KEYRING_PID=""
BUS_PID=""
cleanup() {
  end_pid "$PROGRAM_PID"
  end_pid "$LISTENER_PID"
  end_pid "$KEYRING_PID"
  end_pid "$BUS_PID"
  stop_x_display
  rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$OUT" "$WORK/app" "$WORK/calls" "$WORK/home" "$WORK/run"
chmod 700 "$WORK/run"
cp "$PROGRAM" "$WORK/app/telquorin"
INI="$WORK/app/telquorin.INI"
LOG="$WORK/Telquorin.log"
SECRET='k3y%t'

# The keyring's files, the program's runtime folder and its autostart entry stay in the work folder.
export HOME="$WORK/home" XDG_DATA_HOME="$WORK/home/.local/share" XDG_CONFIG_HOME="$WORK/home/.config" \
  XDG_CACHE_HOME="$WORK/home/.cache" XDG_RUNTIME_DIR="$WORK/run"
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION

# A bus with no service files: the Secret Service is on it only while the test runs one.
cat >"$WORK/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$WORK/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
dbus-daemon --config-file="$WORK/bus.conf" --nofork --nopidfile >"$WORK/bus.out" 2>&1 &
BUS_PID=$!
export DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/bus"
wait_for 10 test -S "$WORK/bus" || { cat "$WORK/bus.out"; exit 1; }
secret_service_on_bus() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'
}

"$LISTENER" --port 0 --user dialer --secret "$SECRET" --record "$WORK/calls" >"$WORK/listener.out" 2>&1 &
LISTENER_PID=$!
wait_for 10 grep -qs '^Listening on' "$WORK/listener.out" || { cat "$WORK/listener.out"; exit 1; }
PORT=$(sed -n 's/^Listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$WORK/listener.out")
ACCOUNT="dialer@127.0.0.1:$PORT"
closed_connections() { grep -c '^\[[0-9]*\] closed' "$WORK/listener.out"; }
call_bytes() { cat "$WORK/calls/connection-$1.bin" 2>/dev/null; }

# write_ini SECRET STORE: the settings with the listener as the PBX; STORE "" leaves the key out.
write_ini() {
  {
    printf '%s\n' "[Zorvek]" "language=english" "asterisk_host=127.0.0.1" "asterisk_port=$PORT" "user=dialer" \
      "secret=$1"
    [ -n "$2" ] && printf 'secret_store=%s\n' "$2"
    printf '%s\n' "debug=1" "logfile=$LOG" "visible_on_start=1" "[TEL1]" "tel_buttonlabel=Desk" "tel_nr=201" \
      "tel_from=SIP/201"
  } >"$INI"
  chmod 600 "$INI"
}
start_program() {
  "$WORK/app/telquorin" "$@" >>"$WORK/program.out" 2>&1 &
  PROGRAM_PID=$!
}
stop_program() {
  end_pid "$PROGRAM_PID"
  PROGRAM_PID=""
}
logged() { grep -qF -- "$1" "$LOG" 2>/dev/null; }
settings_window() { xdotool search --onlyvisible --name '^Telquorin settings$' 2>/dev/null | head -n 1; }
settings_shown() { [ -n "$(settings_window)" ]; }
settings_hidden() { ! settings_shown; }
# The window opens with the focus in the address field; the keychain's tick is four Tabs on
# (port, user, secret, the tick). A space turns it, Enter saves. The menu's settings item is
# three Downs away while the dial item is greyed (no number), else four.
turn_keychain_tick_and_save() {
  xdotool mousemove --window "$(icon_window)" 8 8 click 3
  wait_for 5 menu_open || return 1
  if [ "$1" = greyed ]; then xdotool key Down Down Down Return; else xdotool key Down Down Down Down Return; fi
  wait_for 10 settings_shown || return 1
  sleep 0.5
  xdotool key Tab Tab Tab Tab space Return
  wait_for 5 settings_hidden
}

start_x_display || exit 1

# --- no Secret Service on the bus --------------------------------------------------------

write_ini "" keychain
start_program --dial 0301234567
check "without a Secret Service the log says that no keychain answered" \
  wait_for 10 logged "Keychain $ACCOUNT: no keychain"
check "and the dial is refused with the plain words naming the setting and the file" \
  wait_for 5 logged "(secret_store=keychain in $INI)"
sleep 0.5
check "no connection reached the manager" test "$(closed_connections)" = 0
stop_program
cp "$LOG" "$OUT/without-secret-service.log" 2>/dev/null

# --- gnome-keyring's Secret Service, unlocked ---------------------------------------------

printf '%s' "test-keyring-password" |
  gnome-keyring-daemon --foreground --unlock --components=secrets >"$WORK/keyring.out" 2>&1 &
KEYRING_PID=$!
check "gnome-keyring-daemon offers the Secret Service on the test's bus" wait_for 10 secret_service_on_bus

# The secret stands in the file; the settings window's tick and Save move it into the keychain.
write_ini "$SECRET" ""
rm -f "$LOG"
start_program
check "the icon appears in the notification area" wait_for 10 icon_docked
check "the tick and Save close the settings window" turn_keychain_tick_and_save greyed
check "the file keeps secret= empty and secret_store=keychain" \
  wait_for 5 bash -c "grep -qx 'secret=' '$INI' && grep -qx 'secret_store=keychain' '$INI'"
stop_program

# A new start reads it back from the keychain and logs in with it.
rm -f "$LOG"
start_program --dial 0301234567
check "a new start reads the secret back from the keychain" wait_for 10 logged "Keychain $ACCOUNT: done"
dialled_with_secret() {
  grep -q '^\[1\] closed' "$WORK/listener.out" &&
    call_bytes 1 | grep -qa $'^Secret: '"$SECRET"$'\r$' && call_bytes 1 | grep -qa $'^Exten: 0301234567\r$'
}
check "and dials the manager, logged in with the keychain's secret" wait_for 10 dialled_with_secret
check "the log never shows the secret" bash -c "! grep -qF -- '$SECRET' '$LOG'"

# Unticked and saved, the secret is back in the file and the keychain's entry is gone.
check "the untick and Save close the settings window" turn_keychain_tick_and_save with_number
check "the file holds the secret again, with secret_store=file" \
  wait_for 5 bash -c "grep -qx 'secret=$SECRET' '$INI' && grep -qx 'secret_store=file' '$INI'"
stop_program
write_ini "" keychain
rm -f "$LOG"
start_program
check "the keychain holds no entry for the account any more" wait_for 10 logged "Keychain $ACCOUNT: no entry"
stop_program

if [ "$E2E_FAILED" -ne 0 ]; then
  cp "$WORK/program.out" "$WORK/listener.out" "$WORK/keyring.out" "$OUT/" 2>/dev/null
  cp "$LOG" "$OUT/" 2>/dev/null
fi
print_results
