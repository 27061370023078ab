#!/usr/bin/env bash
# Pointer and keys of the real program: the readout under the pointer, Ctrl+wheel
# zoom about the pointer, panning by dragging, and the window's keys.
set -euo pipefail
source "$(dirname "$0")/driver.sh"
e2e_init

e2e_make_raw a.raw --width 300 --bits 12 --seed 1
e2e_make_raw b.raw --width 320 --bits 12 --seed 2
printf 'not an image' >"$E2E_TMP/notes.txt"

e2e_start "$E2E_TMP/a.raw"
e2e_expect_view a.raw full fit "with the file named on the command line"

# The view's point (342, 197), fitted beside the scrollbar at 2.28: column 150, row 86.
x_client xdotool mousemove --window "$MAIN_WID" $((VIEWER_X + 342)) $((VIEWER_Y + 197))
e2e_expect_readout a.raw full fit 0 0 342 197 "with the pointer over the picture"
before=${E2E_READOUT%%, level*}

# Ctrl+wheel up: the next step, 2.5 (750 x 3760), scrolled to (33, 19) so
# that the same pixel stays under the pointer.
x_client xdotool keydown ctrl click 4 keyup ctrl
e2e_expect_view a.raw full 2.5 "after Ctrl+wheel up" 33 19
e2e_expect_readout a.raw full 2.5 33 19 342 197 "after Ctrl+wheel up"
[ "${E2E_READOUT%%, level*}" = "$before" ] \
  || e2e_fail "Ctrl+wheel moved the pixel under the pointer: \"$before\" became \"$E2E_READOUT\""

# Dragged 20 left and 50 up, the picture follows: scrolled by (20, 50) more.
x_client xdotool mousedown 1
x_client xdotool mousemove --window "$MAIN_WID" $((VIEWER_X + 332)) $((VIEWER_Y + 170))
x_client xdotool mousemove --window "$MAIN_WID" $((VIEWER_X + 322)) $((VIEWER_Y + 147))
e2e_settle
x_client xdotool mouseup 1
e2e_expect_view a.raw full 2.5 "after a drag" 53 69
e2e_expect_readout a.raw full 2.5 53 69 322 147 "after a drag"
[ "${E2E_READOUT%%, level*}" = "$before" ] \
  || e2e_fail "the dragged pixel did not follow the pointer: \"$before\" became \"$E2E_READOUT\""

# Over the count list the readout is blank.
x_client xdotool mousemove --window "$MAIN_WID" 750 300
e2e_expect_blank_readout "with the pointer over the count list"

x_client xdotool windowfocus --sync "$MAIN_WID" || e2e_fail "the main window did not take the focus"
# PageDown: the next RAW file of the folder, at the zoom in use.
x_client xdotool key Next
e2e_expect_view b.raw full 2.5 "after PageDown"
# 1: actual size; + : one step up about the middle of the view, which for
# the 320-wide picture at 1.25 is scrolled to (0, 50).
x_client xdotool key 1
e2e_expect_view b.raw full 1.0 "after the key 1"
x_client xdotool key plus
e2e_expect_view b.raw full 1.25 "after the key +" 0 50
# T: threshold rendering, as the check box gives it (a render starts at the
# picture's corner); L: the histogram on the log scale.
x_client xdotool key t
e2e_expect_view b.raw detected 1.25 "after the key T"
x_client xdotool key l
e2e_expect_histogram b.raw detected "after the key L" log
# PageDown at the last file stays put; PageUp goes back, threshold off.
x_client xdotool key Next
e2e_settle
e2e_expect_view b.raw detected 1.25 "after PageDown on the last file"
x_client xdotool key Prior
e2e_expect_view a.raw full 1.25 "after PageUp"
e2e_expect_histogram a.raw detected "after PageUp" log
# -: one step down about the middle, to 1:1 at the corner; 0: fitted again,
# about the middle of the view (684 x 400 at 1:1, which needs no horizontal
# bar): pixel (150, 200) stays under it, so the fitted picture (684 x 3429,
# beside the vertical bar, with no room to scroll across) is scrolled to
# (0, 257).
x_client xdotool key minus
e2e_expect_view a.raw full 1.0 "after the key -"
x_client xdotool key 0
e2e_expect_view a.raw full fit "after the key 0" 0 257
# Ctrl+O: the file chooser, as the Load RAW button opens it.
x_client xdotool key ctrl+o
e2e_wait_until "$E2E_TIMEOUT" "Ctrl+O did not open the file chooser" e2e_find_chooser
x_client xdotool windowraise "$CHOOSER_WID"
x_client xdotool windowfocus --sync "$CHOOSER_WID" || e2e_fail "the file chooser did not take the focus"
x_client xdotool key Escape
e2e_wait_until "$E2E_TIMEOUT" "the file chooser did not close on Escape" e2e_chooser_gone
e2e_expect_view a.raw full fit "after the chooser was cancelled" 0 257

e2e_quit
echo "PASS: readout, Ctrl+wheel, drag pan and keys"
