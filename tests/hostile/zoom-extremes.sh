#!/usr/bin/env bash
# The zoom at the ends of what a frame can be: a 1504-column image dragged to
# the zoom slider's top (3.0, a 4512 x 4512 picture), and a 10-column image
# fitted to the view's 690 columns (a 690 x 103776 picture, far past the
# 16-bit coordinates X draws in). Each shows exactly, at its top-left corner
# and, scrolled to with the scrollbars, at its far ends, the last row and
# column included.
set -euo pipefail
here=$(dirname "$0")
source "$here/../e2e/driver.sh"
source "$here/hostile-driver.sh"
e2e_init

e2e_make_raw square.raw --width 1504 --bits 12 --seed 3
e2e_make_raw narrow.raw --width 10 --bits 12 --seed 4

e2e_start "$E2E_TMP/narrow.raw"
e2e_expect_view narrow.raw full fit "the 10-column image fitted"
hostile_scroll_to_end
hostile_expect_view_end narrow.raw fit "the 10-column image fitted"

e2e_choose square.raw
e2e_expect_view square.raw full fit "the 1504-column image fitted"
hostile_zoom_to_top
e2e_expect_view square.raw full 3.0 "the 1504-column image at the zoom slider's upper end"
hostile_scroll_to_end
hostile_expect_view_end square.raw 3.0 "the 1504-column image at the zoom slider's upper end"

e2e_quit
echo "PASS: zoom to 3.0 and a 10-column image fitted, both ends"
