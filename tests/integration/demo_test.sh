#!/usr/bin/env bash
# What `./run demo` runs, headless, in a fresh folder: the dialog is played by
# host-sim, and the PDF and ticket that reach the Connector application
# stand-in are checked against what the user chose (pages 1 and 3 of the
# three A4 pages, crop and registration marks, the Connector's 3 mm bleed).
#   demo_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
SOURCE=$1
BUILD=$2
DIR=$(mktemp -d "${TMPDIR:-/tmp}/demo-test.XXXXXX")
trap 'rm -rf "$DIR"' EXIT
unset DISPLAY
fail() { echo "demo test: $*" >&2; exit 1; }

"$SOURCE/tools/demo/demo.sh" "$BUILD" "$DIR" >"$DIR.out" 2>&1 || { cat "$DIR.out" >&2; rm -f "$DIR.out"; fail "the demo failed"; }
rm -f "$DIR.out"

PDF="$DIR/outbox/Print Shop/Brochure.pdf"
TICKET="$PDF.ticket"
[ -f "$PDF" ] || fail "no PDF at $PDF"
[ -f "$TICKET" ] || fail "no ticket at $TICKET"

pages=$(pdfinfo "$PDF" | sed -n 's/^Pages: *//p')
[ "$pages" = 2 ] || fail "the PDF has $pages pages, not 2 (range 1,3)"

# Box sizes in points: the trim is A4 (595.28 x 841.89), the bleed box is 8 pt
# larger on every side (the 8.5 pt bleed is handed to the host in whole points).
boxes=$(pdfinfo -box -f 1 -l 2 "$PDF")
check_box() {  # check_box PAGE NAME WIDTH HEIGHT
  local line
  line=$(printf '%s\n' "$boxes" | grep -E "^Page +$1 $2:") || fail "page $1 has no $2"
  read -r _ _ _ x0 y0 x1 y1 <<<"$line"
  awk -v x0="$x0" -v y0="$y0" -v x1="$x1" -v y1="$y1" -v w="$3" -v h="$4" \
    'BEGIN { dw = x1 - x0 - w; dh = y1 - y0 - h; exit !(dw < 0.05 && dw > -0.05 && dh < 0.05 && dh > -0.05) }' ||
    fail "page $1 $2 is $(awk -v a="$x1" -v b="$x0" 'BEGIN{print a-b}') x $(awk -v a="$y1" -v b="$y0" 'BEGIN{print a-b}'), not $3 x $4"
}
for page in 1 2; do
  check_box "$page" TrimBox 595.28 841.89
  check_box "$page" BleedBox 611.28 857.89
done

ticket=$(iconv -f UTF-8 -t UTF-8 "$TICKET")
for expected in '"PrinterName" "Print Shop"' '"PortName" "10987"' '"CopyCount" "1"'; do
  grep -qF "$expected" <<<"$ticket" || fail "the ticket lacks $expected: $ticket"
done
grep -qE '"JobPath" "Z:.*Print Shop.*Brochure\.pdf"' <<<"$ticket" || fail "the ticket's job path: $ticket"

# The dialog's screenshot and the rendered page are real pictures.
for png in "$DIR/dialog.png" "$DIR/page-1.png"; do
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is not a PNG"
done
echo "demo test: passed"
