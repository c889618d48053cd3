#!/usr/bin/env bash
# Builds the Asterisk that the "real PBX" tests start, from the source archive CI lays beside the
# clone in ../shared/pbx/, and prints the folder it is installed in as the last line.
#
# The install lives outside the clone, under a folder named by the archive's checksum and the
# list of modules, so every clone and every ./test on this machine reuses one build, and a
# changed list builds anew; a fresh machine builds it once (a few minutes on two cores). A marker written after a complete install tells a finished build from
# one that was cut off; a folder without it is built again. The archive's folder is only read.
#
# Environment: TELQUORIN_PBX_SOURCE  the folder with the archive and SHA256SUMS
#                                    (default: ../shared/pbx beside the clone)
#              TELQUORIN_PBX_CACHE   where builds are kept (default: /var/cache/telquorin-pbx
#                                    as root, else ${XDG_CACHE_HOME:-~/.cache}/telquorin-pbx)
#              JOBS                  parallel make jobs (default 2)
# Exit status 3: no archive there (the caller says so and skips what needs it).
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
source "$repo/scripts/common.sh"

# What Asterisk's configure and make need beyond the compilers the project already installs.
PBX_PACKAGES=(gcc make xz-utils libedit-dev libjansson-dev libxml2-dev uuid-dev libsqlite3-dev libssl-dev)

# Only what the tests use: the dial plan from extensions.conf, System() for recording what
# reached the dialled context, the few applications and functions its extensions call, and a
# call queue. The manager and Local channels are part of the core.
PBX_MODULES=(pbx_config app_dial app_system app_verbose app_echo app_playback func_callerid
  func_logic func_shell res_timing_timerfd codec_ulaw codec_alaw bridge_simple bridge_native_rtp
  bridge_softmix chan_bridge_media pbx_spool res_musiconhold app_queue)

source_dir="${TELQUORIN_PBX_SOURCE:-$repo/../shared/pbx}"
if [ ! -f "$source_dir/SHA256SUMS" ]; then
  echo "No Asterisk source in $source_dir." >&2
  exit 3
fi
source_dir="$(cd "$source_dir" && pwd)"
archive_name=$(awk '$2 ~ /^\*?asterisk-.*\.tar\.(xz|gz)$/ { sub(/^\*/, "", $2); print $2; exit }' \
  "$source_dir/SHA256SUMS")
if [ -z "$archive_name" ] || [ ! -f "$source_dir/$archive_name" ]; then
  echo "No Asterisk source in $source_dir (SHA256SUMS names no archive that is there)." >&2
  exit 3
fi
# sha256sum -c reads the archive from the folder SHA256SUMS is in, so it writes nothing there.
if ! (cd "$source_dir" && grep -F " $archive_name" SHA256SUMS | sha256sum -c --quiet - >&2); then
  echo "$source_dir/$archive_name does not match its checksum in SHA256SUMS." >&2
  exit 1
fi
sha=$(awk -v n="$archive_name" '$2 == n || $2 == "*" n { print $1; exit }' "$source_dir/SHA256SUMS")

if [ -n "${TELQUORIN_PBX_CACHE:-}" ]; then
  cache="$TELQUORIN_PBX_CACHE"
elif [ "$(id -u)" -eq 0 ]; then
  cache=/var/cache/telquorin-pbx
else
  cache="${XDG_CACHE_HOME:-$HOME/.cache}/telquorin-pbx"
fi
modules_sum=$(printf '%s\n' "${PBX_MODULES[@]}" | sha256sum | cut -c1-12)
prefix="$cache/$sha-$modules_sum"
marker="$prefix/.telquorin-complete"
mkdir -p "$cache"

# Two ./test runs on one machine may get here together: the second waits and then reuses.
exec 9>"$cache/.lock"
flock 9

if [ -f "$marker" ] && [ -x "$prefix/sbin/asterisk" ]; then
  echo "Asterisk from $archive_name already built in $prefix." >&2
  echo "$prefix"
  exit 0
fi

install_packages "${PBX_PACKAGES[@]}" >&2

scratch=$(mktemp -d "${TMPDIR:-/tmp}/telquorin-pbx-build.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
log="$scratch/build.log"
# A cut-off build leaves its output in the log; show its end rather than the whole of it.
fail() {
  echo "Building Asterisk failed ($1); the end of its output:" >&2
  tail -n 40 "$log" >&2
  exit 1
}

echo "Building Asterisk from $archive_name into $prefix (a few minutes, once per machine)." >&2
start=$SECONDS
rm -rf "$prefix"
tar -xJf "$source_dir/$archive_name" -C "$scratch" || fail "unpacking"
src=$(find "$scratch" -mindepth 1 -maxdepth 1 -type d -name 'asterisk-*' | head -n1)
cd "$src"
./configure --prefix="$prefix" --with-pjproject-bundled=no --without-pjproject \
  --with-jansson-bundled=no --without-libxslt --disable-xmldoc >"$log" 2>&1 || fail "configure"
make menuselect.makeopts >>"$log" 2>&1 || fail "menuselect"
menuselect/menuselect --disable-all menuselect.makeopts >>"$log" 2>&1 || fail "menuselect"
for m in "${PBX_MODULES[@]}"; do
  menuselect/menuselect --enable "$m" menuselect.makeopts >>"$log" 2>&1 || fail "enabling $m"
done
make -j"${JOBS:-2}" >>"$log" 2>&1 || fail "make"
make install >>"$log" 2>&1 || fail "make install"
[ -x "$prefix/sbin/asterisk" ] || fail "no sbin/asterisk after make install"
echo "$archive_name" >"$marker"
echo "Built Asterisk in $((SECONDS - start))s." >&2
echo "$prefix"
