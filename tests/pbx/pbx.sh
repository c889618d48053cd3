# The real Asterisk for shell tests, with the same configuration as the C++ tests' fixture
# (tests/pbx/config). Source it, then:
#   start_pbx INSTALL_DIR WORK_DIR   starts it on a free port of 127.0.0.1, configured in
#                                    WORK_DIR, and waits until it has fully booted; sets
#                                    PBX_PORT and PBX_PID
#   stop_pbx                         ends it by its process id (SIGTERM, then SIGKILL)
# Calls that reach the [dialled] context are written to WORK_DIR/calls.txt.

PBX_PID=""
PBX_PORT=""
PBX_CONFIG="$(cd "$(dirname "${BASH_SOURCE[0]}")/config" && pwd)"

# A port of 127.0.0.1 nothing answers on; the PBX binds it a moment later.
pbx_free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 30000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
  done
}

# One manager session: sends $2 and prints what the manager sent until it closed or $3 seconds
# passed.
pbx_exchange() {
  local port=$1 text=$2 seconds=${3:-2}
  (
    exec 3<>"/dev/tcp/127.0.0.1/$port" || exit 1
    printf '%s' "$text" >&3
    timeout "$seconds" cat <&3
  ) 2>/dev/null
}

start_pbx() {
  local prefix=$1 dir=$2 f
  mkdir -p "$dir/etc" "$dir/lib/agi-bin" "$dir/spool" "$dir/cache" "$dir/run" "$dir/log"
  PBX_PORT=$(pbx_free_port)
  for f in asterisk.conf modules.conf logger.conf manager.conf extensions.conf; do
    sed -e "s|@DIR@|$dir|g" -e "s|@PREFIX@|$prefix|g" -e "s|@PORT@|$PBX_PORT|g" \
      "$PBX_CONFIG/$f" >"$dir/etc/$f"
  done
  "$prefix/sbin/asterisk" -f -C "$dir/etc/asterisk.conf" </dev/null >"$dir/asterisk.out" 2>&1 &
  PBX_PID=$!
  # The manager greets as soon as it listens; only a login told "FullyBooted" says that the
  # dial plan is loaded too.
  local login=$'Action: Login\r\nUsername: observer\r\nSecret: observer-secret\r\n\r\nAction: Logoff\r\n\r\n'
  local i
  for ((i = 0; i < 600; i++)); do
    if ! kill -0 "$PBX_PID" 2>/dev/null; then
      echo "Asterisk ended at start:" >&2
      cat "$dir/asterisk.out" >&2
      PBX_PID=""
      return 1
    fi
    pbx_exchange "$PBX_PORT" "$login" 2 | grep -q '^Event: FullyBooted' && return 0
    sleep 0.1
  done
  echo "Asterisk did not become ready:" >&2
  cat "$dir/asterisk.out" >&2
  stop_pbx
  return 1
}

stop_pbx() {
  [ -n "$PBX_PID" ] || return 0
  kill -TERM "$PBX_PID" 2>/dev/null || true
  local i
  for ((i = 0; i < 100; i++)); do
    kill -0 "$PBX_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$PBX_PID" 2>/dev/null || true
  wait "$PBX_PID" 2>/dev/null || true
  PBX_PID=""
}
