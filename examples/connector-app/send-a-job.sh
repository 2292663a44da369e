#!/usr/bin/env bash
# A Connector application session without the plug-in: set the Demo
# Connector up, start a listener, hand it a job the way the plug-in does
# after an export, and show what arrived in the outbox.
#   examples/connector-app/send-a-job.sh [FOLDER]
# Everything goes to FOLDER (default /tmp/e2c-try): its own APPDATA and TEMP,
# so that your settings stay untouched. Run it from the checkout after
# ./run build; BUILD names another build folder.
set -euo pipefail
cd "$(dirname "$0")/../.."
folder=${1:-/tmp/e2c-try}
app=${BUILD:-build}/tools/connector-app/DivizarAzuvoviduWin.exe
export APPDATA=$folder/AppData TEMP=$folder/Temp
mkdir -p "$APPDATA" "$TEMP"
rm -f "$folder/ready"

"$app" add Demo --pdf-settings examples/connectors/Demo.joboptions --bleed document --replace
"$app" list
"$app" listen --outbox "$folder/outbox" --jobs 1 --timeout 30 --ready-file "$folder/ready" &
listener=$!
for _ in $(seq 100); do
  [ -f "$folder/ready" ] && break
  kill -0 "$listener" 2>/dev/null || break
  sleep 0.1
done
[ -f "$folder/ready" ] || { echo "send-a-job: the listener did not start" >&2; exit 1; }
"$app" send Demo examples/documents/Flyer.svg
wait "$listener"
ls -l "$folder/outbox/Demo"
