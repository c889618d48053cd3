#!/usr/bin/env bash
# The Debian package's layout at work: unpacked into a folder, its launcher starts the program
# through a link in the user's data folder, and the program reads and writes its settings beside
# that link.
#   package_test.sh PACKAGE.deb
set -uo pipefail
DEB=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/x_display.sh"
source "$here/e2e_support.sh"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/telquorin-package.XXXXXX")
cleanup() {
  end_pid "$PROGRAM_PID"
  stop_x_display
  rm -rf "$WORK"
}
trap cleanup EXIT

root="$WORK/root"
dpkg-deb -x "$DEB" "$root" || exit 1
installed() { local f; for f in "$@"; do test -e "$root/usr/$f" || { echo "missing: /usr/$f"; return 1; }; done; }
check "the package holds the program, its launcher, desktop entry, icon and examples" installed \
  lib/telquorin/telquorin bin/telquorin share/applications/telquorin.desktop \
  share/icons/hicolor/scalable/apps/telquorin.svg share/doc/telquorin/examples/telquorin-autostart.desktop \
  share/doc/telquorin/examples/telquorin.INI.example
entry="$root/usr/share/applications/telquorin.desktop"
check "the desktop entry starts the launcher with the clicked link" grep -qx 'Exec=telquorin %u' "$entry"
check "the desktop entry takes tel: and callto: links" \
  grep -qx 'MimeType=x-scheme-handler/tel;x-scheme-handler/callto;' "$entry"
check "the desktop entry is valid" desktop-file-validate "$entry"
# Its file trigger on /usr/share/applications runs update-desktop-database at every install and
# removal, so the links find the program without a script of ours.
check "the package recommends what refreshes the desktop database" \
  bash -c "dpkg-deb -f '$DEB' Recommends | grep -qw desktop-file-utils"

# What Debian asks of a package, as lintian checks it: any error or warning fails. Its
# informational notes are printed but pass: they ask for Debian's hardening flags, which the
# program's build does not use, and for a strip of the .comment section.
lintian_clean() {
  local status=0
  lintian --display-info --fail-on error,warning "$DEB" >"$WORK/lintian.txt" 2>&1 || status=$?
  grep -v 'running with root privileges' "$WORK/lintian.txt" | sed 's/^/      /'
  return "$status"
}
check "lintian finds no error or warning" lintian_clean

check "a manual page, the copyright and a Debian changelog" installed \
  share/man/man1/telquorin.1.gz share/doc/telquorin/copyright share/doc/telquorin/changelog.Debian.gz
icons_at_every_size() {
  local size got
  for size in 16 24 32 48 64 128 256; do
    got=$(identify -format '%wx%h' "$root/usr/share/icons/hicolor/${size}x$size/apps/telquorin.png" 2>/dev/null)
    [ "$got" = "${size}x$size" ] || { echo "icon ${size}x$size: ${got:-missing}"; return 1; }
  done
}
check "PNG icons of the hicolor sizes, each of its own size" icons_at_every_size
# The manual page and the changelog carry the project's version, as the package does.
version=$(dpkg-deb -f "$DEB" Version)
upstream=${version%-*}
check "the changelog's entry is the package's version ($version)" \
  bash -c 'zcat "$1" | head -n1 | grep -qF "telquorin ($2) "' _ "$root/usr/share/doc/telquorin/changelog.Debian.gz" "$version"
check "the manual page names version $upstream" \
  bash -c 'zcat "$1" | grep -q "^\.TH TELQUORIN 1 .*\"Telquorin $2\""' _ "$root/usr/share/man/man1/telquorin.1.gz" "$upstream"
# The read-me a user finds is the user's: how to set it up, not how to build it.
users_readme() {
  local readme="$root/usr/share/doc/telquorin/README"
  grep -q 'telquorin.INI' "$readme" && grep -q 'Uninstalling' "$readme" && ! grep -q -e cmake -e ctest "$readme"
}
check "the read-me in the doc folder is the user's" users_readme

export HOME="$WORK/home"
unset XDG_DATA_HOME
data="$HOME/.local/share/telquorin"
mkdir -p "$data"
cat >"$data/telquorin.INI" <<INI
[WINDOWPOS]
left=30
top=30
width=300
height=80
[Zorvek]
debug=1
save_settings=1
logfile=$WORK/Telquorin.log
visible_on_start=1
INI

start_x_display --no-tray || exit 1
"$root/usr/bin/telquorin" >"$WORK/program.out" 2>&1 &
PROGRAM_PID=$!  # the launcher becomes the program
check "the launcher starts the program" wait_for 10 form_shown
link_to_program() { [ -L "$data/telquorin" ] && [ "$(readlink -f "$data/telquorin")" = "$(readlink -f "$root/usr/lib/telquorin/telquorin")" ]; }
check "through a link in the user's data folder" link_to_program
kill -TERM "$PROGRAM_PID"
wait_exit "$PROGRAM_PID" 10
PROGRAM_PID=""
check "the program ends with exit code 0" test "$EXIT_STATUS" = 0
check "it read the settings file beside the link" grep -q ProgStart "$WORK/Telquorin.log"
check "and wrote it at exit" grep -qx 'height=50' "$data/telquorin.INI"

print_results
