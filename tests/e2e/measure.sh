#!/usr/bin/env bash
# Measuring in the real program: a Shift+drag draws a region whose outline
# lies on its screen pixels at the fitted zoom and at 3.0, and whose line in
# the statistics box, read by OCR, gives the region's statistics; PageDown
# keeps the region and the line follows the new file; M twice and Ctrl+S in
# the measurements window write both rows; P plots the column profile.
set -euo pipefail
source "$(dirname "$0")/driver.sh"
e2e_init

# The region line sits on the strip's tool row, above the readout.
e2e_read_region_line() {
  e2e_read_line $TOOL_ROW_Y
  E2E_REGION_LINE=$E2E_LINE
}
e2e_region_line_is() {
  e2e_read_region_line
  [ "$E2E_REGION_LINE" = "$1" ]
}
# e2e_expect_region_line FILE WHAT: the line gives the statistics of the
# region (RX, RY, RW, RH) of FILE.
e2e_expect_region_line() {
  local expected
  expected=$("$EXPECTED" regionline "$E2E_TMP/$1" $RX $RY $RW $RH) || e2e_fail "no expected region line"
  local end=$((SECONDS + E2E_TIMEOUT))
  until e2e_region_line_is "$expected"; do
    [ $SECONDS -lt $end ] || e2e_fail "$2: the region line reads \"$E2E_REGION_LINE\", not \"$expected\""
    sleep 0.1
  done
}
# The image column and row of a readout line: "Pointer x = 130, y = 73, ..." gives 130 73.
pixel_of() { sed -n 's/^Pointer x = \([0-9]*\), y = \([0-9]*\),.*/\1 \2/p' <<<"$1"; }

e2e_make_raw a.raw --width 300 --bits 12 --seed 1
e2e_make_raw b.raw --width 300 --bits 12 --seed 2

e2e_start "$E2E_TMP/a.raw"
e2e_expect_view a.raw full fit "with the file named on the command line"

# The drag's ends, in the view: the pixels the fitted view shows there.
read -r c0 r0 <<<"$(pixel_of "$("$EXPECTED" readout "$E2E_TMP/a.raw" full fit 0 0 300 170)")"
read -r c1 r1 <<<"$(pixel_of "$("$EXPECTED" readout "$E2E_TMP/a.raw" full fit 0 0 390 230)")"
RX=$((c0 < c1 ? c0 : c1)) RY=$((r0 < r1 ? r0 : r1))
RW=$(( (c1 > c0 ? c1 - c0 : c0 - c1) + 1 )) RH=$(( (r1 > r0 ? r1 - r0 : r0 - r1) + 1 ))

x_client xdotool mousemove --window "$MAIN_WID" $((VIEWER_X + 300)) $((VIEWER_Y + 170)) keydown shift mousedown 1 \
  || e2e_fail "could not press at the drag's start"
x_client xdotool mousemove --window "$MAIN_WID" $((VIEWER_X + 350)) $((VIEWER_Y + 200))
x_client xdotool mousemove --window "$MAIN_WID" $((VIEWER_X + 390)) $((VIEWER_Y + 230))
e2e_settle
x_client xdotool mouseup 1 keyup shift || e2e_fail "could not release the drag"

"$EXPECTED" outline "$E2E_TMP/a.raw" fit $RX $RY $RW $RH "$E2E_TMP/outline.ppm" || e2e_fail "no expected outline"
e2e_wait_region "$E2E_TMP/outline.ppm" $VIEWER_X $VIEWER_Y \
  "after the Shift+drag: the view does not show region $RX,$RY ${RW}x$RH outlined at fit"
e2e_expect_region_line a.raw "after the Shift+drag"

# e2e_expect_box_at_three WHAT: at 3.0 the outline is a box of 3 screen
# pixels per image pixel whose corners show the region's corner pixels.
e2e_expect_box_at_three() {
  local box bx by failure end=$((SECONDS + E2E_TIMEOUT))
  # The whole check is tried again until it holds: a load still under way
  # (a PageDown) can scroll the picture between the screenshot that finds
  # the box and the readout at its corners.
  until e2e_box_at_three_holds; do
    [ $SECONDS -lt $end ] || e2e_fail "$1: $failure"
    sleep 0.2
  done
}

# Sets `failure` and returns 1 unless the outline is a box 3 RW x 3 RH whose
# corner screen pixels read back as the region's corner pixels.
e2e_box_at_three_holds() {
  e2e_shot "$E2E_TMP/shot.ppm" || { failure="no screenshot"; return 1; }
  box=$("$EXPECTED" yellowbox "$E2E_TMP/shot.ppm" $VIEWER_X $VIEWER_Y 684 394 2>"$E2E_TMP/box.err")
  if [ "${box#* * }" != "$((3 * RW)) $((3 * RH))" ]; then
    failure="the outline at 3.0 is not a ${RW}x$RH box: $box $(cat "$E2E_TMP/box.err")"
    return 1
  fi
  read -r bx by _ <<<"$box"
  x_client xdotool mousemove --window "$MAIN_WID" "$bx" "$by"
  e2e_settle
  e2e_read_readout
  if [ "$(pixel_of "$E2E_READOUT")" != "$RX $RY" ]; then
    failure="the outline's top-left screen pixel shows \"$E2E_READOUT\", not pixel $RX,$RY"
    return 1
  fi
  x_client xdotool mousemove --window "$MAIN_WID" $((bx + 3 * RW - 1)) $((by + 3 * RH - 1))
  e2e_settle
  e2e_read_readout
  if [ "$(pixel_of "$E2E_READOUT")" != "$((RX + RW - 1)) $((RY + RH - 1))" ]; then
    failure="the outline's bottom-right screen pixel shows \"$E2E_READOUT\""
    return 1
  fi
}

