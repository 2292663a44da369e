#!/bin/sh
# Runs a command against a private X server: Xvfb picks a free display
# number itself (-displayfd), so parallel runs never meet, and only clients
# with this run's cookie may connect. The server goes with the command.
#   with-xvfb.sh COMMAND [ARGUMENTS...]
set -eu
dir=$(mktemp -d "${TMPDIR:-/tmp}/gfw-xvfb.XXXXXX")
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT INT TERM
export XAUTHORITY="$dir/Xauthority"
: >"$XAUTHORITY"
# Qt wants a private runtime folder of its own.
mkdir -m 700 "$dir/runtime"
export XDG_RUNTIME_DIR="$dir/runtime"
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
# The server reads its cookie from the file; the client's entry names the
# display once it is known.
xauth -q -f "$XAUTHORITY" add :0 MIT-MAGIC-COOKIE-1 "$cookie"
mkfifo "$dir/display"
Xvfb -displayfd 3 -auth "$XAUTHORITY" -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" \
  >"$dir/server.log" 2>&1 &
server=$!
display=
# Bounded: a server that does not start within 20 seconds is an error.
if ! display=$(timeout 20 head -n 1 "$dir/display"); then
  echo "with-xvfb: the X server did not start:" >&2
  cat "$dir/server.log" >&2
  exit 1
fi
xauth -q -f "$XAUTHORITY" add ":$display" MIT-MAGIC-COOKIE-1 "$cookie"
export DISPLAY=":$display"
unset QT_QPA_PLATFORM
export GFW_PRIVATE_DISPLAY=1
status=0
"$@" || status=$?
exit "$status"
