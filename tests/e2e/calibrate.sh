#!/usr/bin/env bash
# Dark and flat correction in the real program: two dark and two flat frames
# chosen together in the toolkit's multi-select chooser (Ctrl+D, Ctrl+F), then
# C: the viewer, the histogram, the readout and the statistics follow the
# frame corrected as the definition gives it; S colours its pixels at 65535
# and 0; D marks exactly the defects planted in it, at the fit and at 3.0;
# Ctrl+S writes its render.
set -euo pipefail
source "$(dirname "$0")/driver.sh"
e2e_init

# 600 columns, fitted at 1.14; what is planted lies in the top-left 228 x 131
# pixels that 3.0 shows, but one saturated pixel at 300,300 (a raw 65535 that
# corrects to less).
"$EXPECTED" calibration "$E2E_TMP" >"$E2E_TMP/planted.txt" || e2e_fail "no calibration frames"
DARKS="$E2E_TMP/dark-1.raw,$E2E_TMP/dark-2.raw" FLATS="$E2E_TMP/flat-1.raw,$E2E_TMP/flat-2.raw"
mkdir "$E2E_TMP/expected"
corrected_line=$("$EXPECTED" corrected "$E2E_TMP/frame.raw" "$DARKS" "$FLATS" "$E2E_TMP/expected/corrected.raw") \
  || e2e_fail "no expected corrected frame"
# The fixture is what it claims: its defects are the planted ones, both ends
# clamp, and the correction changes the picture on show.
"$EXPECTED" defects "$E2E_TMP/frame.raw" "$DARKS" "$FLATS" >"$E2E_TMP/defects.txt" || e2e_fail "no expected defects"
diff "$E2E_TMP/planted.txt" "$E2E_TMP/defects.txt" >&2 || e2e_fail "the corrected frame's defects are not the planted ones"
[ "$corrected_line" = "Corrected: dark 2 frames, flat 2 frames, clamped 2 low, 2 high" ] \
  || e2e_fail "the fixture's correction line is \"$corrected_line\""
"$EXPECTED" view "$E2E_TMP/frame.raw" full fit "$E2E_TMP/raw-view.ppm" || e2e_fail "no expected view"
"$EXPECTED" view "$E2E_TMP/expected/corrected.raw" full fit "$E2E_TMP/corrected-view.ppm" || e2e_fail "no expected view"
! cmp -s "$E2E_TMP/raw-view.ppm" "$E2E_TMP/corrected-view.ppm" || e2e_fail "the correction does not change the view"

e2e_start "$E2E_TMP/frame.raw"
e2e_expect_view frame.raw full fit "with the file named on the command line"
# Away from the picture, so that no readout line joins the statistics.
x_client xdotool mousemove --window "$MAIN_WID" 750 300

# The dark is waited for, so that its line is read before the flat's.
e2e_choose_several ctrl+d "Choose the dark reference frames" dark-1.raw dark-2.raw
# From here on the calibration line has the status strip's tool row, and
# the file's saturated count, for which its statistics under their
# threshold line have no row, follows it there (judged on the file as read,
# so the same after C); the viewer keeps its size.
count=$(cd "$E2E_TMP" && DISPLAY= "$APP" --stats --json frame.raw | sed -n 's/.*"saturated_pixels": *\([0-9]*\).*/\1/p')
[ -n "$count" ] && [ "$count" -gt 0 ] || e2e_fail "--stats gives no saturated pixels for the frame"
saturated="; Saturated pixels = $count ( at or above 65535 )"
e2e_expect_statistics_line "References: dark 2 frames, flat none; C corrects$saturated" "after choosing the dark frames"
e2e_choose_several ctrl+f "Choose the flat reference frames" flat-1.raw flat-2.raw
e2e_expect_statistics_line "References: dark 2 frames, flat 2 frames; C corrects$saturated" "after choosing the flat frames"
e2e_expect_view frame.raw full fit "with the references held and C not pressed"

