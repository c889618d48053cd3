#!/usr/bin/env bash
# The virtual displays that the tests, ./run and the benchmarks start: they must keep running as
# they are while clients come and go. An X server that resets when its last client leaves drops
# every client that connects during the reset, which made trayer fail to start now and then.
#   x_display_test.sh [STARTS]      (default 30 starts of the display with trayer in a row)
set -uo pipefail
STARTS=${1:-30}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/x_display.sh"
source "$here/e2e_support.sh"
source "$here/../../scripts/windows.sh"

cleanup() {
  stop_x_display
  windows_cleanup
}
trap cleanup EXIT

# A reset deletes the root window's properties: a mark set by one client and still there for the
# next shows that the server did not reset in between, without waiting for an unlucky moment.
mark_survives() {
  xprop -root -f TELQUORIN_MARK 8s -set TELQUORIN_MARK kept || return 1
  xprop -root TELQUORIN_MARK 2>/dev/null | grep -q '"kept"'
}

start_x_display --no-tray || exit 1
check "the display of the tests and ./run keeps its state when its last client leaves" mark_survives
stop_x_display

# The Wine stages' display.
start_display >/dev/null || exit 1
check "the display of the Wine tests keeps its state when its last client leaves" mark_survives
windows_cleanup
XVFB_PID=""

failures=0
started_at=$SECONDS
for ((i = 1; i <= STARTS; i++)); do
  if ! start_x_display; then
    echo "start $i of $STARTS failed"
    failures=$((failures + 1))
  fi
  stop_x_display
done
echo "$STARTS starts in $((SECONDS - started_at)) s, $failures failed"
check "the display with trayer starts $STARTS times in a row" test "$failures" = 0

print_results
