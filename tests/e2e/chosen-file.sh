#!/usr/bin/env bash
# A user opens a file through "Load RAW" and the real file chooser, switches
# threshold rendering on, pulls the upper slider below the lower one and
# zooms out; the viewer and the histogram show what the file gives each time.
set -euo pipefail
source "$(dirname "$0")/driver.sh"
e2e_init

# 600 columns: the fit to the 684 pixels beside the scrollbar enlarges it.
e2e_make_raw teeth.raw --width 600 --bits 12 --seed 3

e2e_start
# _NET_WM_ICON holds, for each icon, its width, its height and then its pixels.
icons=$(x_client xprop -len 1000000 -id "$MAIN_WID" -f _NET_WM_ICON 32c _NET_WM_ICON |
  awk -F' = ' '{ n = split($2, v, ", "); i = 1
                 while (i + 1 <= n) { printf "%dx%d ", v[i], v[i + 1]; i += 2 + v[i] * v[i + 1] } }')
[ "$icons" = "256x256 48x48 32x32 24x24 16x16 " ] || e2e_fail "the window's icons are '$icons', not the five sizes"

e2e_choose teeth.raw
e2e_expect_view teeth.raw full fit "after loading through the chooser"
# The band shows whenever a window is held, with threshold rendering off too.
e2e_expect_histogram teeth.raw detected "after loading through the chooser"

e2e_click $THRESHOLD_CHECK_AT
e2e_expect_view teeth.raw detected fit "with threshold rendering switched on"
e2e_expect_histogram teeth.raw detected "with threshold rendering switched on"

e2e_click $HIGH_SLIDER_LEFT_END
e2e_expect_view teeth.raw pushed fit "after releasing the upper slider below the lower one"
e2e_expect_histogram teeth.raw pushed "after releasing the upper slider below the lower one"

e2e_drag $ZOOM_SLIDER_AT 0
e2e_expect_view teeth.raw pushed 0.2 "after zooming to the slider's lower end"

e2e_quit
echo "PASS: chosen file, threshold, slider and zoom"
