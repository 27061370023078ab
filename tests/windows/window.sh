#!/usr/bin/env bash
# The Windows program under Wine on the X server: a file named on its
# command line (by a non-ASCII name, as Windows passes it) shows the viewer
# and histogram pixels that the Linux end-to-end test expects, computed by the
# same expected-picture program, and its window icon is the program's icon
# resource; PageDown then opens the next file of the folder, a Japanese name.
set -euo pipefail
source "$(dirname "$0")/wine.sh"
[ -x "$EXPECTED" ] || fail "no e2e-expected in the Linux build $LINUX_BUILD"
source "$SOURCE_DIR/tests/e2e/driver.sh"
source "$(dirname "$0")/wine-driver.sh"
e2e_init

german=$'Z\xc3\xa4hne_\xc3\xbc.raw'
japanese=$'Z\xc3\xa4hne_\xc3\xbc_\xe6\xad\xaf\xe7\xa7\x91.raw'
# The second name sorts after the first whatever the order of bytes above
# 0x7F: they part at "." and "_".
e2e_make_raw "$german" --width 2000 --bits 12 --seed 1
e2e_make_raw "$japanese" --width 1200 --bits 14 --seed 5

e2e_start "$(windows_path "$E2E_TMP/$german")"

# The window's icon is icon resource 107 as LoadIconW gives it, at the
# system's 32 x 32: Wine hands it to X as _NET_WM_ICON (width, height, then
# ARGB pixels), which must be the 32-pixel image of the icon pixel for pixel
# (a fully transparent pixel has no colour to compare).
x_client xprop -len 1000000 -id "$MAIN_WID" -f _NET_WM_ICON 32c _NET_WM_ICON | sed 's/.* = //' | tr ',' '\n' |
  tr -d ' ' >"$E2E_TMP/icon.txt"
[ "$(head -n 2 "$E2E_TMP/icon.txt" | paste -sd x)" = 32x32 ] || e2e_fail "the window has no 32 x 32 icon"
convert "$SOURCE_DIR/resources/icons/icon-32.png" -depth 8 rgba:- | od -An -v -tu1 | tr -s ' ' '\n' | grep -v '^$' |
  paste - - - - | awk '{ if ($4 == 0) print 0; else printf "%.0f\n", $4 * 16777216 + $1 * 65536 + $2 * 256 + $3 }' \
  >"$E2E_TMP/icon-32.txt"
tail -n +3 "$E2E_TMP/icon.txt" | cmp -s - "$E2E_TMP/icon-32.txt" \
  || e2e_fail "the window's icon is not the 32-pixel image of icon resource 107"
e2e_expect_view "$german" full fit "with the file named on the command line"
e2e_expect_histogram "$german" detected "with the file named on the command line"

x_client xdotool windowfocus --sync "$MAIN_WID" || e2e_fail "the main window did not take the focus"
x_client xdotool key Next
e2e_expect_view "$japanese" full fit "after PageDown"
e2e_expect_histogram "$japanese" detected "after PageDown"

e2e_quit
echo "PASS: the Windows program shows a file named on its command line, and the next one"
