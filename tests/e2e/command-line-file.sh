#!/usr/bin/env bash
# The program opens a file named on its command line; a file chosen later
# that does not load raises the alert and leaves the earlier image on show.
set -euo pipefail
source "$(dirname "$0")/driver.sh"
e2e_init

e2e_make_raw wide.raw --width 2000 --bits 12 --seed 1
# More pixels than a 32-bit count holds: refused before anything is read.
# Sparse, so it costs no disk.
truncate -s 4300000000 "$E2E_TMP/too-big.raw"

e2e_start "$E2E_TMP/wide.raw"
e2e_expect_view wide.raw full fit "with the file named on the command line"
e2e_expect_histogram wide.raw detected "with the file named on the command line"

e2e_choose too-big.raw
e2e_answer_other_window "$E2E_TIMEOUT" Return "after choosing a file that does not load"

e2e_expect_view wide.raw full fit "after a file that does not load"
e2e_expect_histogram wide.raw detected "after a file that does not load"

# A sensor's bright edge alone: 1000 x 1504, black but for its last column at
# the top level. Fitted beside the 6-pixel bar the picture is 684 wide, and
# its last screen column (683) shows the image's last column, white top to
# bottom, the one before it black.
python3 - "$E2E_TMP" <<'PY' || e2e_fail "could not write edge.raw and its columns"
import struct, sys
d = sys.argv[1]
row = b"\0\0" * 999 + struct.pack("<H", 4095)
open(d + "/edge.raw", "wb").write(row * 1504)
for name, grey in (("white", 255), ("black", 0)):
    open(d + "/" + name + "-column.ppm", "wb").write(b"P6\n1 400\n255\n" + bytes([grey]) * 1200)
PY
e2e_choose edge.raw
e2e_expect_view edge.raw full fit "with a bright last column"
e2e_wait_region "$E2E_TMP/white-column.ppm" $((VIEWER_X + 683)) $VIEWER_Y \
  "the image's bright last column is not the view's last column at fit"
e2e_wait_region "$E2E_TMP/black-column.ppm" $((VIEWER_X + 682)) $VIEWER_Y \
  "the column before the view's last shows the bright edge too"

e2e_quit
echo "PASS: command-line file, then a file that does not load, then a bright edge column"
