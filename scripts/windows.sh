# The Windows stages of ./test: the 64-bit build, its tests under Wine on a virtual display,
# and the 64-bit installer under Wine. The release's own builds and checks are in release.sh.
# Sourced after common.sh and release.sh.

# Debian packages these stages use, besides TELQUORIN_PACKAGES and RELEASE_PACKAGES.
WINDOWS_PACKAGES=(
  wine wine64 xvfb xdotool xclip imagemagick
)

WINE=/usr/lib/wine/wine64
# What these stages start, so that the end of ./test stops exactly these.
XVFB_PID=""
WINE_STARTED=""
E2E_PIDS=()

windows_cleanup() {
  local pid
  for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ -n "$WINE_STARTED" ]; then wineserver -k 2>/dev/null || true; fi
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
}

# Starts Xvfb on the first display number that nobody uses and exports DISPLAY. -noreset: Wine's
# programs come and go, and one that connects while the server resets after the last has left
# is turned away.
start_display() {
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    XVFB_PID=$!
    local i
    for i in $(seq 1 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      kill -0 "$XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$XVFB_PID" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
      export DISPLAY=":$n"
      echo "Xvfb on $DISPLAY (pid $XVFB_PID)"
      return 0
    fi
    XVFB_PID=""  # someone else took the number at the same moment
  done
  echo "no free display number" >&2
  return 1
}

# One Wine prefix under build/ for the whole run; its first start takes a while. Windows get
# no window manager here, so Wine draws their frames itself instead of waiting for one.
start_wine() {
  export WINEPREFIX="$PWD/build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  WINE_STARTED=1
  wineserver -p
  "$WINE" wineboot -u >/dev/null 2>&1
  "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
}

windows_build_64() {
  cmake --preset win64 >/dev/null
  cmake --build --preset win64 -j"$JOBS"
}

windows_unit_tests() {
  [ -n "${DISPLAY:-}" ] && [ -n "$XVFB_PID" ] || start_display
  [ -n "$WINE_STARTED" ] || start_wine
  # Schannel's tests speak to the manager listener behind the TLS front, which run beside Wine.
  cmake --build --preset linux-debug -j"$JOBS" --target telquorin_manager_listener telquorin_tls_front >/dev/null
  TELQUORIN_LINUX_TOOLS="$PWD/build/linux-debug/tools" ctest --test-dir build/win64 --output-on-failure
}

# Wine's screen DPI for the programs started from now on (LogPixels, as the display settings
# of Windows set it); 96 is Wine's own default.
set_wine_dpi() {
  "$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}

# The Windows program on a high-DPI screen: the test prefix at 144 DPI (150 per cent), where
# the main window's test checks every place and font at 1.5 times its 96-DPI figure, nothing
# overlapping and the show/hide caption still red; then the real program, made DPI aware by its
# manifest, opens 1.5 times as high as at 96 DPI, and the settings file keeps the height the
# window measures on the screen. The prefix goes back to 96 DPI whatever happens.
windows_high_dpi() {
  [ -n "${DISPLAY:-}" ] && [ -n "$XVFB_PID" ] || start_display
  [ -n "$WINE_STARTED" ] || start_wine
  local dir="$PWD/build/e2e-wine-dpi" status=0
  rm -rf "$dir"
  mkdir -p "$dir"
  cp build/win64/Telquorin.exe "$dir/"
  # Two rows, so the window stands above its minimum height of 50 at either DPI.
  # Set up (an address), so that the first run's settings window stays out of the measurement.
  printf '%s\r\n' "[WINDOWPOS]" "top=100" "left=200" "width=600" "height=80" "[Zorvek]" \
    "asterisk_host=127.0.0.1" "visible_on_start=1" "save_settings=1" \
    "[TEL1]" "tel_buttonlabel=Desk" "tel_nr=201" "tel_from=SIP/201" >"$dir/settings.ini"

  # Starts the program, measures its window and ends it; prints the outer height.
  window_height() {
    cp "$dir/settings.ini" "$dir/Telquorin.INI"
    (cd "$dir" && exec "$WINE" Telquorin.exe) &
    local program=$!
    E2E_PIDS+=("$program")
    wait_until "the window" 30 xdotool search --onlyvisible --name '^Telquorin v1\.8$' || return 1
    local window
    window=$(xdotool search --onlyvisible --name '^Telquorin v1\.8$' | head -n 1)
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$window")"
    import -window root "$dir/screenshot-$1.png"
    # The close request as in the end-to-end run (Alt+F4 sends WM_CLOSE).
    xdotool key alt+F4
    wait_until "the program's end" 20 bash -c "! ps -o stat= -p $program | grep -qv Z" || return 1
    wait "$program" || true
    local stored
    stored=$(tr -d '\r' <"$dir/Telquorin.INI" | sed -n 's/^height=//p')
    [ "$stored" = "$HEIGHT" ] || { echo "at $1 DPI the window is $HEIGHT high, but the settings keep $stored" >&2; return 1; }
    echo "$HEIGHT"
  }

  (
    set -e
    set_wine_dpi 144
    TELQUORIN_EXPECT_DPI=144 "$WINE" build/win64/tests/telquorin_win32_tests.exe --gtest_brief=1
    local high low
    high=$(window_height 144)
    set_wine_dpi 96
    low=$(window_height 96)
    echo "window height: $low at 96 DPI, $high at 144 DPI"
    # Frame and caption bar scale with the screen as well; anything near 1.5 times is scaled,
    # a program that Windows (or Wine) treats as unaware stays as high as at 96 DPI.
    [ $((high * 100)) -ge $((low * 140)) ] && [ $((high * 100)) -le $((low * 160)) ] ||
      { echo "the window does not scale with the screen: $low -> $high" >&2; exit 1; }
  ) || status=$?
  set_wine_dpi 96
  echo "screenshots: $dir/screenshot-96.png $dir/screenshot-144.png"
  return $status
}

# Waits up to $2 seconds until the command in the remaining arguments succeeds.
wait_until() {
  local what="$1" seconds="$2"
  shift 2
  local i
  for i in $(seq 1 $((seconds * 10))); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "timed out waiting for $what" >&2
  return 1
}

# Puts a text on the X clipboard, as copying in another program does. Wine hands it to the
# Windows clipboard viewer chain.
E2E_XCLIP_PID=""
copy_to_x_clipboard() {
  if [ -n "$E2E_XCLIP_PID" ]; then kill "$E2E_XCLIP_PID" 2>/dev/null || true; fi
  printf '%s' "$1" | xclip -quiet -selection clipboard -i >/dev/null 2>&1 &
  E2E_XCLIP_PID=$!
  E2E_PIDS+=("$E2E_XCLIP_PID")
  wait_until "the clipboard" 5 bash -c '[ "$(xclip -o -selection clipboard)" = "$0" ]' "$1"
}

# The real 64-bit program under Wine on the virtual display: the number comes from the X
# clipboard, a click on the dial button sends the script to the manager-port listener on
# loopback, and a close request ends the program; then its log and settings file are checked.
windows_end_to_end() {
  [ -n "${DISPLAY:-}" ] && [ -n "$XVFB_PID" ] || start_display
  [ -n "$WINE_STARTED" ] || start_wine
  local listener=build/linux-debug/tools/telquorin-manager-listener
  cmake --build --preset linux-debug -j"$JOBS" --target telquorin_manager_listener >/dev/null
  local dir="$PWD/build/e2e-wine"
  rm -rf "$dir"
  mkdir -p "$dir/record"
  cp build/win64/Telquorin.exe "$dir/"

  local secret='s3cr%t'
  "$listener" --port 0 --user dialer --secret "$secret" --record "$dir/record" >"$dir/listener.txt" 2>&1 &
  E2E_PIDS+=($!)
  wait_until "the listener" 10 grep -q "^Listening on 127.0.0.1:" "$dir/listener.txt"
  local port
  port=$(sed -n 's/^Listening on 127.0.0.1://p' "$dir/listener.txt")

  printf '%s\r\n' "[WINDOWPOS]" "top=100" "left=200" "width=420" "height=80" "[Zorvek]" \
    "language=english" "asterisk_host=127.0.0.1" "asterisk_port=$port" "user=dialer" \
    "secret=$secret" "debug=1" "save_settings=1" "logfile=Telquorin.log" "visible_on_start=1" \
    "[TEL1]" "tel_buttonlabel=Desk" "tel_nr=201" "tel_from=SIP/201" >"$dir/Telquorin.INI"
  cp "$dir/Telquorin.INI" "$dir/Telquorin.INI.before"

  # On the clipboard before the start: the registration in the viewer chain brings it in.
  copy_to_x_clipboard "Tel. +49 (30) 1234-567"

  (cd "$dir" && exec "$WINE" Telquorin.exe) &
  local program=$!
  E2E_PIDS+=("$program")
  wait_until "the window" 30 xdotool search --name '^Telquorin v1\.8$'
  local window x y height
  window=$(xdotool search --name '^Telquorin v1\.8$' | head -n 1)
  eval "$(xdotool getwindowgeometry --shell "$window")"
  x=$X y=$Y height=$HEIGHT
  echo "window at $x,$y, ${WIDTH}x$HEIGHT"
  sleep 1
  import -window root "$dir/screenshot.png"

  # The dial button stands at 2,2 in the client area, 92 x 20; the frame is 4 pixels wide with
  # a 16-pixel caption bar.
  dial() {
    xdotool mousemove $((x + 4 + 48)) $((y + 20 + 12)) click 1
    wait_until "connection $1" 10 grep -q "^\[$1\] closed, " "$dir/listener.txt"
  }
  dial 1
  # A change of the clipboard while the program runs.
  copy_to_x_clipboard "Fax 030 5678-9"
  sleep 1
  dial 2

  # The close request (Alt+F4 sends WM_CLOSE; the window has no close box).
  xdotool key alt+F4
  # Ended means gone or a zombie waiting for us.
  wait_until "the program's end" 20 bash -c "! ps -o stat= -p $program | grep -qv Z"
  local status=0
  wait "$program" || status=$?
  kill "$E2E_XCLIP_PID" 2>/dev/null || true

  local failed=0
  check() {
    if [ "$2" = "$3" ]; then echo "ok: $1"; else
      echo "FAILED: $1"; echo "  expected: $(printf '%q' "$3")"; echo "  got:      $(printf '%q' "$2")"; failed=1
    fi
  }
  # The script exactly as the manager must receive it, the dial's own ActionID shown as <id>; the
  # logoff follows the call's outcome.
  script_for() {
    printf '%s\r\n' "Action: login" "Username: dialer" "Secret: $secret" "" "Action: originate" \
      "ActionID: <id>" "Channel: SIP/201" "Callerid: SIP/201 =><$1>" "WaitTime: 10" "MaxRetries: 0" "RetryTime: 60" \
      "Context: from-internal" "Exten: $1" "Priority: 1" "Async: true" "" "Action: Logoff" ""
  }
  check_script() {
    script_for "$2" >"$dir/expected-$1.bin"
    sed 's/^ActionID: telquorin-[^\r]*\r$/ActionID: <id>\r/' "$dir/record/connection-$1.bin" >"$dir/received-$1.bin"
    if cmp -s "$dir/expected-$1.bin" "$dir/received-$1.bin"; then echo "ok: script of dial $1 ($2)"; else
      echo "FAILED: script of dial $1 ($2)"; diff <(od -c "$dir/expected-$1.bin") <(od -c "$dir/received-$1.bin") || true
      failed=1
    fi
  }
  check "exit code" "$status" 0
  check_script 1 49301234567
  check_script 2 03056789
  # The log's messages without their time stamps, each script shown by its first line.
  local log
  log=$(tr -d '\r' <"$dir/Telquorin.log" | grep -a '^[0-9]\{4\}-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9] ' | cut -c18-)
  check "log" "$log" "$(printf '%s\n' "ProgStart" "1 valid TELS found in INI" "127.0.0.1 $port" \
    "Connecting 127.0.0.1" "Connected to 127.0.0.1" "Action: login" "Dial from SIP/201 to 49301234567" \
    "Disconnected" "Outcome: answered" "Connecting 127.0.0.1" "Connected to 127.0.0.1" "Action: login" \
    "Dial from SIP/201 to 03056789" "Disconnected" "Outcome: answered" "ProgShutdown")"
  check "secret masked in the log" "$(grep -c 'Secret: \*\*\*\*\*\*\*\*' "$dir/Telquorin.log"),$(grep -c 's3cr' "$dir/Telquorin.log")" "2,0"
  check "settings written at exit: only the height changed" "$(cat "$dir/Telquorin.INI")" \
    "$(sed "s/^height=80\r\$/height=$height\r/" "$dir/Telquorin.INI.before")"

  # Once more with German dialling rules: "+49 (30) 1234-567" goes out as 0 (outside line),
  # then the national form 030 1234567.
  sed 's/^visible_on_start=1\r$/&\ninternational_prefix=00\r\ncountry_code=49\r\nnational_prefix=0\r\noutside_line=0\r\ninternal_length=4\r/' \
    "$dir/Telquorin.INI.before" >"$dir/Telquorin.INI"
  copy_to_x_clipboard "+49 (30) 1234-567"
  (cd "$dir" && exec "$WINE" Telquorin.exe) &
  program=$!
  E2E_PIDS+=("$program")
  wait_until "the window with dialling rules" 30 xdotool search --name '^Telquorin v1\.8$'
  window=$(xdotool search --name '^Telquorin v1\.8$' | head -n 1)
  eval "$(xdotool getwindowgeometry --shell "$window")"
  x=$X y=$Y
  sleep 1
  dial 3
  # A second start with a tel: link hands the number over (WM_COPYDATA to the window of the
  # program's own class) and ends; the running program dials it by the same rules.
  local link_status=0 still_running=no
  (cd "$dir" && exec timeout 60 "$WINE" Telquorin.exe "tel:+49-30-7654321") || link_status=$?
  wait_until "connection 4" 20 grep -q "^\[4\] closed, " "$dir/listener.txt"
  ps -o stat= -p "$program" | grep -qv Z && still_running=yes
  xdotool key alt+F4
  wait_until "the program's end" 20 bash -c "! ps -o stat= -p $program | grep -qv Z"
  wait "$program" || true
  kill "$E2E_XCLIP_PID" 2>/dev/null || true
  check_script 3 00301234567
  check "a second start with a tel: link exits 0" "$link_status" 0
  check_script 4 00307654321
  check "the running program keeps running after the link" "$still_running" yes

  echo "screenshot: $dir/screenshot.png"
  windows_selection_end_to_end || failed=1
  windows_tls_end_to_end || failed=1
  return $failed
}

# The dial over TLS with Schannel: the manager listener behind the TLS front, whose self-signed
# certificate is pinned. A link starts the program, which dials once its window is up. Then the
# same with another pin: the front is sent nothing, and the log names the fingerprint it showed.
windows_tls_end_to_end() {
  [ -n "${DISPLAY:-}" ] && [ -n "$XVFB_PID" ] || start_display
  [ -n "$WINE_STARTED" ] || start_wine
  local listener=build/linux-debug/tools/telquorin-manager-listener front=build/linux-debug/tools/telquorin-tls-front
  cmake --build --preset linux-debug -j"$JOBS" --target telquorin_manager_listener telquorin_tls_front >/dev/null
  local dir="$PWD/build/e2e-wine-tls"
  rm -rf "$dir"
  mkdir -p "$dir/record" "$dir/certificate"
  cp build/win64/Telquorin.exe "$dir/"
  local fingerprint
  fingerprint=$("$front" --make-cert "$dir/certificate" | sed -n 's/^Fingerprint //p')
  "$listener" --port 0 --record "$dir/record" >"$dir/listener.txt" 2>&1 &
  E2E_PIDS+=($!)
  wait_until "the listener" 10 grep -q "^Listening on 127.0.0.1:" "$dir/listener.txt"
  "$front" --port 0 --cert "$dir/certificate/cert.pem" --key "$dir/certificate/key.pem" \
    --to "$(sed -n 's/^Listening on 127.0.0.1://p' "$dir/listener.txt")" >"$dir/front.txt" 2>&1 &
  E2E_PIDS+=($!)
  wait_until "the TLS front" 10 grep -q "^Listening on 127.0.0.1:" "$dir/front.txt"
  local port
  port=$(sed -n 's/^Listening on 127.0.0.1://p' "$dir/front.txt")
  settings() {
    printf '%s\r\n' "[Zorvek]" "language=english" "asterisk_host=127.0.0.1" "asterisk_port=$port" "tls=1" \
      "tls_fingerprint=$1" "user=dialer" "secret=s3cret" "debug=1" "logfile=Telquorin.log" "visible_on_start=1" \
      "[TEL1]" "tel_buttonlabel=Desk" "tel_nr=201" "tel_from=SIP/201" >"$dir/Telquorin.INI"
  }
  local failed=0
  check_tls() {
    if [ "$2" = yes ]; then echo "ok: $1"; else echo "FAILED: $1"; failed=1; fi
  }

  settings "$fingerprint"
  (cd "$dir" && exec "$WINE" Telquorin.exe "tel:0301234567") &
  local program=$!
  E2E_PIDS+=("$program")
  wait_until "the dial over TLS" 30 grep -q "^\[1\] closed, " "$dir/listener.txt"
  xdotool key alt+F4
  wait_until "the program's end" 20 bash -c "! ps -o stat= -p $program | grep -qv Z"
  wait "$program" || true
  local got=no
  grep -aq "^Exten: 0301234567"$'\r'"\$" "$dir/record/connection-1.bin" && grep -aq "^Action: login" "$dir/record/connection-1.bin" && got=yes
  check_tls "the dial reached the manager through TLS, its certificate pinned" "$got"
  got=no; grep -q "^\[1\] TLS TLSv1.2" "$dir/front.txt" && got=yes
  check_tls "Schannel spoke TLS 1.2" "$got"

  # Another certificate's fingerprint: refused before a word is sent.
  settings "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF"
  (cd "$dir" && exec "$WINE" Telquorin.exe "tel:0301234567") &
  program=$!
  E2E_PIDS+=("$program")
  wait_until "the refusal in the log" 30 grep -q "showed a certificate with the SHA-256 fingerprint $fingerprint" "$dir/Telquorin.log"
  # The box that says so stands; the program is ours to end. The front passed the connection on
  # at its handshake, and the listener was sent nothing over it.
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  got=no; grep -q "^\[2\] closed after 0 bytes" "$dir/front.txt" && ! grep -q "^\[2\] closed, [1-9]" "$dir/listener.txt" && got=yes
  check_tls "another certificate than the pinned one is sent nothing" "$got"
  return $failed
}

# The key for the selected text: text marked in a Wine edit control (Wine's own notepad), the
# key pressed there, the number taken into the field. Ctrl+C copies the selection for a moment;
# the clipboard must then hold what it held before, and the program's number must not become
# the one the putting back brings.
windows_selection_end_to_end() {
  [ -n "${DISPLAY:-}" ] && [ -n "$XVFB_PID" ] || start_display
  [ -n "$WINE_STARTED" ] || start_wine
  local listener=build/linux-debug/tools/telquorin-manager-listener
  cmake --build --preset linux-debug -j"$JOBS" --target telquorin_manager_listener >/dev/null
  local dir="$PWD/build/e2e-wine-selection" failed=0
  rm -rf "$dir"
  mkdir -p "$dir/record"
  cp build/win64/Telquorin.exe "$dir/"
  "$listener" --port 0 --record "$dir/record" >"$dir/listener.txt" 2>&1 &
  E2E_PIDS+=($!)
  wait_until "the listener" 10 grep -q "^Listening on 127.0.0.1:" "$dir/listener.txt"
  local port
  port=$(sed -n 's/^Listening on 127.0.0.1://p' "$dir/listener.txt")
  printf '%s\r\n' "[WINDOWPOS]" "top=100" "left=200" "width=420" "height=80" "[Zorvek]" "language=english" \
    "asterisk_host=127.0.0.1" "asterisk_port=$port" "debug=1" "logfile=Telquorin.log" "visible_on_start=1" \
    "number_pick=phone" "hotkey=Ctrl+Alt+D" "hotkey_action=fill" \
    "[TEL1]" "tel_buttonlabel=Desk" "tel_nr=201" "tel_from=SIP/201" >"$dir/Telquorin.INI"

  local before="Fax 030 5678-9"
  copy_to_x_clipboard "$before"
  (cd "$dir" && exec "$WINE" Telquorin.exe) &
  local program=$!
  E2E_PIDS+=("$program")
  wait_until "the window" 30 xdotool search --name '^Telquorin v1\.8$'
  wait_until "the key" 10 grep -q "Hotkey Ctrl+Alt+D" "$dir/Telquorin.log"

  "$WINE" notepad >/dev/null 2>&1 &
  local notepad=$!
  E2E_PIDS+=("$notepad")
  wait_until "notepad" 30 xdotool search --name 'Notepad$'
  local editor
  editor=$(xdotool search --name 'Notepad$' | head -n 1)
  sleep 1
  # A click into its text makes it the active window; then a line is typed and marked.
  xdotool mousemove --window "$editor" 150 150 click 1
  sleep 0.5
  xdotool type --delay 20 "Call me: +49 (30) 1234-567, Fax +49 30 7654321"
  xdotool key shift+Home
  sleep 0.5
  xdotool key ctrl+alt+d
  wait_until "the selection's number" 15 grep -q "Selection 49301234567" "$dir/Telquorin.log" || failed=1

  check() {
    if [ "$2" = "$3" ]; then echo "ok: $1"; else
      echo "FAILED: $1"; echo "  expected: $(printf '%q' "$3")"; echo "  got:      $(printf '%q' "$2")"; failed=1
    fi
  }
  sleep 1
  check "the clipboard holds what it held before the key" "$(xclip -o -selection clipboard 2>/dev/null)" "$before"
  # fill: the number waits in the field; the dial button dials what the field holds, which the
  # clipboard's putting back must not have replaced.
  local window x y
  window=$(xdotool search --name '^Telquorin v1\.8$' | head -n 1)
  eval "$(xdotool getwindowgeometry --shell "$window")"
  x=$X y=$Y
  xdotool mousemove $((x + 4 + 48)) $((y + 20 + 12)) click 1
  wait_until "the dial" 10 grep -q '^\[1\] closed, ' "$dir/listener.txt" || true
  check "the dial button dials the selection's number" \
    "$(tr -d '\r' <"$dir/record/connection-1.bin" 2>/dev/null | sed -n 's/^Exten: //p')" 49301234567

  kill "$notepad" "$program" 2>/dev/null || true
  wait "$notepad" "$program" 2>/dev/null || true
  kill "$E2E_XCLIP_PID" 2>/dev/null || true
  [ "$failed" = 0 ] || { echo "--- log"; tr -d '\r' <"$dir/Telquorin.log"; }
  return $failed
}

# --- the settings window under Wine ---------------------------------------------------------

# The real 64-bit program with a notification area (trayer, in which Wine docks the icon): the
# icon's menu opens the settings window, a changed port is saved with Enter, and the settings
# file then holds the new port with every other byte as it was; Escape writes nothing, the focus
# stays on Test connection after a test, Escape while a test waits on a manager that never
# answers closes the window at once and drops the connection, and the tick Start with the
# desktop makes and removes the current user's Run value. Then the keychain's tick moves the
# secret into the Credential Manager, and a new start dials the manager listener with it. No
# port is taken for granted: the saved one, where nothing may listen, is handed out by the
# system, as a PBX on this machine may hold the manager's own 5038 and 5039.
windows_settings_end_to_end() {
  [ -n "${DISPLAY:-}" ] && [ -n "$XVFB_PID" ] || start_display
  [ -n "$WINE_STARTED" ] || start_wine
  local dir="$PWD/build/e2e-wine-settings" failed=0
  rm -rf "$dir"
  mkdir -p "$dir"
  cp build/win64/Telquorin.exe "$dir/"
  local listener=build/linux-debug/tools/telquorin-manager-listener
  cmake --build --preset linux-debug -j"$JOBS" --target telquorin_manager_listener >/dev/null
  local closed_port silent_port
  closed_port=$("$listener" --free-port) || return 1
  "$listener" --port 0 --never-answer >"$dir/silent.txt" 2>&1 &
  E2E_PIDS+=($!)
  local silent=$!
  wait_until "the silent listener" 10 grep -q "^Listening on 127.0.0.1:" "$dir/silent.txt" || return 1
  silent_port=$(sed -n 's/^Listening on 127.0.0.1://p' "$dir/silent.txt")
  trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
    --transparent false --tint 0xd0d0d0 >"$dir/trayer.txt" 2>&1 &
  local trayer=$!
  E2E_PIDS+=("$trayer")
  wait_until "the notification area" 10 xdotool search --all --onlyvisible --pid "$trayer"

  printf '%s\r\n' "; the user's own comment" "[Zorvek]" "language=english" "asterisk_host=127.0.0.1" \
    "asterisk_port=5038" "user=dialer" "" "[TEL1]" "tel_buttonlabel=Desk" "tel_nr=10001" \
    "tel_from=SIP/201" >"$dir/Telquorin.INI"
  cp "$dir/Telquorin.INI" "$dir/Telquorin.INI.before"

  (cd "$dir" && exec "$WINE" Telquorin.exe) &
  local program=$!
  E2E_PIDS+=("$program")

  # The icon is the window that trayer's panel embeds for Wine.
  icon_at() {
    local panel
    panel=$(xdotool search --all --onlyvisible --name '^panel$' | head -n 1) || return 1
    xwininfo -id "$panel" -children 2>/dev/null |
      awk '$1 ~ /^0x/ { split($NF, at, "+"); split($(NF-1), size, "[x+]");
                        if (size[1] >= 8) { print at[2] + int(size[1] / 2), at[3] + int(size[2] / 2); exit } }' | grep .
  }
  wait_until "the icon" 30 icon_at
  local icon_x icon_y
  read -r icon_x icon_y <<<"$(icon_at)"
  echo "icon at $icon_x,$icon_y"
  settings_window() { xdotool search --onlyvisible --name '^Telquorin settings$' | head -n 1 | grep .; }

  # The right button opens the menu at the icon; show/hide, dial, recent calls, settings, exit.
  xdotool mousemove "$icon_x" "$icon_y" click 3
  sleep 1
  xdotool key Down Down Down Down Return
  local opened=no saved=no
  if wait_until "the settings window" 20 settings_window; then
    opened=yes
    sleep 1
    import -window root "$dir/screenshot.png"
    # The window opens with no control focused: the first Tab goes to the address field, the
    # next to the port, whose text it selects; Enter saves.
    xdotool key Tab Tab
    xdotool type --delay 20 "$closed_port"
    xdotool key Return
    wait_until "the window to close" 10 bash -c '! xdotool search --onlyvisible --name "^Telquorin settings\$"' && saved=yes
  fi

  # Escape closes the window and writes nothing. After Test connection (11 Tabs in; nothing
  # listens at the saved port, so it ends at once) the focus is still on that button: Enter
  # tests again, and the window stays open.
  local escaped=no focus_kept=no
  open_settings() {
    xdotool mousemove "$icon_x" "$icon_y" click 3
    sleep 1
    xdotool key Down Down Down Down Return
    wait_until "the settings window" 20 settings_window && sleep 1
  }
  settings_closed() {
    wait_until "the window to close" 10 bash -c '! xdotool search --onlyvisible --name "^Telquorin settings\$"'
  }
  cp "$dir/Telquorin.INI" "$dir/Telquorin.INI.saved"
  if open_settings; then
    xdotool key Tab Tab
    xdotool type --delay 20 6000
    xdotool key Escape
    settings_closed && cmp -s "$dir/Telquorin.INI" "$dir/Telquorin.INI.saved" && escaped=yes
  fi
  if open_settings; then
    xdotool key Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab space
    sleep 2
    xdotool key Return
    sleep 1
    settings_window >/dev/null && cmp -s "$dir/Telquorin.INI" "$dir/Telquorin.INI.saved" && focus_kept=yes
    xdotool key Escape
    settings_closed
  fi
  # Test connection against the manager that accepts and never answers, its port typed in: the
  # disabled button had the focus, and Escape still closes the window at once and drops the
  # test's connection.
  local silent_escaped=no silent_dropped=no
  if open_settings; then
    xdotool key Tab Tab
    xdotool type --delay 20 "$silent_port"
    xdotool key Tab Tab Tab Tab Tab Tab Tab Tab Tab space
    if wait_until "the test's connection" 10 grep -q '^\[1\] connected' "$dir/silent.txt"; then
      xdotool key Escape
      wait_until "the window to close during the test" 2 \
        bash -c '! xdotool search --onlyvisible --name "^Telquorin settings\$"' && silent_escaped=yes
      wait_until "the test's connection to drop" 2 grep -q '^\[1\] closed' "$dir/silent.txt" && silent_dropped=yes
    fi
    cmp -s "$dir/Telquorin.INI" "$dir/Telquorin.INI.saved" || silent_escaped=no
    settings_closed
  fi
  kill "$silent" 2>/dev/null || true
  wait "$silent" 2>/dev/null || true

  # Start with the desktop is on the program page: Ctrl+Tab shows it with the focus on its first
  # control, the language list, and 10 Tabs go on through the window group's tick boxes and label
  # fields to it. Ticked and saved with Enter, the current user's Run key names the program;
  # unticked, the value is gone.
  local run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run' ticked=no unticked=no
  run_value() { "$WINE" reg query "$run_key" /v Telquorin 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p'; }
  local round
  for round in tick untick; do
    open_settings || break
    xdotool key ctrl+Tab
    xdotool key Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab space Return
    settings_closed || break
    if [ "$round" = tick ]; then
      case "$(run_value)" in '"'*'Telquorin.exe"') ticked=yes ;; esac
    else
      [ -z "$(run_value)" ] && unticked=yes
    fi
  done

  # The menu's recent calls open their window; Escape closes it.
  local recent=no
  xdotool mousemove "$icon_x" "$icon_y" click 3
  sleep 1
  xdotool key Down Down Down Return
  if wait_until "the recent calls" 20 bash -c 'xdotool search --onlyvisible --name "^Recent calls\$" | grep -q .'; then
    recent=yes
    xdotool key Escape
  fi

  kill "$program" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  wait "$program" 2>/dev/null || true

  # The secret in the Credential Manager: in a file that holds it, the tick (the fifth Tab:
  # address, port, user, secret, the tick) and Enter keep it there and empty the file's; a new
  # start reads it back and dials the listener, which takes only that secret, with it.
  local kdir="$dir/keychain" secret='s3cr%t' moved=no dialled=no port
  mkdir -p "$kdir/record"
  cp build/win64/Telquorin.exe "$kdir/"
  "$listener" --port 0 --user dialer --secret "$secret" --record "$kdir/record" >"$kdir/listener.txt" 2>&1 &
  E2E_PIDS+=($!)
  wait_until "the listener" 10 grep -q "^Listening on 127.0.0.1:" "$kdir/listener.txt"
  port=$(sed -n 's/^Listening on 127.0.0.1://p' "$kdir/listener.txt")
  printf '%s\r\n' "[WINDOWPOS]" "top=100" "left=200" "width=420" "height=80" "[Zorvek]" "language=english" \
    "asterisk_host=127.0.0.1" "asterisk_port=$port" "user=dialer" "secret=$secret" "visible_on_start=1" \
    "[TEL1]" "tel_buttonlabel=Desk" "tel_nr=201" "tel_from=SIP/201" >"$kdir/Telquorin.INI"
  copy_to_x_clipboard "Tel. 030 1234567"
  start_wine
  (cd "$kdir" && exec "$WINE" Telquorin.exe) &
  program=$!
  E2E_PIDS+=("$program")
  if wait_until "the icon" 30 icon_at; then
    read -r icon_x icon_y <<<"$(icon_at)"
    if open_settings; then
      xdotool key Tab Tab Tab Tab Tab space Return
      settings_closed
    fi
  fi
  tr -d '\r' <"$kdir/Telquorin.INI" | grep -qx 'secret=' &&
    tr -d '\r' <"$kdir/Telquorin.INI" | grep -qx 'secret_store=keychain' && moved=yes
  kill "$program" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  start_wine
  (cd "$kdir" && exec "$WINE" Telquorin.exe) &
  program=$!
  E2E_PIDS+=("$program")
  if wait_until "the window" 30 xdotool search --name '^Telquorin v1\.8$'; then
    local window X Y WIDTH HEIGHT SCREEN
    window=$(xdotool search --name '^Telquorin v1\.8$' | head -n 1)
    eval "$(xdotool getwindowgeometry --shell "$window")"
    sleep 1
    # The dial button, at 2,2 in the client area under a 4-pixel frame and a 16-pixel caption.
    xdotool mousemove $((X + 4 + 48)) $((Y + 20 + 12)) click 1
    wait_until "the dial" 10 grep -q "^\[1\] closed, " "$kdir/listener.txt" &&
      tr -d '\r' <"$kdir/record/connection-1.bin" | grep -qxF "Secret: $secret" && dialled=yes
  fi
  kill "$program" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  kill "$E2E_XCLIP_PID" 2>/dev/null || true

  kill "$trayer" 2>/dev/null || true
  wait "$trayer" 2>/dev/null || true
  WINE_STARTED=""

  check() {
    if [ "$2" = "$3" ]; then echo "ok: $1"; else
      echo "FAILED: $1"; echo "  expected: $(printf '%q' "$3")"; echo "  got:      $(printf '%q' "$2")"; failed=1
    fi
  }
  check "the icon's menu opens the settings window" "$opened" yes
  check "Enter saves and closes it" "$saved" yes
  check "the file holds the new port, every other byte as it was" "$(cat "$dir/Telquorin.INI")" \
    "$(sed "s/^asterisk_port=5038\r\$/asterisk_port=$closed_port\r/" "$dir/Telquorin.INI.before")"
  check "Escape closes it and writes nothing" "$escaped" yes
  check "after Test connection the focus is on its button: Enter tests again, the window stays" "$focus_kept" yes
  check "Escape while the test waits on a silent manager closes the window at once, writes nothing" \
    "$silent_escaped" yes
  check "and drops the test's connection" "$silent_dropped" yes
  check "ticking Start with the desktop puts the quoted path into the Run key" "$ticked" yes
  check "unticking it takes the value away" "$unticked" yes
  check "the keychain's tick and Save keep the secret in the Credential Manager, secret= empty" "$moved" yes
  check "a new start reads the secret back from there and dials with it" "$dialled" yes
  check "the icon's menu opens the recent calls" "$recent" yes
  echo "screenshot: $dir/screenshot.png"
  return $failed
}

# --- the installer under Wine ----------------------------------------------------------------

# windows_installer_check SETUP EXE: the 64-bit installer as an administrator rolls it out to
# many desks, silently with the PBX on the command line; then the installed program starts, a
# second installation keeps the user's settings, and a silent uninstall takes away what the
# installer made and leaves the user's settings file and log. EXE is the program the installer
# must lay down, in its build folder.
windows_installer_check() {
  local setup="$1" exe="$2"
  [ -n "${DISPLAY:-}" ] && [ -n "$XVFB_PID" ] || start_display
  [ -n "$WINE_STARTED" ] || start_wine
  # Wine's menu builder would copy the Start menu entry and the links into this machine's own
  # desktop menu; the check looks at what Windows gets.
  local WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d"
  export WINEDLLOVERRIDES
  local failed=0 version
  version=$(cat "$(dirname "$exe")/version.txt")
  local local_app_data app_data
  local_app_data=$("$WINE" cmd /c echo %LOCALAPPDATA% | tr -d '\r')
  app_data=$("$WINE" cmd /c echo %APPDATA% | tr -d '\r')
  local win_dir="$local_app_data\\Programs\\Telquorin"
  local dir menu_entry
  dir=$("$WINE" winepath -u "$win_dir" 2>/dev/null)
  menu_entry=$("$WINE" winepath -u "$app_data\\Microsoft\\Windows\\Start Menu\\Programs\\Telquorin.lnk" 2>/dev/null)
  local keys=('HKCU\Software\Classes\tel' 'HKCU\Software\Classes\callto' 'HKCU\Software\Classes\Telquorin.Link'
    'HKCU\Software\Telquorin' 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Telquorin')
  # What an earlier run left behind.
  local key
  for key in "${keys[@]}"; do "$WINE" reg delete "$key" /f >/dev/null 2>&1 || true; done
  rm -rf "$dir" "$menu_entry"

  check() {
    if [ "$2" = "$3" ]; then echo "ok: $1"; else
      echo "FAILED: $1"; echo "  expected: $(printf '%q' "$3")"; echo "  got:      $(printf '%q' "$2")"; failed=1
    fi
  }
  # registry_value KEY [NAME]: the named value of a key, or its default value.
  registry_value() {
    local which=(/ve)
    [ $# -lt 2 ] || which=(/v "$2")
    "$WINE" reg query "$1" "${which[@]}" 2>/dev/null | tr -d '\r' | sed -n 's/^ .*  REG_[A-Z_]* *//p'
  }
  key_exists() { "$WINE" reg query "$1" >/dev/null 2>&1 && echo yes || echo no; }
  value_exists() { "$WINE" reg query "$1" /v "$2" >/dev/null 2>&1 && echo yes || echo no; }
  present() {
    local f list=""
    for f in "$@"; do [ -e "$dir/$f" ] && list="$list $f"; done
    echo "${list# }"
  }
  local sample
  sample=$(sed 's/$/\r/' packaging/windows/Telquorin.INI.example)

  # The installed program starts below and watches calls at once (the sample says so): at this
  # machine's port that refuses, which the system hands out, not at a PBX's address or port.
  local listener=build/linux-debug/tools/telquorin-manager-listener closed_port
  cmake --build --preset linux-debug -j"$JOBS" --target telquorin_manager_listener >/dev/null
  closed_port=$("$listener" --free-port) || return 1
  local status=0
  "$WINE" "$setup" /S /HOST=127.0.0.1 /PORT="$closed_port" /CONTEXT=desks || status=$?
  check "the silent installation exits 0" "$status" 0
  check "the program, read-me, licence, sample, settings and uninstaller are in $win_dir" \
    "$(present Telquorin.exe README.txt LICENSE.txt Telquorin.INI.example Telquorin.INI Uninstall.exe)" \
    "Telquorin.exe README.txt LICENSE.txt Telquorin.INI.example Telquorin.INI Uninstall.exe"
  check "the installed program is the one released" "$(cmp -s "$exe" "$dir/Telquorin.exe" && echo same)" same
  check "the settings are the sample with the PBX of the command line" "$(cat "$dir/Telquorin.INI" 2>/dev/null)" \
    "$(sed -e 's/^asterisk_host=\r$/asterisk_host=127.0.0.1\r/' -e "s/^asterisk_port=5038\r\$/asterisk_port=$closed_port\r/" \
      -e 's/^context=from-internal\r$/context=desks\r/' <<<"$sample")"
  check "the sample stays as it is" "$(cat "$dir/Telquorin.INI.example" 2>/dev/null)" "$sample"
  check "a Start menu entry" "$([ -f "$menu_entry" ] && echo yes)" yes
  local command="\"$win_dir\\Telquorin.exe\" \"%1\""
  check "tel: links open the program" "$(registry_value 'HKCU\Software\Classes\tel\shell\open\command')" "$command"
  check "callto: links open the program" "$(registry_value 'HKCU\Software\Classes\callto\shell\open\command')" "$command"
  check "tel: and callto: are URL schemes" \
    "$(value_exists 'HKCU\Software\Classes\tel' 'URL Protocol') $(value_exists 'HKCU\Software\Classes\callto' 'URL Protocol')" \
    "yes yes"
  check "Windows lists it under its apps" \
    "$(registry_value 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Telquorin' DisplayVersion)" "$version"

  # The installed program starts from there: set up by the installer, it shows its main window
  # and no settings window.
  local caption="^Telquorin v${version//./\\.}\$"
  (cd "$dir" && exec "$WINE" Telquorin.exe) &
  local program=$!
  E2E_PIDS+=("$program")
  local started=no
  wait_until "the installed program's window" 30 xdotool search --onlyvisible --name "$caption" && started=yes
  check "the installed program shows its window" "$started" yes
  check "and no settings window" "$(xdotool search --onlyvisible --name '^Telquorin settings$' | wc -l)" 0
  xdotool key alt+F4
  wait_until "the program's end" 20 bash -c "! ps -o stat= -p $program | grep -qv Z" || kill "$program" 2>/dev/null
  wait "$program" 2>/dev/null || true

  # The user's own settings and log; a new installation, with another PBX, keeps them.
  printf '%s\r\n' "; my own" >>"$dir/Telquorin.INI"
  printf '%s\r\n' "2026-01-05 09:00 ProgStart" >"$dir/Telquorin.log"
  local kept="$PWD/build/installer-check"
  rm -rf "$kept"
  mkdir -p "$kept"
  cp "$dir/Telquorin.INI" "$dir/Telquorin.log" "$kept/"
  status=0
  "$WINE" "$setup" /S /HOST=198.51.100.7 || status=$?
  check "a second silent installation exits 0" "$status" 0
  check "and keeps the user's settings as they were" "$(cat "$dir/Telquorin.INI")" "$(cat "$kept/Telquorin.INI")"

  # The uninstaller copies itself aside and ends at once; the copy does the work.
  status=0
  "$WINE" "$dir/Uninstall.exe" /S || status=$?
  check "the silent uninstallation exits 0" "$status" 0
  wait_until "the uninstaller" 30 bash -c '! [ -e "$0/Uninstall.exe" ] && ! [ -e "$0/Telquorin.exe" ]' "$dir" || true
  check "the program files are gone, the user's settings and log stay" \
    "$(present Telquorin.exe README.txt LICENSE.txt Telquorin.INI.example Uninstall.exe Telquorin.INI Telquorin.log)" \
    "Telquorin.INI Telquorin.log"
  check "the settings unchanged" "$(cat "$dir/Telquorin.INI")" "$(cat "$kept/Telquorin.INI")"
  check "the log unchanged" "$(cat "$dir/Telquorin.log")" "$(cat "$kept/Telquorin.log")"
  check "the Start menu entry is gone" "$([ -e "$menu_entry" ] && echo there || echo gone)" gone
  for key in "${keys[@]}"; do check "$key is gone" "$(key_exists "$key")" no; done

  rm -rf "$dir"
  return $failed
}