# Two steps up about the middle of the view: 2.5, then 3.0.
x_client xdotool windowfocus --sync "$MAIN_WID" || e2e_fail "the main window did not take the focus"
x_client xdotool key plus
x_client xdotool key plus
e2e_expect_box_at_three "after zooming to 3.0"

# PageDown: the same region of the next file, and its statistics.
x_client xdotool key Next
e2e_expect_region_line b.raw "after PageDown"
e2e_expect_box_at_three "after PageDown"

# M here, PageUp, M again: two rows, saved through the chooser.
x_client xdotool key m
e2e_wait_until "$E2E_TIMEOUT" "M did not open the measurements window" e2e_find_titled "Measurements"
MEASUREMENTS_WID=$TITLED_WID
x_client xdotool windowfocus --sync "$MAIN_WID" || e2e_fail "the main window did not take the focus back"
x_client xdotool key Prior
e2e_settle
x_client xdotool key m
e2e_settle
x_client xdotool windowraise "$MEASUREMENTS_WID"
x_client xdotool windowfocus --sync "$MEASUREMENTS_WID" || e2e_fail "the measurements window did not take the focus"
x_client xdotool key ctrl+s
e2e_wait_until "$E2E_TIMEOUT" "Ctrl+S did not open the save chooser" e2e_find_titled "Save the measurements as CSV"
x_client xdotool windowraise "$TITLED_WID"
x_client xdotool windowfocus --sync "$TITLED_WID" || e2e_fail "the save chooser did not take the focus"
x_client xdotool key End
proposed=measurements.csv
for i in $(seq 1 ${#proposed}); do x_client xdotool key BackSpace; done
x_client xdotool type --delay 15 "taken.csv"
x_client xdotool key Return
e2e_wait_until "$E2E_TIMEOUT" "the measurements were not written" test -s "$E2E_TMP/taken.csv"
{
  echo "file,x,y,width,height,n,mean,sd,min,max,median,snr,corrected"
  "$EXPECTED" measurement "$E2E_TMP/b.raw" $RX $RY $RW $RH | sed 's/$/,no/'
  "$EXPECTED" measurement "$E2E_TMP/a.raw" $RX $RY $RW $RH | sed 's/$/,no/'
} >"$E2E_TMP/expected.csv" || e2e_fail "no expected measurements"
diff "$E2E_TMP/expected.csv" "$E2E_TMP/taken.csv" >&2 \
  || e2e_fail "the saved measurements are not the two rows of b.raw and a.raw"
# The command line measures the same region of the same files to the same
# figures, digit for digit.
(cd "$E2E_TMP" && DISPLAY= "$APP" --stats --region "$RX,$RY,$RW,$RH" b.raw a.raw >stats.csv) \
  || e2e_fail "--stats --region failed"
python3 - "$E2E_TMP/taken.csv" "$E2E_TMP/stats.csv" <<'PY' || e2e_fail "the saved measurements differ from --stats --region"
import csv, sys
taken = list(csv.DictReader(open(sys.argv[1])))
stats = list(csv.DictReader(open(sys.argv[2])))
assert len(taken) == len(stats) == 2, (len(taken), len(stats))
names = {"x": "region_x", "y": "region_y", "width": "region_width", "height": "region_height",
         "n": "region_n", "mean": "region_mean", "sd": "region_sd", "min": "region_min",
         "max": "region_max", "median": "region_median", "snr": "region_snr"}
for t, s in zip(taken, stats):
    for mine, theirs in names.items():
        assert t[mine] == s[theirs], (t["file"], mine, t[mine], s[theirs])
PY

# P: the column profile of the region of a.raw, drawn where its values say.
x_client xdotool windowfocus --sync "$MAIN_WID" || e2e_fail "the main window did not take the focus back"
x_client xdotool key p
e2e_wait_until "$E2E_TIMEOUT" "P did not open the profile window" \
  e2e_find_titled "Column profile of $RX,$RY ${RW}x$RH, a"
PROFILE_WID=$TITLED_WID
profile_drawn() {
  x_client import -window "$PROFILE_WID" -depth 8 "ppm:$E2E_TMP/profile.ppm" 2>/dev/null &&
    "$EXPECTED" profile "$E2E_TMP/a.raw" $RX $RY $RW $RH "$E2E_TMP/profile.ppm" 2>"$E2E_TMP/profile.err"
}
e2e_wait_until "$E2E_TIMEOUT" "the profile window does not plot the region's column profile: $(cat "$E2E_TMP/profile.err" 2>/dev/null)" profile_drawn

# Escape clears the selection; with measurements held, a second one leaves
# the program running, and the close button then ends it.
x_client xdotool windowfocus --sync "$MAIN_WID" || e2e_fail "the main window did not take the focus back"
x_client xdotool key Escape
convert -size "${READOUT_W}x${READOUT_H}" xc:white -depth 8 "ppm:$E2E_TMP/blank.ppm" || e2e_fail "could not make a blank strip"
e2e_wait_region "$E2E_TMP/blank.ppm" $READOUT_X $TOOL_ROW_Y "after Escape: the region line is not blank"
kill -0 "$APP_PID" 2>/dev/null || e2e_fail "Escape closed the program while clearing the selection"
x_client xdotool key Escape
sleep 0.5
kill -0 "$APP_PID" 2>/dev/null || e2e_fail "a second Escape ended the program with measurements held"
e2e_find_main || e2e_fail "a second Escape closed the main window with measurements held"
e2e_quit close
echo "PASS: region outline, region line, PageDown, measurements, profile"
