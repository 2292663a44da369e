#!/usr/bin/env bash
# The whole road on Windows (under Wine): the Connector application stand-in
# adds a Connector and listens; host-sim loads the plug-in, opens the sample
# brochure, plays the Connector dialog as a user would and chooses the save
# as PDF; the PDF and its ticket must arrive in the outbox. The document,
# the PDF settings and the outbox lie in a folder named in CJK letters and
# the document is "Broschüre €.svg", the Connector "Druckerei Grün": letters
# the ANSI code page cannot hold or holds as other bytes than UTF-8, so the
# programs must read their command lines as Unicode. Needs a display
# for Qt's windows (the Windows run has one for every test).
#   host_sim_road_test.sh WINE SOURCE_DIR HOST_SIM PLUGIN CONNECTOR_APP
set -euo pipefail
WINE=$1
SOURCE=$2
HOST_SIM=$3
PLUGIN=$4
APP=$5
fail() { echo "road test: $*" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || fail "no display (run under tests/support/with-xvfb.sh)"

DIR=$(mktemp -d "${TMPDIR:-/tmp}/win-road-test.XXXXXX")
CONNECTOR="Druckerei Grün $$"
LISTENER=
cleanup() {
  [ -n "$LISTENER" ] && kill "$LISTENER" 2>/dev/null || true
  timeout 60 "$WINE" "$APP" remove "$CONNECTOR" >/dev/null 2>&1 || true
  rm -rf "$DIR"
}
trap cleanup EXIT
# What a Windows program is given: the Z: drive is the POSIX root (forward
# slashes, which Windows takes too, keep host-sim's command words plain).
native() { printf 'Z:%s' "$1"; }
WORK="$DIR/文書 フォルダ"
DOCUMENT="$WORK/Broschüre €.svg"
mkdir -p "$WORK/outbox"
cp "$SOURCE/examples/documents/Brochure.svg" "$DOCUMENT"
cp "$SOURCE/examples/connectors/Demo.joboptions" "$WORK/Drücken.joboptions"
cd "$DIR"

timeout 60 "$WINE" "$APP" add "$CONNECTOR" --pdf-settings "$(native "$WORK/Drücken.joboptions")" \
  --preset "Print Shop Press Quality" --user-settings --bleed 8.504 --marks none >"$DIR/add.txt" 2>&1 ||
  fail "add: $(cat "$DIR/add.txt")"

READY="$WORK/listener €.ready"
timeout 150 "$WINE" "$APP" listen --outbox "$(native "$WORK/outbox")" --jobs 1 --timeout 120 \
  --ready-file "$(native "$READY")" >"$DIR/listen.txt" 2>&1 &
LISTENER=$!
for _ in $(seq 1 300); do [ -s "$READY" ] && break; kill -0 "$LISTENER" 2>/dev/null || break; sleep 0.1; done
[ -s "$READY" ] || fail "the listener did not come up: $(cat "$DIR/listen.txt")"

timeout 120 "$WINE" "$HOST_SIM" "$(native "$PLUGIN")" startup "open '$(native "$DOCUMENT")'" \
  "user select '$CONNECTOR'" "user range 1,3" ${GFW_ROAD_SCREENSHOT:+"user screenshot $(native "$GFW_ROAD_SCREENSHOT")"} \
  "user ok" "choose SaveAsVorantidePDF" shutdown >"$DIR/host-sim.txt" 2>&1 ||
  fail "host-sim: $(cat "$DIR/host-sim.txt")"

wait "$LISTENER" || fail "the listener stopped with an error: $(cat "$DIR/listen.txt")"
LISTENER=
# The document's name, in the Connector's folder of the outbox.
PDF="$WORK/outbox/$CONNECTOR/Broschüre €.pdf"
[ -f "$PDF" ] || fail "no $PDF; the outbox holds: $(find "$WORK/outbox"; cat "$DIR/listen.txt"; cat "$DIR/host-sim.txt")"
[ "$(head -c 4 "$PDF")" = "%PDF" ] || fail "$PDF does not start with %PDF"
# Range 1,3 of the brochure's three pages.
pages=$(pdfinfo "$PDF" | sed -n 's/^Pages: *//p')
[ "$pages" = 2 ] || fail "the PDF has $pages pages, not 2 (range 1,3): $(cat "$DIR/host-sim.txt")"
TICKET="$PDF.ticket"
[ -f "$TICKET" ] || fail "no ticket beside $PDF"
ticket=$(iconv -f UTF-8 -t UTF-8 "$TICKET")
for expected in "\"PrinterName\" \"$CONNECTOR\"" '"PortName" "10987"'; do
  grep -qF "$expected" <<<"$ticket" || fail "the ticket lacks $expected: $ticket"
done
echo "road test: passed"
