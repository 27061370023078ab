#!/usr/bin/env bash
# Contrast the user sets, in the real program: W answered in its question
# window, a right drag for level and width, and the window kept as PageDown
# loads the next file. The picture is compared away from the colour bar in
# the view's bottom-right corner.
set -euo pipefail
source "$(dirname "$0")/driver.sh"
e2e_init

e2e_make_raw a.raw --width 300 --bits 12 --seed 1
e2e_make_raw b.raw --width 320 --bits 12 --seed 2

# e2e_expect_corner FILE MODE WHAT: the view's top-left 200 x 150 pixels show
# FILE rendered in MODE at the fitted zoom.
e2e_expect_corner() {
  "$EXPECTED" view "$E2E_TMP/$1" "$2" fit "$E2E_TMP/view.ppm" \
    || e2e_fail "no expected view of $1"
  convert "$E2E_TMP/view.ppm" -crop 200x150+0+0 +repage -depth 8 "ppm:$E2E_TMP/corner.ppm" \
    || e2e_fail "could not cut the expected corner"
  e2e_wait_until "$E2E_TIMEOUT" "$3: another window still covers the main window" e2e_no_other_window
  e2e_wait_region "$E2E_TMP/corner.ppm" $VIEWER_X $VIEWER_Y "$3: the view does not show $1 ($2)"
}

e2e_start "$E2E_TMP/a.raw"
e2e_expect_view a.raw full fit "with the file named on the command line"

x_client xdotool windowfocus --sync "$MAIN_WID" || e2e_fail "the main window did not take the focus"
x_client xdotool key w
e2e_wait_until "$E2E_TIMEOUT" "W opened no question" e2e_some_other_window
question=$(e2e_other_windows | head -n1)
x_client xdotool windowraise "$question"
x_client xdotool windowfocus --sync "$question" || e2e_fail "the question did not take the focus"
# The offered window is selected: what is typed replaces it.
x_client xdotool key ctrl+a BackSpace
x_client xdotool type --delay 20 "500,2500"
x_client xdotool key Return
e2e_wait_until "$E2E_TIMEOUT" "the question did not close on Return" e2e_no_other_window
e2e_expect_corner a.raw window=500,2500 "after W 500,2500"

# Right drag 64 down: the centre a quarter of the width (500) higher.
x=$((VIEWER_X + 100)) y=$((VIEWER_Y + 60))
x_client xdotool mousemove --window "$MAIN_WID" $x $y mousedown 3
x_client xdotool mousemove --window "$MAIN_WID" $x $((y + 32))
x_client xdotool mousemove --window "$MAIN_WID" $x $((y + 64))
e2e_settle
x_client xdotool mouseup 3
e2e_expect_corner a.raw window=1000,3000 "after a right drag 64 pixels down"

# Then 256 right: twice as wide about the same centre.
x_client xdotool mousemove --window "$MAIN_WID" $x $y mousedown 3
x_client xdotool mousemove --window "$MAIN_WID" $((x + 128)) $y
x_client xdotool mousemove --window "$MAIN_WID" $((x + 256)) $y
e2e_settle
x_client xdotool mouseup 3
e2e_expect_corner a.raw window=0,4000 "after a right drag 256 pixels right"

x_client xdotool windowfocus --sync "$MAIN_WID" || e2e_fail "the main window did not take the focus"
x_client xdotool key Next
e2e_expect_corner b.raw window=0,4000 "after PageDown"

e2e_quit close
