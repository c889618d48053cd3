# Shared by the end-to-end scripts: results and the processes started (ended by their ids).
# Waiting and finding the program's windows come from scripts/x_display.sh.

E2E_PASSED=0
E2E_FAILED=0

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
