#!/usr/bin/env bash
# The window grows as the window manager asks (xdotool windowsize): the
# viewer takes the extra width and the height the status strip's extra rows
# leave, and shows the picture fitted to its new width, and the histogram
# spreads its levels across its new width.
set -euo pipefail
source "$(dirname "$0")/driver.sh"
e2e_init

e2e_make_raw wide.raw --width 2000 --bits 12 --seed 1
e2e_start "$E2E_TMP/wide.raw"
e2e_expect_view wide.raw full fit "at 800 x 700"
e2e_expect_histogram wide.raw detected "at 800 x 700"

x_client xdotool windowsize --sync "$MAIN_WID" 1280 1000 \
  || e2e_fail "the window could not be resized"
e2e_settle
export E2E_WINDOW_W=1280 E2E_WINDOW_H=1000
e2e_geometry 1280 1000
e2e_expect_view wide.raw full fit "at 1280 x 1000"
e2e_expect_histogram wide.raw detected "at 1280 x 1000"

e2e_quit
echo "PASS: the window grows, the picture fits its new width, the histogram spreads across it"