x_client xdotool windowfocus --sync "$MAIN_WID" || e2e_fail "the main window did not take the focus"
x_client xdotool key c
e2e_expect_view expected/corrected.raw full fit "after C"
e2e_expect_histogram expected/corrected.raw detected "after C"
e2e_expect_statistics_line "$corrected_line$saturated" "after C"
x_client xdotool mousemove --window "$MAIN_WID" $((VIEWER_X + 345)) $((VIEWER_Y + 345))
e2e_expect_readout expected/corrected.raw full fit 0 0 345 345 "after C" frame.raw
x_client xdotool mousemove --window "$MAIN_WID" 750 300

# S: red where the frame as read is 65535 (saturation is the sensor's,
# whatever the correction makes of it: the raw 65535 at 300,300 stays red),
# blue where the corrected frame is 0 (the raw 100 at 40,30 turns blue).
x_client xdotool key s
"$EXPECTED" clippedview "$E2E_TMP/expected/corrected.raw" fit "$E2E_TMP/clipped.ppm" 0 0 "$E2E_TMP/frame.raw" \
  || e2e_fail "no expected colours"
e2e_wait_region "$E2E_TMP/clipped.ppm" $VIEWER_X $VIEWER_Y "after S: the view does not colour the frame's 65535 as read and the corrected 0"
x_client xdotool key s
e2e_expect_view expected/corrected.raw full fit "after S again"

# D at the fit, where every image pixel is one or two screen pixels.
x_client xdotool key d
"$EXPECTED" defectview "$E2E_TMP/frame.raw" "$DARKS" "$FLATS" fit "$E2E_TMP/defects.ppm" || e2e_fail "no expected marks"
e2e_wait_region "$E2E_TMP/defects.ppm" $VIEWER_X $VIEWER_Y "after D: the marks are not the corrected frame's defects at the fit"

# Ctrl+wheel up five times over the picture's top-left corner: 1.25, 1.5,
# 2.0, 2.5 and 3.0, the corner pixel staying in place, so not scrolled.
x_client xdotool mousemove --window "$MAIN_WID" $VIEWER_X $VIEWER_Y
for step in 1 2 3 4 5; do
  x_client xdotool keydown ctrl click 4 keyup ctrl
done
"$EXPECTED" defectview "$E2E_TMP/frame.raw" "$DARKS" "$FLATS" 3 "$E2E_TMP/defects.ppm" || e2e_fail "no expected marks"
e2e_wait_region "$E2E_TMP/defects.ppm" $VIEWER_X $VIEWER_Y "at 3.0: the marks are not the corrected frame's defects"

# Saved with S on: the colours are of the view, not of the picture.
x_client xdotool mousemove --window "$MAIN_WID" 750 300
x_client xdotool key s
e2e_save ctrl+s "Save the picture as PNG" frame.png corrected.png
e2e_wait_until "$E2E_TIMEOUT" "Ctrl+S wrote no picture" test -s "$E2E_TMP/corrected.png"
e2e_no_other_window || e2e_fail "a window stayed open after saving"
"$EXPECTED" render "$E2E_TMP/expected/corrected.raw" "$E2E_TMP/render.ppm" || e2e_fail "no expected render"
convert "$E2E_TMP/corrected.png" -depth 8 "ppm:$E2E_TMP/saved.ppm" || e2e_fail "the saved picture cannot be read"
[ "$(identify -format %wx%h "$E2E_TMP/corrected.png")" = 600x1504 ] || e2e_fail "the saved picture is not 600 x 1504"
difference=$("$EXPECTED" compare "$E2E_TMP/render.ppm" "$E2E_TMP/saved.ppm" 0 0) \
  || e2e_fail "the saved picture is not the corrected render: $difference"

e2e_quit
echo "PASS: references chosen together, the corrected view, readout and statistics, S, D at fit and 3.0, Ctrl+S"
