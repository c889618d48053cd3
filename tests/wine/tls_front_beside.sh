#!/bin/sh
# The manager listener behind the TLS front, with a certificate made for the run, for a Windows
# test program under Wine, which starts this script as a Linux process: its Windows processes
# cannot run the POSIX tools themselves, and Wine can neither end a Linux process it started nor
# hand it a pipe's end.
#
#   tls_front_beside.sh TOOLS_DIR STOP_FILE [front options...]
#
# Prints the certificate's "Fingerprint ..." line, then the front's own lines ("Listening on
# 127.0.0.1:PORT", one line per connection). Ends the front and the listener, and removes what
# it made, once STOP_FILE exists, or after five minutes should the test never make it.
# Wine hands a Linux program the Windows search path.
PATH=/usr/bin:/bin:$PATH
tools=$1
stop=$2
shift 2
dir=$(mktemp -d) || exit 1
"$tools/telquorin-tls-front" --make-cert "$dir" || exit 1
"$tools/telquorin-manager-listener" --port 0 --record "$dir" >"$dir/listener.txt" 2>&1 &
listener=$!
i=0
while ! grep -q "^Listening on 127.0.0.1:" "$dir/listener.txt" 2>/dev/null; do
  i=$((i + 1))
  [ "$i" -lt 100 ] || { kill "$listener"; exit 1; }
  sleep 0.1
done
port=$(sed -n 's/^Listening on 127.0.0.1://p' "$dir/listener.txt")
"$tools/telquorin-tls-front" --port 0 --cert "$dir/cert.pem" --key "$dir/key.pem" --to "$port" "$@" &
front=$!
i=0
while [ ! -e "$stop" ] && [ "$i" -lt 3000 ]; do
  i=$((i + 1))
  sleep 0.1
done
kill "$front" "$listener"
wait
rm -rf "$dir"
