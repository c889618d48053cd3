#!/usr/bin/env bash
# Start-up time to the first painted frame and peak memory of the Linux program, beside a bare
# Qt Widgets program with one window and a notification icon, measured in the same run on a
# virtual X display with a notification area. Aim: within 1.2 times the bare program's figures.
# The time to the running message loop is printed beside it: the frame comes after it, once
# the window has been laid out and painted.
#   scripts/qt_startup_bench.sh [RUNS]      (default 9 runs of each, alternating)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
source scripts/x_display.sh

RUNS=${1:-9}
install_packages >/dev/null
cmake --preset linux-qt-release -DTELQUORIN_BENCHMARKS=ON >/dev/null
cmake --build --preset linux-qt-release -j"${JOBS:-2}" --target telquorin_startup_probe bare_qt_startup_probe >/dev/null
bench="$PWD/build/linux-qt-release/bench"

# The program as a user would have it: window shown at start, one profile, logging off. The
# display is fresh, so the clipboard is empty at start.
cat >"$bench/telquorin_startup_probe.INI" <<'INI'
[Zorvek]
asterisk_host=127.0.0.1
visible_on_start=1
[TEL1]
tel_buttonlabel=Desk
tel_nr=201
tel_from=SIP/201
INI

trap stop_x_display EXIT
start_x_display

results="$(mktemp)"
probe() {
  local name=$1 line
  shift
  line=$(TELQUORIN_PROBE_T0=$(date +%s%N) "$@" 2>/dev/null)
  echo "$name $(sed 's/startup_ms=\([^ ]*\) peak_kib=\([^ ]*\) loop_ms=\([^ ]*\)/\1 \2 \3/' <<<"$line")" >>"$results"
}
# One unmeasured start of each first, so both find the same warm caches.
"$bench/telquorin_startup_probe" >/dev/null 2>&1
"$bench/bare_qt_startup_probe" >/dev/null 2>&1
"$bench/bare_qt_startup_probe" --with-text >/dev/null 2>&1
for ((i = 0; i < RUNS; i++)); do
  probe telquorin "$bench/telquorin_startup_probe"
  probe bare "$bench/bare_qt_startup_probe"
  probe text "$bench/bare_qt_startup_probe" --with-text
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column_of() { awk -v n="$1" -v c="$2" '$1 == n { print $c }' "$results"; }
t_ms=$(column_of telquorin 2 | median)
b_ms=$(column_of bare 2 | median)
t_kib=$(column_of telquorin 3 | median)
b_kib=$(column_of bare 3 | median)
x_ms=$(column_of text 2 | median)
x_kib=$(column_of text 3 | median)
t_loop=$(column_of telquorin 4 | median)
b_loop=$(column_of bare 4 | median)
t_max=$(column_of telquorin 3 | sort -g | tail -n1)
b_max=$(column_of bare 3 | sort -g | tail -n1)
x_max=$(column_of text 3 | sort -g | tail -n1)
rm -f "$results"

echo "Runs: $RUNS of each, Xvfb with trayer"
printf '%-22s %18s %22s %18s\n' "" "to first frame (med.)" "peak memory (median)" "peak memory (max)"
printf '%-22s %15s ms %18s KiB %14s KiB\n' "Telquorin" "$t_ms" "$t_kib" "$t_max"
printf '%-22s %15s ms %18s KiB %14s KiB\n' "bare Qt program" "$b_ms" "$b_kib" "$b_max"
printf '%-22s %18s %22s\n' "ratio (aim <= 1.2)" \
  "$(awk -v a="$t_ms" -v b="$b_ms" 'BEGIN { printf "%.2f", a / b }')" \
  "$(awk -v a="$t_kib" -v b="$b_kib" 'BEGIN { printf "%.2f", a / b }')"
printf '%-22s %15s ms %18s ms\n' "to the message loop" "$t_loop" "$b_loop"
echo
echo "For reference, the bare program with one captioned button (any text on screen loads fonts):"
printf '%-22s %15s ms %18s KiB %14s KiB\n' "bare Qt + one button" "$x_ms" "$x_kib" "$x_max"
printf '%-22s %18s %22s\n' "ratio to it" \
  "$(awk -v a="$t_ms" -v b="$x_ms" 'BEGIN { printf "%.2f", a / b }')" \
  "$(awk -v a="$t_kib" -v b="$x_kib" 'BEGIN { printf "%.2f", a / b }')"
