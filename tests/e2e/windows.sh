#!/usr/bin/env bash
# The program's other windows in the real program, with no window manager
# or, with E2E_WM=openbox (windows-openbox.sh), under openbox started on the
# test's own display: the profile, measurements and help windows open inside
# the screen where they cover the least of the main window's picture and
# statistics box that any place could; an alert is transient for the main
# window and above it; Ctrl+C and Ctrl+S typed in the profile and the
# measurements window copy and save that window's table, not the counts.
set -euo pipefail
source "$(dirname "$0")/driver.sh"
e2e_init

WM_PID=
stop_wm() {
  if [ -n "$WM_PID" ] && kill -0 "$WM_PID" 2>/dev/null; then
    kill "$WM_PID" 2>/dev/null || true
    wait "$WM_PID" 2>/dev/null || true
  fi
}
trap 'e2e_cleanup; stop_wm' EXIT

wm_running() { x_client xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
if [ "${E2E_WM:-}" = openbox ]; then
  command -v openbox >/dev/null || e2e_fail "openbox is not installed (scripts/common.sh PACKAGES)"
  # A configuration of its own, so the user's never decides the test.
  mkdir -p "$HOME/.config/openbox"
  openbox --sm-disable >"$E2E_TMP/openbox.log" 2>&1 &
  WM_PID=$!
  e2e_wait_until "$E2E_TIMEOUT" "openbox did not start: $(cat "$E2E_TMP/openbox.log")" wm_running
else
  wm_running && e2e_fail "a window manager runs on the test's display"
fi

# inside_of WID: G_X, G_Y, G_WIDTH and G_HEIGHT of the window's inside on
# the screen, as the server has it (xdotool's position adds the frame's
# offset under a window manager).
inside_of() {
  local info
  info=$(x_client xwininfo -id "$1") || return 1
  G_X=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
  G_Y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
  G_WIDTH=$(sed -n 's/^ *Width: *//p' <<<"$info")
  G_HEIGHT=$(sed -n 's/^ *Height: *//p' <<<"$info")
}

# frame_of WID [FRAMED]: the absolute frame of window WID as "X Y W H", its
# inside grown by the frame the window manager reports for window FRAMED
# (WID itself by default).
frame_of() {
  local left=0 right=0 top=0 bottom=0 extents
  inside_of "$1" || return 1
  extents=$(x_client xprop -id "${2:-$1}" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ')
  # Without a window manager, the border FLTK keeps on the screen for the
  # frame that is not there (1 pixel, a 20-pixel title).
  [ -n "$extents" ] || extents=1,1,20,1
  IFS=, read -r left right top bottom <<<"$extents"
  echo "$((G_X - left)) $((G_Y - top)) $((G_WIDTH + left + right)) $((G_HEIGHT + top + bottom))"
}

# expect_least_covering NAME WID: the frame of window WID lies on the
# screen, and covers no more of the picture and the statistics box than any
# place on the screen would, tried a pixel apart. The program can know only
# the main window's frame before it maps another (openbox gives a window
# that cannot be resized a thinner bottom), so the cover is that of a frame
# like the main window's.
expect_least_covering() {
  local name=$1 wid=$2 frame real
  real=$(frame_of "$wid") || e2e_fail "$name: no geometry"
  read -r rx ry rw rh <<<"$real"
  local sw sh
  read -r sw sh <<<"$(x_client xdotool getdisplaygeometry)"
  [ "$rx" -ge 0 ] && [ "$ry" -ge 0 ] && [ $((rx + rw)) -le "$sw" ] && [ $((ry + rh)) -le "$sh" ] \
    || e2e_fail "$name at $rx,$ry ${rw}x$rh leaves the ${sw}x$sh screen"
  frame=$(frame_of "$wid" "$MAIN_WID") || e2e_fail "$name: no geometry"
  inside_of "$MAIN_WID" || e2e_fail "no geometry of the main window"
  local MX=$G_X MY=$G_Y
  local screen
  screen=$(x_client xdotool getdisplaygeometry) || e2e_fail "no screen size"
  python3 - "$name" $frame $MX $MY $screen \
    "$VIEWER_X $VIEWER_Y $VIEWER_W $VIEWER_H" "$INFO_BOX_X $INFO_BOX_Y 790 80" <<'PY' \
    || e2e_fail "$name is not where it covers the least of the picture and the statistics box"
import sys
name = sys.argv[1]
x, y, w, h, mx, my, sw, sh = map(int, sys.argv[2:10])
kept = [tuple(map(int, a.split())) for a in sys.argv[10:12]]
kept = [(mx + kx, my + ky, kw, kh) for kx, ky, kw, kh in kept]
def span(a0, a1, b0, b1):
    return max(0, min(a1, b1) - max(a0, b0))
def covered(px, py):
    return sum(span(px, px + w, kx, kx + kw) * span(py, py + h, ky, ky + kh)
               for kx, ky, kw, kh in kept)
assert 0 <= x and 0 <= y and x + w <= sw and y + h <= sh, f"{name} at {x},{y} {w}x{h} leaves the {sw}x{sh} screen"
best = min(covered(px, py) for py in range(0, sh - h + 1) for px in range(0, sw - w + 1))
got = covered(x, y)
assert got == best, f"{name} at {x},{y} {w}x{h} covers {got} pixels of the picture and statistics box, {best} is possible"
print(f"{name}: at {x},{y} {w}x{h}, covering {got} pixels (the least possible)")
PY
}

e2e_make_raw a.raw --width 300 --bits 12 --seed 1
e2e_start "$E2E_TMP/a.raw"
e2e_expect_view a.raw full fit "with the file named on the command line"

# A region, and its column profile.
x_client xdotool mousemove --window "$MAIN_WID" $((VIEWER_X + 300)) $((VIEWER_Y + 170)) keydown shift mousedown 1 \
  || e2e_fail "could not press at the drag's start"
x_client xdotool mousemove --window "$MAIN_WID" $((VIEWER_X + 350)) $((VIEWER_Y + 200))
x_client xdotool mousemove --window "$MAIN_WID" $((VIEWER_X + 390)) $((VIEWER_Y + 230))
e2e_settle
x_client xdotool mouseup 1 keyup shift || e2e_fail "could not release the drag"
e2e_settle
read -r c0 r0 <<<"$("$EXPECTED" readout "$E2E_TMP/a.raw" full fit 0 0 300 170 | sed -n 's/^Pointer x = \([0-9]*\), y = \([0-9]*\),.*/\1 \2/p')"
read -r c1 r1 <<<"$("$EXPECTED" readout "$E2E_TMP/a.raw" full fit 0 0 390 230 | sed -n 's/^Pointer x = \([0-9]*\), y = \([0-9]*\),.*/\1 \2/p')"
RX=$((c0 < c1 ? c0 : c1)) RY=$((r0 < r1 ? r0 : r1))
RW=$(((c1 > c0 ? c1 - c0 : c0 - c1) + 1)) RH=$(((r1 > r0 ? r1 - r0 : r0 - r1) + 1))

x_client xdotool mousemove --window "$MAIN_WID" 400 300
[ -n "$WM_PID" ] && x_client xdotool click 1
x_client xdotool key p
e2e_wait_until "$E2E_TIMEOUT" "P did not open the profile window" \
  e2e_find_titled "Column profile of $RX,$RY ${RW}x$RH, a"
PROFILE_WID=$TITLED_WID
e2e_settle
expect_least_covering "the profile window" "$PROFILE_WID"

# What the command line writes for the same region: the window's CSV.
(cd "$E2E_TMP" && DISPLAY= "$APP" --profile columns --region "$RX,$RY,$RW,$RH" --output cli-profile.csv a.raw) \
  || e2e_fail "--profile columns failed"
tr ',' '\t' <"$E2E_TMP/cli-profile.csv" | tail -n +2 >"$E2E_TMP/cli-profile.tsv"

# into_window WID: the pointer over the window, and with a window manager a
# click on it, as a user gives a window the keys; without one the server
# sends them to the window under the pointer, whatever has the focus.
# The window is raised first, as a click on a part of it that shows would.
into_window() {
  x_client xdotool windowraise "$1"
  x_client xdotool mousemove --window "$1" 200 60 || e2e_fail "could not move into window $1"
  [ -n "$WM_PID" ] && x_client xdotool click 1
  e2e_settle
}
clipboard_is() {
  x_client xclip -o -selection clipboard >"$E2E_TMP/clipboard" 2>/dev/null && cmp -s "$E2E_TMP/clipboard" "$1"
}

# The count list keeps the main window's focus from start-up: a Ctrl+C
# that went there would copy the counts.
into_window "$PROFILE_WID"
x_client xdotool key ctrl+c
e2e_wait_until "$E2E_TIMEOUT" "Ctrl+C in the profile window did not copy its profile: $(head -c 200 "$E2E_TMP/clipboard" 2>/dev/null)" \
  clipboard_is "$E2E_TMP/cli-profile.tsv"

x_client xdotool key ctrl+s
e2e_wait_until "$E2E_TIMEOUT" "Ctrl+S in the profile window did not open its save chooser" \
  e2e_find_titled "Save the profile as CSV"
x_client xdotool windowraise "$TITLED_WID"
x_client xdotool windowfocus --sync "$TITLED_WID" || e2e_fail "the save chooser did not take the focus"
x_client xdotool key End
proposed=a-profile.csv
for i in $(seq 1 ${#proposed}); do x_client xdotool key BackSpace; done
x_client xdotool type --delay 15 "saved-profile.csv"
x_client xdotool key Return
e2e_wait_until "$E2E_TIMEOUT" "the profile was not written" test -s "$E2E_TMP/saved-profile.csv"
cmp "$E2E_TMP/cli-profile.csv" "$E2E_TMP/saved-profile.csv" >&2 \
  || e2e_fail "Ctrl+S in the profile window did not save its profile as --profile writes it"

# M: the measurements window; its Ctrl+C is its table.
into_window "$MAIN_WID"
x_client xdotool key m
e2e_wait_until "$E2E_TIMEOUT" "M did not open the measurements window" e2e_find_titled "Measurements"
MEASUREMENTS_WID=$TITLED_WID
e2e_settle
expect_least_covering "the measurements window" "$MEASUREMENTS_WID"
{
  printf 'file\tx\ty\twidth\theight\tn\tmean\tsd\tmin\tmax\tmedian\tsnr\tcorrected\n'
  "$EXPECTED" measurement "$E2E_TMP/a.raw" $RX $RY $RW $RH | tr ',' '\t' | sed 's/$/\tno/'
} >"$E2E_TMP/measurements.tsv" || e2e_fail "no expected measurement"
into_window "$MEASUREMENTS_WID"
x_client xdotool key ctrl+c
e2e_wait_until "$E2E_TIMEOUT" "Ctrl+C in the measurements window did not copy its table: $(head -c 200 "$E2E_TMP/clipboard" 2>/dev/null)" \
  clipboard_is "$E2E_TMP/measurements.tsv"
x_client xdotool key ctrl+s
e2e_wait_until "$E2E_TIMEOUT" "Ctrl+S in the measurements window did not open its save chooser" \
  e2e_find_titled "Save the measurements as CSV"
x_client xdotool windowraise "$TITLED_WID"
x_client xdotool windowfocus --sync "$TITLED_WID" || e2e_fail "the save chooser did not take the focus"
x_client xdotool key Escape
e2e_wait_until "$E2E_TIMEOUT" "the save chooser did not close on Escape" \
  bash -c '! xdotool search --onlyvisible --name "^Save the measurements as CSV\$" >/dev/null 2>&1'

# F1: the help window.
into_window "$MAIN_WID"
x_client xdotool key F1
e2e_wait_until "$E2E_TIMEOUT" "F1 did not open the help window" e2e_find_titled "Keys and pointer"
HELP_WID=$TITLED_WID
e2e_settle
expect_least_covering "the help window" "$HELP_WID"

# expect_alert_in_front WHAT: an alert opens, transient for the main window
# and above it in the stacking order, and closes on Return.
expect_alert_in_front() {
  local what=$1
  e2e_wait_until "$E2E_TIMEOUT" "$what: no alert" alert_shown
  local transient
  transient=$(x_client xprop -id "$ALERT_WID" WM_TRANSIENT_FOR | sed -n 's/.*window id # //p')
  [ "$((transient))" = "$((MAIN_WID))" ] \
    || e2e_fail "$what: the alert is transient for \"$transient\", not the main window $MAIN_WID"
  local alert_at main_at
  alert_at=$(stack_index "$ALERT_WID") main_at=$(stack_index "$MAIN_WID")
  [ -n "$alert_at" ] && [ -n "$main_at" ] || e2e_fail "$what: the alert or the main window is not among the root's children"
  # xwininfo lists the root's children top first.
  [ "$alert_at" -lt "$main_at" ] || e2e_fail "$what: the alert lies below the main window in the stacking order"
  x_client xdotool windowfocus --sync "$ALERT_WID" || e2e_fail "$what: the alert did not take the focus"
  x_client xdotool key Return
  e2e_wait_until "$E2E_TIMEOUT" "$what: the alert did not close on Return" alert_gone
}
alert_shown() {
  ALERT_WID=$(e2e_other_windows | while read -r w; do
    [ "$w" = "$PROFILE_WID" ] || [ "$w" = "$MEASUREMENTS_WID" ] || [ "$w" = "$HELP_WID" ] || echo "$w"
  done | head -n1)
  [ -n "$ALERT_WID" ]
}
alert_gone() { ! alert_shown; }
# stack_index WID: the place of the window's top-level ancestor (itself, or
# the frame it was put in) among the root's children as xwininfo lists them.
stack_index() {
  local top
  top=$(python3 - "$1" <<'PY'
import subprocess, sys
wid = int(sys.argv[1], 0)
while True:
    out = subprocess.run(["xwininfo", "-children", "-id", str(wid)], capture_output=True, text=True).stdout
    parent = [l for l in out.splitlines() if "Parent window id:" in l][0].split()[3]
    root = [l for l in out.splitlines() if "Root window id:" in l][0].split()[3]
    if parent == root:
        print(hex(wid))
        break
    wid = int(parent, 16)
PY
  )
  x_client xwininfo -root -children | grep -E '^ +0x' | awk '{print $1}' | grep -nx "$top" | cut -d: -f1
}

# The reference that does not read, from the main window.
printf 'x' >"$E2E_TMP/odd.raw"
into_window "$MAIN_WID"
x_client xdotool key ctrl+d
e2e_wait_until "$E2E_TIMEOUT" "Ctrl+D did not open the chooser" e2e_find_titled "Choose the dark reference frames"
x_client xdotool windowraise "$TITLED_WID"
x_client xdotool windowfocus --sync "$TITLED_WID" || e2e_fail "the reference chooser did not take the focus"
x_client xdotool key End
x_client xdotool type --delay 15 "odd.raw"
x_client xdotool key Return
expect_alert_in_front "a dark reference that does not read"

# A failed save from the profile window, the last to have had an event:
# the toolkit alone would make the alert transient for that window.
into_window "$PROFILE_WID"
x_client xdotool key ctrl+s
e2e_wait_until "$E2E_TIMEOUT" "Ctrl+S in the profile window did not open its save chooser" \
  e2e_find_titled "Save the profile as CSV"
x_client xdotool windowraise "$TITLED_WID"
x_client xdotool windowfocus --sync "$TITLED_WID" || e2e_fail "the save chooser did not take the focus"
x_client xdotool key End
for i in $(seq 1 ${#proposed}); do x_client xdotool key BackSpace; done
x_client xdotool type --delay 15 "no-such-folder/profile.csv"
x_client xdotool key Return
expect_alert_in_front "a profile saved into a folder that does not exist"

e2e_quit close
echo "PASS: windows beside the main window, alert in front, each window's own Ctrl+C and Ctrl+S (${E2E_WM:-no window manager})"
