#!/usr/bin/env bash
# Hostile files chosen through the real file chooser while a good image is on
# show, each in a fresh run of the program: it never dies, raises the load
# alert where loading fails, keeps the earlier image where the window's rules
# keep it, and answers the next click.
set -euo pipefail
here=$(dirname "$0")
source "$here/../e2e/driver.sh"
source "$here/hostile-driver.sh"
e2e_init

e2e_make_raw good.raw --width 700 --bits 12 --seed 5
e2e_make_raw other.raw --width 600 --bits 14 --seed 6
: >"$E2E_TMP/empty.raw"
printf '\x34' >"$E2E_TMP/one-byte.raw"
printf '\x34\x12\x56' >"$E2E_TMP/three-bytes.raw"
cp "$E2E_TMP/other.raw" "$E2E_TMP/odd-size.raw"
printf '\x7f' >>"$E2E_TMP/odd-size.raw"
# 1504 x 600 + 7 pixels: seven beyond the last whole row.
cp "$E2E_TMP/other.raw" "$E2E_TMP/partial-row.raw"
printf '\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e' >>"$E2E_TMP/partial-row.raw"
mkfifo "$E2E_TMP/fifo.raw"
# More pixels than a 32-bit count holds; sparse, so it costs no disk.
truncate -s 5G "$E2E_TMP/sparse-5g.raw"
# The same bytes under a name with non-ASCII characters; the expected pictures
# are computed from the ASCII name.
cp "$E2E_TMP/other.raw" "$E2E_TMP/zähne-ü.raw"

start_with_good() {
  e2e_start "$E2E_TMP/good.raw"
  e2e_expect_view good.raw full fit "$1: before"
}

# The earlier image stays on show, detected anew: threshold rendering then
# shows it through its own window.
expect_good_kept() {
  e2e_expect_view good.raw full fit "$1"
  hostile_expect_statistics good.raw "$1"
  hostile_expect_box path "$E2E_TMP/good.raw" "$1"
  e2e_click $THRESHOLD_CHECK_AT
  e2e_expect_view good.raw detected fit "$1, threshold rendering on"
  e2e_click $THRESHOLD_CHECK_AT
  e2e_expect_view good.raw full fit "$1, threshold rendering off"
}

finish() {
  hostile_expect_answer "$1"
  e2e_quit
  echo "ok: $1"
}

# Files with no whole pixel load, holding nothing: the path shows, the view
# keeps the earlier picture and the statistics say there is no image.
for name in empty.raw one-byte.raw; do
  start_with_good "$name"
  e2e_choose "$name"
  hostile_expect_box info "Image not loaded. size = 0" "$name"
  hostile_expect_box path "$E2E_TMP/$name" "$name"
  e2e_expect_view good.raw full fit "$name"
  finish "$name"
done

# One pixel, no whole row: it loads, and the picture it makes is 0 x 1504, so
# the view shows none; only the vertical scrollbar of that 1504-row box, in
# the 6 columns at the right, is left.
start_with_good three-bytes.raw
e2e_choose three-bytes.raw
hostile_expect_statistics three-bytes.raw three-bytes.raw
hostile_expect_empty_view $((VIEWER_W - 6)) $VIEWER_H three-bytes.raw
finish three-bytes.raw

# Whole rows load; the odd byte and the pixels past the last row are ignored
# by the picture (they count in the statistics).
for name in odd-size.raw partial-row.raw; do
  start_with_good "$name"
  e2e_choose "$name"
  e2e_expect_view "$name" full fit "$name"
  hostile_expect_statistics "$name" "$name"
  hostile_expect_box path "$E2E_TMP/$name" "$name"
  finish "$name"
done

start_with_good "non-ASCII name"
# xdotool types a letter that no key gives by mapping a spare key to it for
# a moment; on a busy machine the program can read that key after it is
# unmapped again, and the chooser gets another name. On a server of the
# test's own the letters get keys first, which xdotool then presses.
if [ -n "${DRV_XDISPLAYS:-}" ]; then
  x_client xmodmap -e "keycode any = adiaeresis" -e "keycode any = udiaeresis" \
    || e2e_fail "could not give ä and ü keys of their own"
fi
e2e_choose "zähne-ü.raw"
e2e_expect_view other.raw full fit "non-ASCII name"
hostile_expect_statistics other.raw "non-ASCII name"
hostile_expect_box path "$E2E_TMP/zähne-ü.raw" "non-ASCII name"
finish "non-ASCII name"

# Files that do not load: the alert, and the earlier image stays.
start_with_good fifo.raw
e2e_choose fifo.raw
hostile_expect_alert "$E2E_TIMEOUT" fifo.raw
expect_good_kept fifo.raw
finish fifo.raw

start_with_good sparse-5g.raw
e2e_choose sparse-5g.raw
# Refused from its size alone, without reading 5 GiB.
hostile_expect_alert 5 sparse-5g.raw
expect_good_kept sparse-5g.raw
finish sparse-5g.raw

echo "PASS: hostile files through the chooser"
