#!/usr/bin/env bash
# The whole export, end to end, on a private folder: two Connectors set up by
# the Connector application stand-in, which then listens; the host stand-in
# opens a sample document, chooses "Export to Connector...", and plays the
# user in the dialog (a page range and printer's marks); the PDF arrives in
# the stand-in's outbox with its ticket.
#   tools/demo/demo.sh BUILD_DIR [DEMO_DIR]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:?usage: demo.sh BUILD_DIR [DEMO_DIR]}
BUILD=$(cd "$BUILD" && pwd)
DEMO=${2:-}
if [ -z "$DEMO" ]; then
  DEMO=$(mktemp -d "${TMPDIR:-/tmp}/export-to-connector-demo.XXXXXX")
else
  mkdir -p "$DEMO"
  DEMO=$(cd "$DEMO" && pwd)
fi

APP="$BUILD/tools/connector-app/DivizarAzuvoviduWin.exe"
HOST="$BUILD/tools/host-sim/host-sim"
PLUGIN="$BUILD/host/host_plugin.so"
DOCUMENT="$ROOT/examples/documents/Brochure.svg"
SETTINGS="$ROOT/examples/connectors/Demo.joboptions"

step=0
progress() { step=$((step + 1)); printf '[%d] %s\n' "$step" "$*"; }
fail() { printf 'demo: FAILED at step %d: %s\n' "$step" "$*" >&2; exit 1; }

for f in "$APP" "$HOST" "$PLUGIN"; do [ -x "$f" ] || [ -f "$f" ] || fail "$f is missing (build first)"; done
[ -f "$DOCUMENT" ] || fail "the sample document $DOCUMENT is missing"

progress "private folder: $DEMO"
export APPDATA="$DEMO/AppData" TEMP="$DEMO/Temp" TMP="$DEMO/Temp"
export GFW_OBJECT_NAMESPACE="demo-$$"
mkdir -p "$APPDATA" "$TEMP" "$DEMO/outbox"
LOG="$DEMO/logs"
mkdir -p "$LOG"

progress "setting up two Connectors with the Connector application"
"$APP" add "Print Shop" --pdf-settings "$SETTINGS" --preset "Print Shop Press Quality" --user-settings \
  --bleed 8.504 --marks none >"$LOG/add-print-shop.txt" 2>&1 || fail "add Print Shop: $(cat "$LOG/add-print-shop.txt")"
"$APP" add "Proof Desk" --pdf-settings "$SETTINGS" --preset "Proof Desk Screen" --bleed none \
  >"$LOG/add-proof-desk.txt" 2>&1 || fail "add Proof Desk: $(cat "$LOG/add-proof-desk.txt")"
"$APP" list

progress "starting the Connector application listening for jobs"
READY="$DEMO/listener.ready"
"$APP" listen --outbox "$DEMO/outbox" --jobs 1 --timeout 90 --ready-file "$READY" >"$LOG/listen.txt" 2>&1 &
LISTENER=$!
trap 'kill "$LISTENER" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do [ -s "$READY" ] && break; kill -0 "$LISTENER" 2>/dev/null || break; sleep 0.1; done
[ -s "$READY" ] || fail "the listener did not come up: $(cat "$LOG/listen.txt")"

progress "exporting $(basename "$DOCUMENT") through the dialog: pages 1,3 with crop and registration marks"
SCREENSHOT="$DEMO/dialog.png"
HOST_ARGS=("$PLUGIN" startup "open $DOCUMENT"
  "user select 'Print Shop Press Quality'" "user range 1,3" "user options"
  "user check mCropBox" "user check mRegistrationBox" "user screenshot $SCREENSHOT" "user ok"
  "choose SaveAsVorantidePDF" shutdown)
# On the user's display when there is one, else on a private X server.
run_host() {
  if [ -n "${DISPLAY:-}" ]; then
    "$HOST" "${HOST_ARGS[@]}"
  else
    "$ROOT/tests/support/with-xvfb.sh" "$HOST" "${HOST_ARGS[@]}"
  fi
}
run_host >"$LOG/host-sim.txt" 2>&1 || fail "host-sim: $(cat "$LOG/host-sim.txt")"

progress "waiting for the job to arrive"
wait "$LISTENER" || fail "the listener stopped with an error: $(cat "$LOG/listen.txt")"
trap - EXIT
PDF=$(find "$DEMO/outbox" -name '*.pdf' -type f | head -n 1)
[ -n "$PDF" ] || fail "no PDF in $DEMO/outbox: $(cat "$LOG/listen.txt")"
TICKET="$PDF.ticket"
[ -f "$TICKET" ] || TICKET=$(find "$DEMO/outbox" -name '*.ticket' | head -n 1)

progress "the result"
echo "PDF:    $PDF"
echo "ticket: $TICKET"
iconv -f UTF-8 -t UTF-8 "$TICKET" | sed 's/^/        /'
pdfinfo "$PDF" | grep -E '^(Pages|Page size|Producer|PDF version):' | sed 's/^/        /'
pdftoppm -png -r 50 -f 1 -l 1 -singlefile "$PDF" "$DEMO/page-1" || fail "cannot render the PDF"
echo "first page: $DEMO/page-1.png"
echo "dialog:     $SCREENSHOT"
echo "logs:       $LOG"
